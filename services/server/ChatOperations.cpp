/*
 * Connects the chat.* requests of a connection to its session in the presence hub, and sends the
 * hub's reports back as notices. A chat.connect has its token checked first, then goes through
 * ChatSessions::Connect, which opens the hub session if needed and hands the checked pair to the
 * hub through verified_. The later requests look that session up and are refused without one.
 * Answer turns an outcome into an empty reply or a refusal, while reports leave separately through
 * Notify.
 */
#include "services/server/ChatOperations.h"

#include "services/PlayerStore.h"

#include <memory>

namespace tavorin::server {

namespace {

calls::ChatNotice::Kind KindOf(ChatReport::Kind kind) {
    switch (kind) {
        case ChatReport::Kind::Connected: return calls::ChatNotice::Kind::Connected;
        case ChatReport::Kind::Subscribed: return calls::ChatNotice::Kind::Subscribed;
        case ChatReport::Kind::StatusUpdate: return calls::ChatNotice::Kind::StatusUpdate;
        case ChatReport::Kind::PrivateMessage: return calls::ChatNotice::Kind::PrivateMessage;
        // Leaving the switch here shares the final return, so a value outside the enumeration also
        // yields Disconnected and the function returns on every path.
        case ChatReport::Kind::Disconnected: break;
    }
    return calls::ChatNotice::Kind::Disconnected;
}

void Answer(const std::shared_ptr<Call>& call, const Outcome& outcome) {
    if (outcome) {
        call->Reply(calls::ToWire(calls::Empty{}));
    } else {
        call->Fail(wire_error::kRefused, outcome.error);
    }
}

}  // namespace

calls::ChatNotice NoticeOf(const ChatReport& report) {
    calls::ChatNotice notice;
    notice.kind = KindOf(report.kind);
    notice.channels = report.channels;
    notice.results = report.results;
    notice.userId = report.userId;
    notice.status = report.status;
    notice.text = report.text;
    notice.channel = report.channel;
    return notice;
}

// While verified_ is empty the answer is false, so a hub connect made outside Connect fails this
// check.
bool ChatSessions::CheckVerified(const std::string& player, const std::string& token) const {
    return verified_ && verified_->first == player && verified_->second == token;
}

PresenceHub::SessionId ChatSessions::HubSession(const ServiceSession& connection) const {
    const auto it = connections_.find(connection.Id());
    return it == connections_.end() ? 0 : it->second;
}

void ChatSessions::Open(PresenceHub& hub, ServiceSession& connection) {
    const std::uint64_t id = connection.Id();
    // A repeated chat.connect keeps the session it has; opening again would overwrite the old id
    // and register a second close task.
    if (connections_.count(id) > 0) return;
    ServiceSession* target = &connection;  // the close task below ends the hub session before the connection goes
    connections_[id] = hub.OpenSession([target](ChatReport report) {
        // Called inside the hub's requests: only queueing here.
        const ServiceFrame notice = calls::ChatNoticeFrame(NoticeOf(report));
        target->Notify(notice.name, notice.body);
    });
    // The task keeps the addresses of this object and the hub, so both must still exist when the
    // connection closes.
    connection.OnClosed([this, &hub, id] {
        const auto it = connections_.find(id);
        if (it == connections_.end()) return;
        // The id is copied out because erase invalidates the iterator. The entry is gone before
        // the hub runs, so a lookup made from there finds no session.
        const PresenceHub::SessionId closing = it->second;
        connections_.erase(it);
        hub.CloseSession(closing);  // the user goes offline unless another session remains
    });
}

Outcome ChatSessions::Connect(PresenceHub& hub, ServiceSession& connection, const calls::ChatConnect& arguments,
                              bool valid) {
    Open(hub, connection);
    const PresenceHub::SessionId session = connections_[connection.Id()];
    // The count is taken before this attempt: with three connected a fourth is let through, with
    // four the request is refused. The hub session opened above stays open after a refusal, and
    // verified_ is still empty here.
    if (hub.ConnectedSessions(arguments.userId) >= kMaxSessionsPerPlayer) return Outcome::Failed(kTooManySessions);
    // For an invalid token the pair stays unset, so CheckVerified returns false to the hub. The
    // hub must ask within Connect, since the pair is dropped right after it.
    if (valid) verified_.emplace(arguments.userId, arguments.token);
    const Outcome answer = hub.Connect(session, arguments.userId, arguments.token);
    verified_.reset();
    return answer;
}

void AddChatOperations(OperationTable& table, PresenceHub& hub, PlayerStore& players, ChatSessions& sessions) {
    table.Add(TypedOperation<calls::ChatConnect>([&hub, &players, &sessions](std::shared_ptr<Call> call,
                                                                             calls::ChatConnect arguments) {
        // The check and its continuation both need the arguments, possibly after this handler has
        // returned, so they share ownership of one copy.
        auto shared = std::make_shared<calls::ChatConnect>(std::move(arguments));
        AfterTokenCheck(
            call, [&players, shared] { return players.CheckToken(shared->userId, shared->token); },
            [&hub, &sessions, call, shared](ServiceSession& connection, bool valid) {
                Answer(call, sessions.Connect(hub, connection, *shared, valid));
            });
    }));

    // The other requests act on the connection's hub session; before the first chat.connect
    // there is none.
    auto onSession = [&hub, &sessions](const std::shared_ptr<Call>& call, auto request) {
        ServiceSession* connection = call->Session();
        if (!connection) return;
        const PresenceHub::SessionId session = sessions.HubSession(*connection);
        if (session == 0) {
            call->Fail(wire_error::kRefused, PresenceHub::kNotConnected);
            return;
        }
        // The request runs before this returns, which is why the lambdas below may hold their
        // arguments by reference.
        Answer(call, request(hub, session));
    };

    // The operations copy onSession, and with it just two references, so the hub and the sessions
    // must outlive the table.
    table.Add(TypedOperation<calls::ChatDisconnect>([onSession](std::shared_ptr<Call> call, calls::ChatDisconnect) {
        onSession(call, [](PresenceHub& hub, PresenceHub::SessionId session) { return hub.Disconnect(session); });
    }));
    table.Add(TypedOperation<calls::ChatSubscribe>([onSession](std::shared_ptr<Call> call,
                                                               calls::ChatSubscribe arguments) {
        onSession(call, [&arguments](PresenceHub& hub, PresenceHub::SessionId session) {
            return hub.Subscribe(session, arguments.channels);
        });
    }));
    table.Add(TypedOperation<calls::ChatSetStatus>([onSession](std::shared_ptr<Call> call,
                                                               calls::ChatSetStatus arguments) {
        onSession(call, [&arguments](PresenceHub& hub, PresenceHub::SessionId session) {
            return hub.SetStatus(session, arguments.status);
        });
    }));
    table.Add(TypedOperation<calls::ChatAddFriends>([onSession](std::shared_ptr<Call> call,
                                                                calls::ChatAddFriends arguments) {
        onSession(call, [&arguments](PresenceHub& hub, PresenceHub::SessionId session) {
            return hub.AddFriends(session, arguments.userIds);
        });
    }));
    table.Add(TypedOperation<calls::ChatSendPrivate>([onSession](std::shared_ptr<Call> call,
                                                                 calls::ChatSendPrivate arguments) {
        onSession(call, [&arguments](PresenceHub& hub, PresenceHub::SessionId session) {
            return hub.SendPrivateMessage(session, arguments.target, arguments.message);
        });
    }));
}

}  // namespace tavorin::server
