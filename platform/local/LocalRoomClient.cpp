#include "platform/local/LocalRoomClient.h"

#include <algorithm>
#include <utility>

namespace tavorin {

LocalRoomClient::LocalRoomClient(RoomHub& hub, Scheduler& scheduler) : hub_(hub), scheduler_(scheduler) {
    session_ = hub_.OpenSession([this](RoomMessage message) { Receive(std::move(message)); });
}

LocalRoomClient::~LocalRoomClient() {
    alive_.reset();
    hub_.CloseSession(session_);
}

void LocalRoomClient::AddListener(RoomListener& listener) {
    if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end()) {
        listeners_.push_back(&listener);
    }
}

void LocalRoomClient::RemoveListener(RoomListener& listener) {
    std::erase(listeners_, &listener);
}

RoomRequest LocalRoomClient::Connect(const RoomAuthentication& auth, const std::string& gameVersion) {
    return hub_.Connect(session_, auth, gameVersion, nickname_);
}

RoomRequest LocalRoomClient::Disconnect() { return hub_.Disconnect(session_); }

void LocalRoomClient::SetNickname(const std::string& nickname) {
    nickname_ = nickname;
    // Before connecting the hub refuses; the name then travels with the connect.
    hub_.SetNickname(session_, nickname);
}

RoomRequest LocalRoomClient::JoinLobby() { return hub_.JoinLobby(session_); }
RoomRequest LocalRoomClient::LeaveLobby() { return hub_.LeaveLobby(session_); }

RoomRequest LocalRoomClient::JoinRandomRoom(const RoomProperties& expected) {
    return hub_.JoinRandomRoom(session_, expected);
}

RoomRequest LocalRoomClient::CreateRoom(const std::optional<std::string>& name, const RoomOptions& options) {
    return hub_.CreateRoom(session_, name, options);
}

RoomRequest LocalRoomClient::JoinRoom(const std::string& name) { return hub_.JoinRoom(session_, name); }
RoomRequest LocalRoomClient::LeaveRoom() { return hub_.LeaveRoom(session_); }
RoomRequest LocalRoomClient::SetRoomOpen(bool open) { return hub_.SetRoomOpen(session_, open); }
RoomRequest LocalRoomClient::SetRoomVisible(bool visible) { return hub_.SetRoomVisible(session_, visible); }

RoomRequest LocalRoomClient::RaiseEvent(std::uint8_t code, const RoomProperty& content) {
    return hub_.RaiseEvent(session_, code, content);
}

RoomRequest LocalRoomClient::SetKeepAliveInBackground(double seconds) { return hub_.SetKeepAlive(session_, seconds); }
void LocalRoomClient::SetInBackground(bool inBackground) { hub_.SetInBackground(session_, inBackground); }

void LocalRoomClient::Receive(RoomMessage message) {
    inbox_.push_back(std::move(message));
    // One step per message: the scheduler runs equal delays in the order they were asked.
    scheduler_.After(0, [weak = std::weak_ptr<int>(alive_), this] {
        if (!weak.expired()) DeliverNext();
    });
}

void LocalRoomClient::DeliverNext() {
    if (inbox_.empty()) return;
    const RoomMessage message = std::move(inbox_.front());
    inbox_.pop_front();
    Apply(message);
    // A listener may add or remove listeners, or even destroy this client: walk a copy, skip
    // the ones removed meanwhile and stop once the client is gone.
    const std::vector<RoomListener*> listeners = listeners_;
    const std::weak_ptr<int> weak = alive_;
    for (RoomListener* listener : listeners) {
        if (weak.expired()) return;
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
        Notify(*listener, message);
    }
}

void LocalRoomClient::Apply(const RoomMessage& message) {
    using Kind = RoomMessage::Kind;
    switch (message.kind) {
        case Kind::ConnectedToMaster:
            connected_ = true;
            inLobby_ = false;
            break;
        case Kind::JoinedLobby: inLobby_ = true; break;
        case Kind::LeftLobby:
            inLobby_ = false;
            roomList_.clear();
            break;
        case Kind::RoomListUpdate: roomList_ = message.rooms; break;
        case Kind::CreatedRoom:
        case Kind::JoinedRoom:
            room_ = message.room;
            localActor_ = message.player.actorNumber;
            break;
        case Kind::PlayerEntered:
        case Kind::PlayerLeft:
        case Kind::MasterClientSwitched:
        case Kind::RoomUpdated:
            if (room_) room_ = message.room;
            break;
        case Kind::LeftRoom:
            room_.reset();
            localActor_ = 0;
            break;
        case Kind::Disconnected:
            connected_ = false;
            inLobby_ = false;
            roomList_.clear();
            room_.reset();
            localActor_ = 0;
            break;
        case Kind::JoinRandomFailed:
        case Kind::CreateRoomFailed:
        case Kind::JoinRoomFailed:
        case Kind::Event: break;
    }
}

void LocalRoomClient::Notify(RoomListener& listener, const RoomMessage& message) {
    using Kind = RoomMessage::Kind;
    switch (message.kind) {
        case Kind::ConnectedToMaster: listener.OnConnectedToMaster(); break;
        case Kind::JoinedLobby: listener.OnJoinedLobby(); break;
        case Kind::LeftLobby: listener.OnLeftLobby(); break;
        case Kind::RoomListUpdate: listener.OnRoomListUpdate(message.rooms); break;
        case Kind::JoinRandomFailed: listener.OnJoinRandomFailed(message.text); break;
        case Kind::CreatedRoom: listener.OnCreatedRoom(); break;
        case Kind::CreateRoomFailed: listener.OnCreateRoomFailed(message.text); break;
        case Kind::JoinedRoom: listener.OnJoinedRoom(); break;
        case Kind::JoinRoomFailed: listener.OnJoinRoomFailed(message.text); break;
        case Kind::PlayerEntered: listener.OnPlayerEnteredRoom(message.player); break;
        case Kind::PlayerLeft: listener.OnPlayerLeftRoom(message.player); break;
        case Kind::MasterClientSwitched: listener.OnMasterClientSwitched(message.player); break;
        case Kind::RoomUpdated: listener.OnRoomUpdated(); break;
        case Kind::LeftRoom: listener.OnLeftRoom(); break;
        case Kind::Disconnected: listener.OnDisconnected(message.cause); break;
        case Kind::Event: listener.OnEvent(message.code, message.content, message.player.actorNumber); break;
    }
}

}  // namespace tavorin
