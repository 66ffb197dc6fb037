/*
 * Keeps the chat sessions of one node and turns their requests into reports in the sessions'
 * outboxes. A session is opened, then connected with a token; from then on it counts towards its
 * user, whose status lives from the first connected session to the last. Each change of a status,
 * made here or told by the directory, ends in Recheck, which compares it with the status last
 * reported and tells only the sessions that registered the user. Private messages go to the local
 * sessions first and then through the directory to the other nodes.
 */
#include "services/PresenceHub.h"

#include "platform/ChatClient.h"

#include <utility>

namespace tavorin {

namespace {

constexpr const char* kUnknownSession = "No such chat session";
constexpr std::size_t kMaxFriendsPerSession = 1024;

// Statuses pass through here before they are compared or reported, so a user going from kInvisible
// to kOffline causes no report at all.
int Visible(int status) { return status == chat_status::kInvisible ? chat_status::kOffline : status; }

}  // namespace

// The presence, its one node and the reference to that node are members declared in this order, so
// each exists before the next needs it, and the node is destroyed before the presence it belongs
// to.
PresenceHub::PresenceHub(TokenCheck tokenCheck)
    : tokenCheck_(std::move(tokenCheck)),
      ownPresence_(std::make_unique<InMemoryPresence>()),
      ownDirectory_(ownPresence_->AddNode("local")),
      directory_(*ownDirectory_) {
    directory_.SetListener(this);
}

PresenceHub::PresenceHub(TokenCheck tokenCheck, PresenceDirectory& directory)
    : tokenCheck_(std::move(tokenCheck)), directory_(directory) {
    directory_.SetListener(this);
}

PresenceHub::~PresenceHub() {
    // The listener goes first, so that nothing the directory does during the publishing below can
    // call back into a hub being destroyed.
    directory_.SetListener(nullptr);
    for (const auto& [user, status] : ownStatus_) directory_.Publish(user, chat_status::kOffline);
}

PresenceHub::Session* PresenceHub::Find(SessionId session) {
    const auto it = sessions_.find(session);
    return it == sessions_.end() ? nullptr : &it->second;
}

Outcome PresenceHub::Require(Session*& out, SessionId session) {
    out = Find(session);
    if (!out) return Outcome::Failed(kUnknownSession);
    if (!out->connected) return Outcome::Failed(kNotConnected);
    return Outcome::Ok();
}

void PresenceHub::Send(Session& session, ChatReport report) {
    if (session.outbox) session.outbox(std::move(report));
}

PresenceHub::SessionId PresenceHub::OpenSession(Outbox outbox) {
    const SessionId id = nextSession_++;
    sessions_[id].outbox = std::move(outbox);
    return id;
}

void PresenceHub::CloseSession(SessionId session) {
    const auto it = sessions_.find(session);
    if (it == sessions_.end()) return;
    // The session leaves the map before Leave runs, so the status reports Leave may cause cannot
    // reach the outbox of the session that is closing.
    Session closing = std::move(it->second);
    sessions_.erase(it);
    if (closing.connected) Leave(closing);
}

Outcome PresenceHub::Connect(SessionId id, const std::string& userId, const std::string& token) {
    Session* session = Find(id);
    if (!session) return Outcome::Failed(kUnknownSession);
    if (session->connected) return Outcome::Failed("Already connected to the chat service");
    // A hub without a token check refuses everyone. The refused session stays in the map
    // unconnected, so its owner can still try again or close it.
    if (userId.empty() || token.empty() || !tokenCheck_ || !tokenCheck_(userId, token)) {
        Send(*session, ChatReport{.kind = ChatReport::Kind::Disconnected, .text = kRefusedAuthentication});
        return Outcome::Failed(kRefusedAuthentication);
    }
    session->connected = true;
    session->userId = userId;
    // Only the step from 0 to 1 sets the status. A second session of the user joins silently and
    // leaves a status such as kPlaying as it is.
    const bool first = ++connectedCount_[userId] == 1;
    Send(*session, ChatReport{.kind = ChatReport::Kind::Connected});
    if (first) {
        ownStatus_[userId] = chat_status::kOnline;
        directory_.Publish(userId, chat_status::kOnline);
        Recheck(userId);
    }
    return Outcome::Ok();
}

Outcome PresenceHub::Disconnect(SessionId id) {
    Session* session = nullptr;
    if (Outcome ready = Require(session, id); !ready) return ready;
    Leave(*session);
    Send(*session, ChatReport{.kind = ChatReport::Kind::Disconnected, .text = kClosedByClient});
    return Outcome::Ok();
}

void PresenceHub::Leave(Session& session) {
    // Copied because the session's own userId is cleared below, while the user is still needed for
    // the count, the directory and the recheck.
    const std::string user = session.userId;
    session.connected = false;
    session.channels.clear();
    session.friends.clear();
    session.userId.clear();
    const auto count = connectedCount_.find(user);
    // With two sessions the first to leave takes the count from 2 to 1 and stops here; the second
    // takes it to 0 and the user goes offline on this node.
    if (count == connectedCount_.end() || --count->second > 0) return;  // another session keeps the user here
    // Both entries must be gone before Recheck: VisibleStatus takes a count entry as a sign that
    // the user is here and would not ask the other nodes.
    connectedCount_.erase(count);
    ownStatus_.erase(user);
    directory_.Publish(user, chat_status::kOffline);
    Recheck(user);
}

Outcome PresenceHub::Subscribe(SessionId id, const std::vector<std::string>& channels) {
    Session* session = nullptr;
    if (Outcome ready = Require(session, id); !ready) return ready;
    ChatReport report{.kind = ChatReport::Kind::Subscribed, .channels = channels};
    for (const std::string& channel : channels) {
        // An unknown channel does not fail the request; it gets false at its own position in the
        // results.
        const bool known = channel == kInvitationsChannel;
        if (known) session->channels.insert(channel);
        report.results.push_back(known);
    }
    Send(*session, std::move(report));
    return Outcome::Ok();
}

Outcome PresenceHub::SetStatus(SessionId id, int status) {
    Session* session = nullptr;
    if (Outcome ready = Require(session, id); !ready) return ready;
    if (status < chat_status::kOffline || status > chat_status::kPlaying) {
        return Outcome::Failed("Not a status: " + std::to_string(status));
    }
    // The entry exists already, since a connected session's user has had one since the first
    // connect. Setting the same status again is accepted without a publish or a report.
    int& own = ownStatus_[session->userId];
    if (own == status) return Outcome::Ok();
    own = status;
    directory_.Publish(session->userId, status);
    Recheck(session->userId);
    return Outcome::Ok();
}

Outcome PresenceHub::AddFriends(SessionId id, const std::vector<std::string>& userIds) {
    Session* session = nullptr;
    if (Outcome ready = Require(session, id); !ready) return ready;
    // The limit counts the request as sent, before repeated or empty ids drop out: with 1000 users
    // registered, 25 more are refused even if some of them are registered already.
    if (session->friends.size() + userIds.size() > kMaxFriendsPerSession) {
        return Outcome::Failed("Too many users registered by one session");
    }
    for (const std::string& user : userIds) {
        if (user.empty()) continue;
        session->friends.insert(user);
        const int status = VisibleStatus(user);
        // Recording the status makes the user a watched one; Recheck ignores users without an
        // entry here.
        reported_[user] = status;
        Send(*session, ChatReport{.kind = ChatReport::Kind::StatusUpdate, .userId = user, .status = status});
    }
    return Outcome::Ok();
}

Outcome PresenceHub::SendPrivateMessage(SessionId id, const std::string& target, const std::string& message) {
    Session* session = nullptr;
    if (Outcome ready = Require(session, id); !ready) return ready;
    if (target.empty()) return Outcome::Failed("A private message needs its target");
    // The sender is the session's own user: nothing the client sends names it.
    const std::string sender = session->userId;
    DeliverLocally(sender, target, message);
    directory_.SendElsewhere(sender, target, message);
    return Outcome::Ok();
}

void PresenceHub::DeliverLocally(const std::string& sender, const std::string& target, const std::string& message) {
    for (auto& [id, session] : sessions_) {
        if (!session.connected || session.userId != target) continue;
        Send(session, ChatReport{.kind = ChatReport::Kind::PrivateMessage,
                                 .userId = sender,
                                 .text = message,
                                 .channel = sender + ":" + target});
    }
}

int PresenceHub::OwnStatus(const std::string& userId) const {
    const auto it = ownStatus_.find(userId);
    return it == ownStatus_.end() ? chat_status::kOffline : it->second;
}

int PresenceHub::VisibleStatus(const std::string& userId) const {
    // Sessions on this node decide alone: while the user has one here, the status from the other
    // nodes is not asked for, even if this one is kOffline or kInvisible.
    if (connectedCount_.count(userId) != 0) return Visible(OwnStatus(userId));
    return Visible(directory_.StatusElsewhere(userId));
}

int PresenceHub::ConnectedSessions(const std::string& userId) const {
    const auto it = connectedCount_.find(userId);
    return it == connectedCount_.end() ? 0 : it->second;
}

void PresenceHub::Recheck(const std::string& userId) {
    const int status = VisibleStatus(userId);
    const auto last = reported_.find(userId);
    if (last == reported_.end() || last->second == status) return;  // no one registers it, or no change
    // Stored before the reports go out, so the next Recheck compares with what the sessions have
    // been told.
    last->second = status;
    bool watched = false;
    for (auto& [id, session] : sessions_) {
        if (!session.connected || session.friends.count(userId) == 0) continue;
        watched = true;
        Send(session, ChatReport{.kind = ChatReport::Kind::StatusUpdate, .userId = userId, .status = status});
    }
    // Leaving sessions do not clean up reported_. An entry nobody watches any more is dropped
    // here, at the next change of that user's visible status.
    if (!watched) reported_.erase(last);
}

void PresenceHub::OnStatusElsewhere(const std::string& userId) { Recheck(userId); }

void PresenceHub::OnMessageElsewhere(const std::string& sender, const std::string& target, const std::string& message) {
    DeliverLocally(sender, target, message);
}

}  // namespace tavorin
