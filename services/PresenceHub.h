#pragma once
// The chat and presence service's semantics, free of any transport: sessions authenticated
// with the player store's realtime token, the public channels a session subscribes to, each
// user's own status, the statuses of the users a session registers, and private messages
// addressed by user id.
//
// Synchronous and single-threaded, like RoomHub: every request answers at once, and what the
// service tells a session goes into that session's outbox, in order, while the request runs.
// The outbox must only queue the report; the owner delivers it later.
//
// A user's status is the last one any of its connected sessions set (kOnline from its first
// connect); it holds while at least one of the user's sessions is connected, on this node or
// another, and is kOffline once the last one has gone. kInvisible is reported to the others
// as kOffline. A registered user's status is reported to the registering session once at
// once and then on every change. A private message reaches every connected session of its
// target, here and on the other nodes; its sender is the session's authenticated user.
//
// The hub is one node of the service: users on other nodes are known through a
// PresenceDirectory. A hub built without one is the only node of a presence of its own.

#include "platform/Outcome.h"
#include "services/PresenceDirectory.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tavorin {

// One thing the service tells a session (the ChatListener's calls, as data).
struct ChatReport {
    enum class Kind { Connected, Subscribed, StatusUpdate, PrivateMessage, Disconnected };
    Kind kind = Kind::Connected;
    std::vector<std::string> channels;  // Subscribed
    std::vector<bool> results;          // Subscribed: one per channel, in order
    std::string userId;                 // StatusUpdate: whose; PrivateMessage: the sender
    int status = 0;                     // StatusUpdate
    std::string text;                   // PrivateMessage: the message; Disconnected: the reason
    std::string channel;                // PrivateMessage: the conversation ("sender:target")

    bool operator==(const ChatReport&) const = default;
};

class PresenceHub : private PresenceDirectory::Listener {
public:
    using SessionId = std::uint64_t;  // 0 is never a session
    using Outbox = std::function<void(ChatReport)>;
    // Says whether `token` was issued by the player store for `playerId`.
    using TokenCheck = std::function<bool(const std::string& playerId, const std::string& token)>;

    // The one public channel of the service; any other is refused.
    static constexpr const char* kInvitationsChannel = "invitationsChannel";
    static constexpr const char* kRefusedAuthentication = "Authentication failed";
    static constexpr const char* kClosedByClient = "Disconnected by the client";
    static constexpr const char* kNotConnected = "Not connected to the chat service";

    // The only node of a presence of its own.
    explicit PresenceHub(TokenCheck tokenCheck);
    // One node of the presence `directory` shares; the directory must outlive the hub.
    PresenceHub(TokenCheck tokenCheck, PresenceDirectory& directory);
    // The sessions still here leave: their users go offline for the other nodes.
    ~PresenceHub() override;
    PresenceHub(const PresenceHub&) = delete;
    PresenceHub& operator=(const PresenceHub&) = delete;

    SessionId OpenSession(Outbox outbox);
    // The session goes (its user goes offline unless another session of it is connected);
    // nothing more is sent to it.
    void CloseSession(SessionId session);

    // Authenticates the session as `userId`; a token the check refuses ends the session
    // (Disconnected with kRefusedAuthentication). Connected or Disconnected is reported.
    Outcome Connect(SessionId session, const std::string& userId, const std::string& token);
    // Ends the session's connection (Disconnected with kClosedByClient); the session stays
    // open and may connect again.
    Outcome Disconnect(SessionId session);
    // One Subscribed report: true for the invitations channel, false for any other.
    Outcome Subscribe(SessionId session, const std::vector<std::string>& channels);
    Outcome SetStatus(SessionId session, int status);
    // Each user's status is reported at once, then on every change.
    Outcome AddFriends(SessionId session, const std::vector<std::string>& userIds);
    Outcome SendPrivateMessage(SessionId session, const std::string& target, const std::string& message);

    // The status the others see of `userId` (kOffline when no session of it is connected).
    int VisibleStatus(const std::string& userId) const;
    // Connected sessions of `userId` on this node (the service's status, tests).
    int ConnectedSessions(const std::string& userId) const;

private:
    struct Session {
        Outbox outbox;
        bool connected = false;
        std::string userId;
        std::set<std::string> channels;
        std::set<std::string> friends;
    };

    Session* Find(SessionId session);
    Outcome Require(Session*& out, SessionId session);
    void Send(Session& session, ChatReport report);
    // Leaves the connected state: the user's status is recomputed.
    void Leave(Session& session);
    // Reports `userId`'s visible status to the sessions registering it when it changed.
    void Recheck(const std::string& userId);
    // This node's own status of `userId` (kOffline without a connected session here).
    int OwnStatus(const std::string& userId) const;
    void DeliverLocally(const std::string& sender, const std::string& target, const std::string& message);

    void OnStatusElsewhere(const std::string& userId) override;
    void OnMessageElsewhere(const std::string& sender, const std::string& target, const std::string& message) override;

    TokenCheck tokenCheck_;
    std::unique_ptr<InMemoryPresence> ownPresence_;       // only for a hub without a directory
    std::unique_ptr<PresenceDirectory> ownDirectory_;     // its one node
    PresenceDirectory& directory_;
    SessionId nextSession_ = 1;
    std::map<SessionId, Session> sessions_;
    std::map<std::string, int> ownStatus_;       // users connected here: their status on this node
    std::map<std::string, int> connectedCount_;  // users connected here: how many sessions
    std::map<std::string, int> reported_;        // registered users: the visible status last reported
};

}  // namespace tavorin
