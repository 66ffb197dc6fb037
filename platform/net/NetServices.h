#pragma once
// The client's side of tavorin-services, chosen by the servicesAddress setting: the player
// backend, the room client and the wallet over the node's WebSocket address, and plain HTTP for
// opponents' pictures. A client pointed at the services holds no database setting of its own.

#include "config/StaticStrings.h"
#include "platform/net/NetHttpClient.h"
#include "platform/net/NetPlayerBackend.h"
#include "platform/net/NetRoomClient.h"
#include "platform/net/NetWalletService.h"

#include <string>

namespace tavorin {

class Log;
class Scheduler;

class NetServices {
public:
    // Whether the settings point the client at tavorin-services.
    static bool Wanted(const DeploymentSettings& settings) { return !settings.servicesAddress.empty(); }
    // Why the settings cannot run a client on the services ("" when they can): an address that
    // is not ws://host:port or wss://host:port, or a wallet connection set beside it.
    static std::string CheckSettings(const DeploymentSettings& settings);

    NetServices(Scheduler& scheduler, const DeploymentSettings& settings, Log& log, ServiceTiming timing = {});

    NetPlayerBackend& backend() { return backend_; }
    NetRoomClient& room() { return room_; }
    NetWalletService& wallet() { return wallet_; }
    NetHttpClient& http() { return http_; }

private:
    NetPlayerBackend backend_;
    NetRoomClient room_;
    NetWalletService wallet_;
    NetHttpClient http_;
};

}  // namespace tavorin
