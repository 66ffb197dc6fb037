#pragma once
// What every room client that keeps its state in a RoomMirror has in common: the listeners
// and the state the game reads are the mirror's. The client itself only decides how the
// hub's messages reach the mirror (`mirror_.Apply`, one at a time, in the hub's order) and
// where its requests go.

#include "platform/RoomClient.h"
#include "protocol/RoomMirror.h"

#include <vector>

namespace tavorin {

class MirroredRoomClient : public RoomClient {
public:
    void AddListener(RoomListener& listener) override { mirror_.AddListener(listener); }
    void RemoveListener(RoomListener& listener) override { mirror_.RemoveListener(listener); }

    bool IsConnected() const override { return mirror_.IsConnected(); }
    bool InLobby() const override { return mirror_.InLobby(); }
    const std::vector<RoomInfo>& RoomList() const override { return mirror_.RoomList(); }
    const RoomSnapshot* CurrentRoom() const override { return mirror_.CurrentRoom(); }
    int LocalActorNumber() const override { return mirror_.LocalActorNumber(); }

protected:
    RoomMirror mirror_;
};

}  // namespace tavorin
