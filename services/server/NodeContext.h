#pragma once
// What the registration of a service's operations may use, handed to each Add…Operations
// function when the node builds its table. Everything here outlives the table and every call.
//
// Threads: handlers and OffThread completions run on the node's I/O thread; OffThread jobs run
// on the store worker, the one thread that uses the storage connections. So the hub is for
// handlers and completions only, the player store and the wallet store for jobs only, and the
// settings and the random generator for both.

#include "config/StaticStrings.h"
#include "platform/Random.h"
#include "services/WalletStore.h"

namespace tavorin {
class MatchReferee;
class PlayerStore;
class RoomHub;
}  // namespace tavorin

namespace tavorin::server {

struct NodeContext {
    // The room service: single-threaded, I/O thread only.
    RoomHub& hub;
    // The hub's referee: the services' board of every match; I/O thread only.
    MatchReferee& referee;
    // The player store on the worker's connection: only inside Call::OffThread jobs.
    PlayerStore& players;
    // Opens a connection to the wallet database (MariaDB of connString, or the node's SQLite
    // file): only inside jobs, one connection per operation, closed when it returns.
    wallet::WalletStore::ConnectionFactory walletConnections;
    // The wallet store over those connections, schema applied: only inside jobs.
    wallet::WalletStore& wallet;
    // The deployment settings the node started with (read-only).
    const DeploymentSettings& settings;
    // The operating system's generator (tokens, keys); any thread.
    Random& random;
};

}  // namespace tavorin::server
