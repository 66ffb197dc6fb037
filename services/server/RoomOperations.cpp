/*
 * Ties the room requests of service connections to sessions of the RoomHub. room.connect first has
 * its token checked on the store worker, then RoomSessions::Connect opens the hub session, applies
 * the player's limit and calls the hub, which asks back through CheckVerified. Later requests look
 * up that hub session and go straight to the hub. RoomSessions keeps two maps that must agree: the
 * entry of each connection, naming the player it is counted for, and the number of counted
 * sessions per player.
 */
#include "services/server/RoomOperations.h"

#include "services/PlayerStore.h"

#include <memory>

namespace tavorin::server {

namespace {

constexpr const char* kNotConnected = "Not connected to the room service";

void Answer(const std::shared_ptr<Call>& call, const RoomRequest& request) { call->Reply(calls::ToWire(request)); }

}  // namespace

// Holds only while Connect is inside its hub call with a valid token. At other times verified_ is
// empty and any pair is refused.
bool RoomSessions::CheckVerified(const std::string& player, const std::string& token) const {
    return verified_ && verified_->first == player && verified_->second == token;
}

RoomHub::SessionId RoomSessions::HubSession(const ServiceSession& connection) const {
    const auto it = connections_.find(connection.Id());
    return it == connections_.end() ? 0 : it->second.hubSession;
}

int RoomSessions::ConnectedSessions(const std::string& player) const {
    const auto it = connectedPerPlayer_.find(player);
    return it == connectedPerPlayer_.end() ? 0 : it->second;
}

// Gives the connection its hub session together with the two callbacks that keep the maps right:
// one sees the hub's messages, the other the end of the connection.
void RoomSessions::Open(RoomHub& hub, ServiceSession& connection) {
    const std::uint64_t id = connection.Id();
    // A repeated room.connect keeps the first session; going on would open a second one and
    // register a second close task.
    if (connections_.count(id) > 0) return;
    ServiceSession* target = &connection;  // the close task below ends the hub session before the connection goes
    const RoomHub::SessionId hubSession = hub.OpenSession([this, target, id](RoomMessage message) {
        // Called inside the hub's requests: only bookkeeping and queueing here.
        if (message.kind == RoomMessage::Kind::Disconnected) Uncount(id);
        ServiceFrame notice;
        // RoomCodec refuses only messages past its limits, which the hub's own checks keep
        // its messages within; such a message would be dropped rather than cut.
        if (!calls::RoomNoticeFrame(message, notice)) return;
        target->Notify(std::move(notice.name), std::move(notice.body));
    });
    connections_[id].hubSession = hubSession;
    connection.OnClosed([this, &hub, id] {
        const auto it = connections_.find(id);
        if (it == connections_.end()) return;
        // The order matters. Uncount needs the entry, and the session id is copied out before
        // erase destroys it. The entry is gone before the hub closes the session, so a
        // Disconnected message sent during that call finds nothing left to uncount.
        Uncount(id);
        const RoomHub::SessionId closing = it->second.hubSession;
        connections_.erase(it);
        hub.CloseSession(closing);  // the others in its room see the player leave
    });
}

// May run twice for one connection, since clearing countedPlayer makes the second call do nothing.
// With two connections of one player the count goes from 2 to 1 and then to 0, where the player's
// entry is erased, so the map holds connected players only.
void RoomSessions::Uncount(std::uint64_t connectionId) {
    const auto it = connections_.find(connectionId);
    if (it == connections_.end() || it->second.countedPlayer.empty()) return;
    const auto count = connectedPerPlayer_.find(it->second.countedPlayer);
    if (count != connectedPerPlayer_.end() && --count->second <= 0) connectedPerPlayer_.erase(count);
    it->second.countedPlayer.clear();
}

RoomRequest RoomSessions::Connect(RoomHub& hub, ServiceSession& connection, const calls::RoomConnect& arguments,
                                  bool valid) {
    Open(hub, connection);
    Entry& entry = connections_[connection.Id()];
    // A connected session is refused by the hub itself ("Already connected"); the limit is
    // for sessions that would connect now.
    if (entry.countedPlayer.empty() && ConnectedSessions(arguments.username) >= maxSessionsPerPlayer_) {
        return RoomRequest::Refused(kTooManySessions);
    }
    // An invalid token leaves verified_ empty but still goes to the hub, whose own check then
    // fails and words the refusal.
    if (valid) verified_.emplace(arguments.username, arguments.token);
    const RoomHub::SessionId hubSession = entry.hubSession;
    const RoomRequest answer =
        hub.Connect(hubSession, RoomAuthentication{arguments.userId, arguments.username, arguments.token},
                    arguments.gameVersion, arguments.nickname);
    // Reset right after the call, so the pair vouches for this one connect and a later one cannot
    // lean on it.
    verified_.reset();
    if (answer) {
        // Looked up afresh because the hub call can run the callbacks above, which change these
        // maps. The test for an empty countedPlayer keeps one connection from being counted twice.
        const auto it = connections_.find(connection.Id());
        if (it != connections_.end() && it->second.countedPlayer.empty()) {
            it->second.countedPlayer = arguments.username;
            ++connectedPerPlayer_[arguments.username];
        }
    }
    return answer;
}

// The handlers keep references to the hub, the player store and the sessions, so all three must
// outlive the table.
void AddRoomOperations(OperationTable& table, NodeContext& context, RoomSessions& sessions) {
    RoomHub& hub = context.hub;
    PlayerStore& players = context.players;

    table.Add(TypedOperation<calls::RoomConnect>([&hub, &players, &sessions](std::shared_ptr<Call> call,
                                                                             calls::RoomConnect arguments) {
        // Both the check on the worker and the completion need the arguments; shared ownership
        // keeps one copy alive until the later of them is done.
        auto shared = std::make_shared<calls::RoomConnect>(std::move(arguments));
        AfterTokenCheck(
            call, [&players, shared] { return players.CheckToken(shared->username, shared->token); },
            [&hub, &sessions, call, shared](ServiceSession& connection, bool valid) {
                Answer(call, sessions.Connect(hub, connection, *shared, valid));
            });
    }));

    // The other requests act on the connection's hub session; before the first room.connect
    // there is none, and the hub's own refusal is given.
    auto onSession = [&hub, &sessions](const std::shared_ptr<Call>& call, auto request) {
        ServiceSession* connection = call->Session();
        // The connection has closed, so there is no one to answer.
        if (!connection) return;
        const RoomHub::SessionId session = sessions.HubSession(*connection);
        if (session == 0) {
            Answer(call, RoomRequest::Refused(kNotConnected));
            return;
        }
        Answer(call, request(hub, session));
    };

    table.Add(TypedOperation<calls::RoomDisconnect>([onSession](std::shared_ptr<Call> call, calls::RoomDisconnect) {
        onSession(call, [](RoomHub& hub, RoomHub::SessionId session) { return hub.Disconnect(session); });
    }));
    table.Add(TypedOperation<calls::RoomSetNickname>([onSession](std::shared_ptr<Call> call,
                                                                 calls::RoomSetNickname arguments) {
        onSession(call, [&arguments](RoomHub& hub, RoomHub::SessionId session) {
            return hub.SetNickname(session, arguments.nickname);
        });
    }));
    table.Add(TypedOperation<calls::RoomJoinLobby>([onSession](std::shared_ptr<Call> call, calls::RoomJoinLobby) {
        onSession(call, [](RoomHub& hub, RoomHub::SessionId session) { return hub.JoinLobby(session); });
    }));
    table.Add(TypedOperation<calls::RoomLeaveLobby>([onSession](std::shared_ptr<Call> call, calls::RoomLeaveLobby) {
        onSession(call, [](RoomHub& hub, RoomHub::SessionId session) { return hub.LeaveLobby(session); });
    }));
    table.Add(TypedOperation<calls::RoomJoinRandom>([onSession](std::shared_ptr<Call> call,
                                                                calls::RoomJoinRandom arguments) {
        onSession(call, [&arguments](RoomHub& hub, RoomHub::SessionId session) {
            return hub.JoinRandomRoom(session, arguments.expected);
        });
    }));
    table.Add(TypedOperation<calls::RoomCreate>([onSession](std::shared_ptr<Call> call, calls::RoomCreate arguments) {
        onSession(call, [&arguments](RoomHub& hub, RoomHub::SessionId session) {
            return hub.CreateRoom(session, arguments.name, arguments.options);
        });
    }));
    table.Add(TypedOperation<calls::RoomJoin>([onSession](std::shared_ptr<Call> call, calls::RoomJoin arguments) {
        onSession(call,
                  [&arguments](RoomHub& hub, RoomHub::SessionId session) { return hub.JoinRoom(session, arguments.name); });
    }));
    table.Add(TypedOperation<calls::RoomLeave>([onSession](std::shared_ptr<Call> call, calls::RoomLeave) {
        onSession(call, [](RoomHub& hub, RoomHub::SessionId session) { return hub.LeaveRoom(session); });
    }));
    table.Add(TypedOperation<calls::RoomSetOpen>([onSession](std::shared_ptr<Call> call, calls::RoomSetOpen arguments) {
        onSession(call, [&arguments](RoomHub& hub, RoomHub::SessionId session) {
            return hub.SetRoomOpen(session, arguments.open);
        });
    }));
    table.Add(TypedOperation<calls::RoomSetVisible>([onSession](std::shared_ptr<Call> call,
                                                                calls::RoomSetVisible arguments) {
        onSession(call, [&arguments](RoomHub& hub, RoomHub::SessionId session) {
            return hub.SetRoomVisible(session, arguments.visible);
        });
    }));
    table.Add(TypedOperation<calls::RoomRaiseEvent>([onSession](std::shared_ptr<Call> call,
                                                                calls::RoomRaiseEvent arguments) {
        onSession(call, [&arguments](RoomHub& hub, RoomHub::SessionId session) {
            return hub.RaiseEvent(session, arguments.code, arguments.content);
        });
    }));
    table.Add(TypedOperation<calls::RoomSetKeepAlive>([onSession](std::shared_ptr<Call> call,
                                                                  calls::RoomSetKeepAlive arguments) {
        onSession(call, [&arguments](RoomHub& hub, RoomHub::SessionId session) {
            return hub.SetKeepAlive(session, arguments.seconds);
        });
    }));
    table.Add(TypedOperation<calls::RoomSetBackground>([onSession](std::shared_ptr<Call> call,
                                                                   calls::RoomSetBackground arguments) {
        onSession(call, [&arguments](RoomHub& hub, RoomHub::SessionId session) {
            // No result is taken from the hub here: with a hub session present the answer is
            // always acceptance.
            hub.SetInBackground(session, arguments.inBackground);
            return RoomRequest::Accepted();
        });
    }));
}

}  // namespace tavorin::server
