#pragma once
// The room service on the node's connections. Each connection is one hub session, opened by
// its first room.connect and closed when the connection ends, so the others in its room see
// the player leave. What the hub tells a session leaves as "room" notices, in the hub's order.
//
// The hub checks a room token synchronously, inside Connect, and the I/O thread reads no
// database: room.connect checks the token on the store worker first, and the hub's token
// check (CheckVerified) then accepts exactly the player and token verified a moment before.
// A player may hold a bounded number of connected room sessions at once.

#include "services/RoomHub.h"
#include "services/server/NodeContext.h"
#include "services/server/ServiceOperations.h"
#include "services/server/ServiceSession.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tavorin::server {

class RoomSessions {
public:
    static constexpr const char* kTooManySessions = "Too many connections of this player to the room service";

    explicit RoomSessions(int maxSessionsPerPlayer) : maxSessionsPerPlayer_(maxSessionsPerPlayer) {}
    RoomSessions(const RoomSessions&) = delete;
    RoomSessions& operator=(const RoomSessions&) = delete;

    // The hub's TokenCheck: true only for the player and token room.connect is connecting
    // with, after the store found them valid.
    bool CheckVerified(const std::string& player, const std::string& token) const;

    // room.connect once the store has checked the token (`valid`): opens the connection's hub
    // session when it has none and connects it, unless the player is at the limit.
    RoomRequest Connect(RoomHub& hub, ServiceSession& connection, const calls::RoomConnect& arguments, bool valid);
    // The connection's hub session; 0 before its first room.connect.
    RoomHub::SessionId HubSession(const ServiceSession& connection) const;

    // Room sessions connected now for `player` (the status, and tests).
    int ConnectedSessions(const std::string& player) const;

private:
    struct Entry {
        RoomHub::SessionId hubSession = 0;
        std::string countedPlayer;  // set while connected: counts against the player's limit
    };

    void Open(RoomHub& hub, ServiceSession& connection);
    // The hub said the session is no longer connected: it stops counting.
    void Uncount(std::uint64_t connectionId);

    const int maxSessionsPerPlayer_;
    std::map<std::uint64_t, Entry> connections_;  // by ServiceSession::Id
    std::map<std::string, int> connectedPerPlayer_;
    std::optional<std::pair<std::string, std::string>> verified_;  // only inside Connect
};

// Registers room.*; `sessions` must be the one whose CheckVerified the hub's token check calls.
void AddRoomOperations(OperationTable& table, NodeContext& context, RoomSessions& sessions);

}  // namespace tavorin::server
