#pragma once
// The client's side of a room session: what the client knows about its connection, the
// lobby and the current room, kept from the stream of messages the hub sends it, and the
// listeners those messages are told to. Whatever carries the messages (a hub in the same
// process, a connection) hands each one to Apply, one at a time and in the hub's order;
// the state then reads as last delivered, and every listener sees the message with that
// state already in place.

#include "platform/RoomClient.h"
#include "protocol/RoomMessage.h"

#include <memory>
#include <optional>
#include <vector>

namespace tavorin {

class RoomMirror {
public:
    RoomMirror() = default;
    RoomMirror(const RoomMirror&) = delete;
    RoomMirror& operator=(const RoomMirror&) = delete;

    // A listener is added once, however often it is given. A listener removed while a message
    // is being delivered is not told it.
    void AddListener(RoomListener& listener);
    void RemoveListener(RoomListener& listener);

    // Updates the state, then tells every listener. A listener may add or remove listeners,
    // make requests, or destroy the mirror's owner: delivery stops once the mirror is gone.
    void Apply(const RoomMessage& message);

    bool IsConnected() const { return connected_; }
    bool InLobby() const { return inLobby_; }
    const std::vector<RoomInfo>& RoomList() const { return roomList_; }
    const RoomSnapshot* CurrentRoom() const { return room_ ? &*room_ : nullptr; }
    int LocalActorNumber() const { return localActor_; }

private:
    void Update(const RoomMessage& message);
    static void Notify(RoomListener& listener, const RoomMessage& message);

    std::vector<RoomListener*> listeners_;
    // Lets a delivery notice that a listener destroyed the mirror.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    bool connected_ = false;
    bool inLobby_ = false;
    std::vector<RoomInfo> roomList_;
    std::optional<RoomSnapshot> room_;
    int localActor_ = 0;
};

}  // namespace tavorin
