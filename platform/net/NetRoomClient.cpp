#include "platform/net/NetRoomClient.h"

#include <cmath>
#include <utility>

namespace tavorin {

namespace {

constexpr const char* kNotConnected = "Not connected";

RoomMessage Disconnection(DisconnectCause cause) {
    RoomMessage message;
    message.kind = RoomMessage::Kind::Disconnected;
    message.cause = cause;
    return message;
}

}  // namespace

NetRoomClient::NetRoomClient(Scheduler& scheduler, std::string address, ServiceTiming timing)
    : scheduler_(scheduler), address_(std::move(address)), timing_(timing), node_(address_) {}

NetRoomClient::~NetRoomClient() {
    alive_.reset();
    connection_.reset();
}


template <class Arguments>
RoomRequest NetRoomClient::Send(const Arguments& arguments) {
    if (!connection_ || !connection_->IsOpen()) return RoomRequest::Refused(kNotConnected);
    // The node's answer only says whether the hub took the request; what follows from it (or
    // the failure notification of a refused join) comes as room notices.
    if (!connectAnswered_) {
        held_.push_back([this, arguments] { connection_->Call(arguments, nullptr, nullptr); });
    } else {
        connection_->Call(arguments, nullptr, nullptr);
    }
    return RoomRequest::Accepted();
}

RoomRequest NetRoomClient::Connect(const RoomAuthentication& auth, const std::string& gameVersion) {
    if (connection_ && connection_->IsOpen()) {
        return Send(calls::RoomConnect{auth.userId, auth.username, auth.token, gameVersion, nickname_});
    }
    auth_ = auth;
    gameVersion_ = gameVersion;
    movingTo_.reset();
    return Authenticate(address_);
}

RoomRequest NetRoomClient::Authenticate(const std::string& node) {
    // A fresh connection per node: what the old one still had to deliver is dropped with it.
    // The old one stays when the new address does not open.
    auto connection = std::make_unique<ServiceConnection>(scheduler_, timing_);
    connection->OnNotice(std::string(calls::kRoomTopic), [this](const WireValue& content) { Notice(content); });
    connection->OnLost([this](const std::string&) { Lost(); });
    if (const Outcome opened = connection->Open(node); !opened) return RoomRequest::Refused(opened.error);
    connection_ = std::move(connection);
    node_ = node;
    session_ = true;
    connectAnswered_ = false;
    held_.clear();
    // The node checks the token before the session exists and may take later requests first:
    // the kept settings and the requests made meanwhile go once the connect has been answered
    // (delivered by this connection, so this object is still there).
    const std::string sentNickname = nickname_;
    connection_->Call(
        calls::RoomConnect{auth_->userId, auth_->username, auth_->token, gameVersion_, sentNickname},
        [this, sentNickname](const RoomRequest&) { SendKept(sentNickname); },
        [this, sentNickname](const ServiceReply&) { SendKept(sentNickname); });
    return RoomRequest::Accepted();
}

void NetRoomClient::SendKept(const std::string& sentNickname) {
    connectAnswered_ = true;
    if (nickname_ != sentNickname) Send(calls::RoomSetNickname{nickname_});
    if (keepAlive_) Send(calls::RoomSetKeepAlive{*keepAlive_});
    if (inBackground_) Send(calls::RoomSetBackground{true});
    std::vector<std::function<void()>> held;
    held.swap(held_);
    for (const auto& send : held) send();
}

bool NetRoomClient::Settled() const { return connection_ && connection_->IsOpen() && connectAnswered_; }

RoomRequest NetRoomClient::Disconnect() { return Send(calls::RoomDisconnect{}); }

void NetRoomClient::SetNickname(const std::string& nickname) {
    nickname_ = nickname;
    // Before the connect is answered the name travels with it, or right after it.
    if (Settled()) Send(calls::RoomSetNickname{nickname});
}

RoomRequest NetRoomClient::JoinLobby() { return Send(calls::RoomJoinLobby{}); }
RoomRequest NetRoomClient::LeaveLobby() { return Send(calls::RoomLeaveLobby{}); }
RoomRequest NetRoomClient::JoinRandomRoom(const RoomProperties& expected) {
    lastJoinRandom_ = true;
    return Send(calls::RoomJoinRandom{expected});
}
RoomRequest NetRoomClient::CreateRoom(const std::optional<std::string>& name, const RoomOptions& options) {
    return Send(calls::RoomCreate{name, options});
}
RoomRequest NetRoomClient::JoinRoom(const std::string& name) {
    lastJoinRandom_ = false;
    return Send(calls::RoomJoin{name});
}
RoomRequest NetRoomClient::LeaveRoom() { return Send(calls::RoomLeave{}); }
RoomRequest NetRoomClient::SetRoomOpen(bool open) { return Send(calls::RoomSetOpen{open}); }
RoomRequest NetRoomClient::SetRoomVisible(bool visible) { return Send(calls::RoomSetVisible{visible}); }
RoomRequest NetRoomClient::RaiseEvent(std::uint8_t code, const RoomProperty& content) {
    if (!connection_ || !connection_->IsOpen()) return RoomRequest::Refused(kNotConnected);
    // The services may answer with an event for this client alone (the value of a roll it
    // asked for): delivered with the room's messages, in the order the reply came in.
    const calls::RoomRaiseEvent arguments{code, content};
    auto answered = [this](const RoomRequest& reply) {
        if (reply.answer) Apply(AnswerMessage(*reply.answer));
    };
    if (!connectAnswered_) {
        held_.push_back([this, arguments, answered] { connection_->Call(arguments, answered, nullptr); });
    } else {
        connection_->Call(arguments, answered, nullptr);
    }
    return RoomRequest::Accepted();
}

RoomRequest NetRoomClient::SetKeepAliveInBackground(double seconds) {
    if (std::isnan(seconds) || seconds < 0) return RoomRequest::Refused("Keep-alive time must be 0 or more seconds");
    keepAlive_ = seconds;
    if (Settled()) Send(calls::RoomSetKeepAlive{seconds});
    return RoomRequest::Accepted();
}

void NetRoomClient::SetInBackground(bool inBackground) {
    inBackground_ = inBackground;
    if (Settled()) Send(calls::RoomSetBackground{inBackground});
}

void NetRoomClient::Notice(const WireValue& content) {
    RoomMessage message;
    if (const Outcome read = calls::ReadRoomNotice(NoticeFrame(std::string(calls::kRoomTopic), content), message);
        !read) {
        // A node whose room messages cannot be read has lost the session as far as we know.
        if (connection_) connection_->Close();
        Lost();
        return;
    }
    if (message.kind == RoomMessage::Kind::RoomElsewhere) {
        MoveTo(message.text, message.room.name);
        return;
    }
    if (movingTo_ && message.kind == RoomMessage::Kind::ConnectedToMaster) {
        // Connected on the room's node: the game was connected all along and asked to join.
        const std::string room = std::move(*movingTo_);
        movingTo_.reset();
        Send(calls::RoomJoin{room});
        return;
    }
    Apply(message);
}

void NetRoomClient::MoveTo(const std::string& node, const std::string& room) {
    if (!auth_) return;  // never authenticated here: nothing to carry over
    movingTo_ = room;
    if (const RoomRequest moved = Authenticate(node); !moved) {
        // Still on this node: the join the game asked for failed.
        movingTo_.reset();
        RoomMessage failed;
        failed.kind = lastJoinRandom_ ? RoomMessage::Kind::JoinRandomFailed : RoomMessage::Kind::JoinRoomFailed;
        failed.text = "The room's node cannot be reached";
        Apply(failed);
    }
}

void NetRoomClient::Lost() {
    if (!session_) return;  // the session had ended already: nothing more to tell
    Apply(Disconnection(DisconnectCause::ConnectionLost));
}

void NetRoomClient::Apply(const RoomMessage& message) {
    if (message.kind == RoomMessage::Kind::Disconnected) {
        // The session is over on the node: the connection has nothing more to carry.
        session_ = false;
        movingTo_.reset();
        if (connection_) connection_->Close();
    }
    // Last: a listener may destroy this client, and the mirror stops delivering then.
    mirror_.Apply(message);
}

}  // namespace tavorin
