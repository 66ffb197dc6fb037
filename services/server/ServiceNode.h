#pragma once
// tavorin-services' network node: every hosted service over one WebSocket endpoint (ws, or wss
// with a certificate), the frames of protocol/ServiceWire.h, the operations of the table the
// services register (room.*, player.*, wallet.*, chat.*).
//
// Threads. One I/O thread runs the io_context: accepting, every connection, the room hub (it
// is single-threaded, so every hub call happens there) and the hub's scheduler. One store
// worker runs everything that touches a database (Call::OffThread) and hands each result back
// to the I/O thread, so a slow database never stalls a connection.
//
// Connections. A client sends requests and gets one reply each, plus "room" notices in the
// hub's order; frames leave a connection one at a time, in the order they were queued. Every
// frame comes from outside: a frame over the size limit closes the connection; a frame that
// does not decode is answered "bad-frame" (id 0) and the third closes it; frames past the
// connection's rate are answered "rate-limited", and a connection that keeps on past it is
// closed. The node pings, and a connection that sends nothing (not even a pong) for the
// keep-alive time is closed: for its room that is the player's departure. A handshake that
// does not finish in time is dropped.
//
// A node runs inside a test process as well as in the program: Start on port 0, read Port(),
// Stop (or destroy) cleanly.

#include "config/StaticStrings.h"
#include "protocol/ServiceWire.h"
#include "services/server/NodeStorage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tavorin {
class FacebookVerifier;
class Log;
class RoomHub;
}  // namespace tavorin

namespace tavorin::server {

class NodeCore;
class OperationTable;
struct NodeContext;

struct NodeLimits {
    // The largest frame a client may send; more closes the connection.
    std::size_t maxFrameBytes = kMaxClientFrameBytes;
    // Each connection's token bucket: this many frames a second on average, this many at once.
    double framesPerSecond = 100;
    double frameBurst = 200;
    // Frames that do not decode before the connection is closed.
    int maxBadFrames = 3;
    // Room sessions one player id may hold connected at once.
    int maxRoomSessionsPerPlayer = 4;
    // A connection silent this long (no frame, no pong) is closed; the node pings at half of it.
    double keepAliveSeconds = 30;
    // Time for the TLS and WebSocket handshakes, and for a closing connection to go.
    double handshakeSeconds = 10;
    // Frames waiting to be written to one connection; a client that does not read past this
    // is closed.
    std::size_t maxQueuedBytes = 4 * kMaxServiceFrameBytes;
    // Connections at once; further ones are closed as they come.
    std::size_t maxConnections = 4096;
};

struct NodeOptions {
    std::string listenAddress = "127.0.0.1";
    std::uint16_t port = 0;  // 0: a free port (Port() says which)
    // PEM files; both set: the endpoint is wss.
    std::string tlsCertificateFile;
    std::string tlsKeyFile;
    NodeLimits limits;
    DeploymentSettings settings;
    // Registrations beyond the node's own (room.*, player.*, wallet.*): a test's own entries.
    std::function<void(OperationTable&, NodeContext&)> moreOperations;
    // The hub's referee keeps the board of every match played for coins (services/MatchReferee).
    // Off only to measure what keeping them costs: no room is then refereed, and no prize can
    // be paid, since only the referee places the players.
    bool refereeRooms = true;
    // Where the outbox files (the registration codes' SMS, the recovery e-mails) are written;
    // empty: DefaultDataFolder().
    std::string dataFolder;
    // The check of Facebook access tokens; none (the default): Facebook sign-in is refused.
    std::shared_ptr<FacebookVerifier> facebook;
    // Where the node's own lines go (failed handlers, refused connections); none: standard error.
    std::shared_ptr<Log> log;
    // The lobby and the chat presence shared with other nodes: "HOST:PORT" of a Redis server
    // (empty: this node is the only one), this node's id among them (empty: its public address) and the address its
    // rooms send clients to (empty: Address()).
    std::string redis;
    std::string nodeId;
    std::string publicAddress;
};

class ServiceNode {
public:
    ServiceNode(NodeOptions options, NodeStorage storage);
    // Stop()s.
    ~ServiceNode();
    ServiceNode(const ServiceNode&) = delete;
    ServiceNode& operator=(const ServiceNode&) = delete;

    // Opens the storage (applying the schemas), reads the TLS files, listens and starts the
    // threads. False with a message in `error` when any of it fails; it may not be started again.
    bool Start(std::string& error);
    // Closes every connection (their rooms see them leave), stops the threads; answers still on
    // their way are dropped. Harmless when not running.
    void Stop();

    bool Running() const;
    std::uint16_t Port() const;
    // "ws://HOST:PORT", or "wss://HOST:PORT" with TLS.
    std::string Address() const;
    // Open connections (any thread).
    std::size_t Connections() const;

    // Runs `task` on the I/O thread with the hub and waits for it (the status, tests).
    void WithHub(const std::function<void(RoomHub&)>& task);

private:
    std::unique_ptr<NodeCore> impl_;
};

}  // namespace tavorin::server
