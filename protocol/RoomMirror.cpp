/*
 * Folds each hub message into the client's picture of connection, lobby and room, and only then
 * passes it to the listeners, so a callback that asks for the current room sees the state that
 * message left. Apply drives both steps: Update writes the state, while Notify is static and
 * touches nothing but the message and one listener. That split lets a callback destroy the mirror,
 * as long as Apply checks for it before reading a member again.
 */
#include "protocol/RoomMirror.h"

#include <algorithm>

namespace tavorin {

void RoomMirror::AddListener(RoomListener& listener) {
    if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end()) {
        listeners_.push_back(&listener);
    }
}

void RoomMirror::RemoveListener(RoomListener& listener) { std::erase(listeners_, &listener); }

void RoomMirror::Apply(const RoomMessage& message) {
    Update(message);
    // Walk a copy: listeners may change the list. Skip the ones removed meanwhile and stop
    // once the mirror itself is gone (nothing of it, nor a message its owner held, is read
    // after that).
    const std::vector<RoomListener*> listeners = listeners_;
    // The weak pointer expires when the mirror's destructor drops alive_, its one shared owner. As
    // a local it can still be asked after that.
    const std::weak_ptr<int> alive = alive_;
    for (RoomListener* listener : listeners) {
        if (alive.expired()) return;
        // This reads a member, so it must follow the expiry check. A listener added during
        // delivery is not in the copy and first hears the next message.
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
        Notify(*listener, message);
    }
}

void RoomMirror::Update(const RoomMessage& message) {
    using Kind = RoomMessage::Kind;
    switch (message.kind) {
        case Kind::ConnectedToMaster:
            connected_ = true;
            // A new connection starts outside the lobby until JoinedLobby arrives.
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
            // Only these two kinds carry the session's own member in `player`, so this is the one
            // place where the local actor number can be learnt.
            room_ = message.room;
            localActor_ = message.player.actorNumber;
            break;
        case Kind::PlayerEntered:
        case Kind::PlayerLeft:
        case Kind::MasterClientSwitched:
        case Kind::RoomUpdated:
            // Only news about the room the client is in; a late one after leaving changes nothing.
            if (room_) room_ = message.room;
            break;
        case Kind::LeftRoom:
            room_.reset();
            localActor_ = 0;
            break;
        // Everything learnt from the hub goes back to its initial value; the listeners stay
        // registered for a later connection.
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
        case Kind::Event:
        case Kind::RoomElsewhere: break;
    }
}

void RoomMirror::Notify(RoomListener& listener, const RoomMessage& message) {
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
        case Kind::RoomElsewhere: break;  // the adapter's business, never the game's
    }
}

}  // namespace tavorin
