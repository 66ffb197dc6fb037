#pragma once
// One answer or notification of the room hub to one session, in the order the hub produced
// it. The adapter that owns the session delivers it to the game later, through a RoomMirror;
// a network session sends it as a frame of RoomCodec. Each kind uses only the fields named
// beside it; the others keep their defaults.

#include "platform/RoomClient.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavorin {

struct RoomMessage {
    enum class Kind {
        ConnectedToMaster,
        JoinedLobby,
        LeftLobby,
        RoomListUpdate,      // rooms
        JoinRandomFailed,    // text
        CreatedRoom,         // room; player = the session's own member
        CreateRoomFailed,    // text
        JoinedRoom,          // room; player = the session's own member
        JoinRoomFailed,      // text
        PlayerEntered,       // room after the change; player
        PlayerLeft,          // room after the change; player
        MasterClientSwitched,// room; player = the new master
        RoomUpdated,         // room
        LeftRoom,
        Disconnected,        // cause
        Event,               // code, content; player = the sender
        // The room the session asked to join (room.name) is held by another node of the
        // service, whose address is `text`: the session's adapter connects there and joins it
        // by name. Carries no state of its own: the mirror neither keeps nor reports it.
        RoomElsewhere,       // text, room (only its name)
    };

    Kind kind = Kind::ConnectedToMaster;
    std::string text;
    DisconnectCause cause = DisconnectCause::ClientDisconnect;
    RoomSnapshot room;
    RoomPlayer player;
    std::vector<RoomInfo> rooms;
    std::uint8_t code = 0;
    RoomProperty content;
};

// The event a request was answered with (RoomRequest::answer), as the sender's room client
// delivers it: an event from the service, whose actor number no member has.
inline RoomMessage AnswerMessage(const RoomRequest::Event& answer) {
    RoomMessage message;
    message.kind = RoomMessage::Kind::Event;
    message.code = answer.code;
    message.content = answer.content;
    message.player.actorNumber = 0;
    return message;
}

}  // namespace tavorin
