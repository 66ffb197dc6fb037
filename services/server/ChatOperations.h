#pragma once
// The chat and presence service on the node's connections. Each connection is one hub
// session, opened by its first chat.connect and closed when the connection ends, which is the
// session's departure: its user goes offline unless another session of it is still connected.
// What the hub tells a session leaves as "chat" notices, in the hub's order.
//
// As with the room service, the I/O thread reads no database: chat.connect checks the token
// on the store worker first, and the hub's token check (CheckVerified) then accepts exactly
// the player and token verified a moment before.

#include "services/PresenceHub.h"
#include "services/server/NodeContext.h"
#include "services/server/ServiceOperations.h"
#include "services/server/ServiceSession.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tavorin::server {

class ChatSessions {
public:
    // Connected chat sessions one player id may hold on one node at once.
    static constexpr int kMaxSessionsPerPlayer = 4;
    static constexpr const char* kTooManySessions = "Too many connections of this player to the chat service";

    ChatSessions() = default;
    ChatSessions(const ChatSessions&) = delete;
    ChatSessions& operator=(const ChatSessions&) = delete;

    // The hub's TokenCheck: true only for the player and token chat.connect is connecting
    // with, after the store found them valid.
    bool CheckVerified(const std::string& player, const std::string& token) const;

    // chat.connect once the store has checked the token (`valid`): opens the connection's hub
    // session when it has none and connects it, unless the player is at the limit.
    Outcome Connect(PresenceHub& hub, ServiceSession& connection, const calls::ChatConnect& arguments, bool valid);
    // The connection's hub session; 0 before its first chat.connect.
    PresenceHub::SessionId HubSession(const ServiceSession& connection) const;

private:
    void Open(PresenceHub& hub, ServiceSession& connection);

    std::map<std::uint64_t, PresenceHub::SessionId> connections_;  // by ServiceSession::Id
    std::optional<std::pair<std::string, std::string>> verified_;  // only inside Connect
};

// The report as its notice carries it.
calls::ChatNotice NoticeOf(const ChatReport& report);

// Registers chat.*; `sessions` must be the one whose CheckVerified the hub's token check calls.
void AddChatOperations(OperationTable& table, PresenceHub& hub, PlayerStore& players, ChatSessions& sessions);

}  // namespace tavorin::server
