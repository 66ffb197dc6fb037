/*
 * Answers questions about the current room from its last delivered snapshot, without asking the
 * service.
 */
#include "platform/RoomClient.h"

namespace tavorin {

// The pointer leads into `players`, so it is good only while that list stays unchanged; an unknown
// number gives null.
const RoomPlayer* RoomSnapshot::FindPlayer(int actorNumber) const {
    for (const RoomPlayer& player : players) {
        if (player.actorNumber == actorNumber) return &player;
    }
    return nullptr;
}

// Returns a copy, and an absent key looks the same as a value of nothing.
RoomProperty RoomSnapshot::Property(const std::string& key) const {
    const auto it = properties.find(key);
    return it == properties.end() ? RoomProperty{} : it->second;
}

const char* DisconnectCauseText(DisconnectCause cause) {
    switch (cause) {
        case DisconnectCause::ClientDisconnect: return "Disconnected by the client";
        case DisconnectCause::AuthenticationRefused: return "Authentication refused: invalid token for this player";
        case DisconnectCause::BackgroundTimeout: return "Dropped after the background keep-alive time";
        case DisconnectCause::ConnectionLost: return "The connection to the room service was lost";
    }
    return "Disconnected";
}

int RoomClient::MasterClientActorNumber() const {
    const RoomSnapshot* room = CurrentRoom();
    return room ? room->masterActorNumber : 0;
}

bool RoomClient::IsMasterClient() const {
    const RoomSnapshot* room = CurrentRoom();
    // Outside a room both numbers are 0 and would match, hence the null check.
    return room != nullptr && room->masterActorNumber == LocalActorNumber();
}

}  // namespace tavorin
