/*
 * Feeds hand-built RoomMessage values to a RoomMirror and compares what it then reports about
 * connection, lobby, room list, current room and local actor. Room, Message and List build the
 * input, and State flattens the mirror's answers into one string, so a whole state is compared at
 * once. Witness is a listener that stores that string with each notification, which ties what a
 * listener is told to what it can read at that moment. The tests cover the state after each
 * message, the state seen during delivery, and listeners or the mirror itself going away in the
 * middle of one.
 */
#include "protocol/RoomMirror.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

using Kind = RoomMessage::Kind;

RoomSnapshot Room(std::string name, std::vector<RoomPlayer> players, int master) {
    RoomSnapshot room;
    room.name = std::move(name);
    room.maxPlayers = 4;
    room.players = std::move(players);
    room.masterActorNumber = master;
    return room;
}

// The empty defaults suit messages that say everything by their kind, such as LeftRoom or
// Disconnected.
RoomMessage Message(Kind kind, RoomSnapshot room = {}, RoomPlayer player = {}) {
    RoomMessage message;
    message.kind = kind;
    message.room = std::move(room);
    message.player = std::move(player);
    return message;
}

RoomMessage List(std::vector<RoomInfo> rooms) {
    RoomMessage message = Message(Kind::RoomListUpdate);
    message.rooms = std::move(rooms);
    return message;
}

// The mirror's state in one line: c(onnected) l(obby) rooms=N room=NAME/COUNT actor=N.
std::string State(const RoomMirror& mirror) {
    std::string line = std::string(mirror.IsConnected() ? "c" : "-") + (mirror.InLobby() ? "l" : "-");
    line += " rooms=" + std::to_string(mirror.RoomList().size());
    const RoomSnapshot* room = mirror.CurrentRoom();
    // CurrentRoom() gives null outside a room, which prints as "none"; room t1 with two players
    // prints as "t1/2".
    line += " room=" + (room ? room->name + "/" + std::to_string(room->PlayerCount()) : std::string("none"));
    return line + " actor=" + std::to_string(mirror.LocalActorNumber());
}

// Notes each notification with the mirror's state as the listener reads it.
class Witness : public RoomListener {
public:
    explicit Witness(const RoomMirror& mirror, std::string name = "") : mirror_(mirror), name_(std::move(name)) {}
    std::vector<std::string> seen;
    // Runs inside the notification when set; while it is empty the witness only records.
    std::function<void()> react;

    void OnConnectedToMaster() override { Note("connected"); }
    void OnJoinedLobby() override { Note("lobby"); }
    void OnLeftLobby() override { Note("leftLobby"); }
    void OnRoomListUpdate(const std::vector<RoomInfo>& rooms) override { Note("list " + std::to_string(rooms.size())); }
    void OnJoinedRoom() override { Note("joined"); }
    void OnPlayerEnteredRoom(const RoomPlayer& p) override { Note("entered " + p.nickname); }
    void OnPlayerLeftRoom(const RoomPlayer& p) override { Note("left " + p.nickname); }
    void OnLeftRoom() override { Note("leftRoom"); }
    void OnDisconnected(DisconnectCause) override { Note("disconnected"); }

private:
    void Note(const std::string& what) {
        // The state is read and stored before react runs, because react may destroy the mirror and
        // mirror_ must not be read after that.
        seen.push_back(name_ + what + " | " + State(mirror_));
        if (react) react();
    }
    const RoomMirror& mirror_;
    std::string name_;
};

// One stream, message by message: what the mirror holds after each one. Late news about a
// room already left changes nothing, and a disconnect from inside a room clears everything.
TEST(RoomMirror, AMessageStreamBuildsTheStateStepByStep) {
    const RoomPlayer ana{1, "Ana", "A"};
    const RoomPlayer ben{2, "Ben", "B"};
    // Listed twice in one message below, where the mirror reports rooms=2: entries with the same
    // name are not merged.
    const RoomInfo listed{"t1", {}, 1, 4, true, true};
    struct Step {
        RoomMessage message;
        std::string state;
    };
    // The local actor number is set on joining or creating and not by other players: Ana joins t1
    // as actor 1, Ben's entry raises the count to t1/2 and leaves actor=1, and LeftRoom takes it
    // back to 0.
    const std::vector<Step> steps = {
        {Message(Kind::ConnectedToMaster), "c- rooms=0 room=none actor=0"},
        {Message(Kind::JoinedLobby), "cl rooms=0 room=none actor=0"},
        {List({listed, listed}), "cl rooms=2 room=none actor=0"},
        {Message(Kind::LeftLobby), "c- rooms=0 room=none actor=0"},
        {Message(Kind::PlayerEntered, Room("stray", {ana, ben}, 1), ben), "c- rooms=0 room=none actor=0"},
        {Message(Kind::JoinedRoom, Room("t1", {ana}, 1), ana), "c- rooms=0 room=t1/1 actor=1"},
        {Message(Kind::PlayerEntered, Room("t1", {ana, ben}, 1), ben), "c- rooms=0 room=t1/2 actor=1"},
        {Message(Kind::JoinRoomFailed), "c- rooms=0 room=t1/2 actor=1"},
        {Message(Kind::LeftRoom), "c- rooms=0 room=none actor=0"},
        {Message(Kind::PlayerLeft, Room("t1", {ana}, 1), ben), "c- rooms=0 room=none actor=0"},
        {Message(Kind::ConnectedToMaster), "c- rooms=0 room=none actor=0"},
        {Message(Kind::JoinedLobby), "cl rooms=0 room=none actor=0"},
        {List({listed}), "cl rooms=1 room=none actor=0"},
        {Message(Kind::CreatedRoom, Room("t2", {ben}, 2), ben), "cl rooms=1 room=t2/1 actor=2"},
        {Message(Kind::Disconnected), "-- rooms=0 room=none actor=0"},
    };
    // One mirror runs through all steps, so each expected state builds on the messages before it
    // and reordering steps changes the later ones.
    RoomMirror mirror;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        mirror.Apply(steps[i].message);
        EXPECT_EQ(State(mirror), steps[i].state) << "after step " << i;
    }
}

// The mirror updates itself first and notifies afterwards: at "joined" the room already reads
// t1/1, and at "disconnected" it is already gone. Disconnecting inside a room brings that one
// notification, without a leftRoom before it.
TEST(RoomMirror, ListenersReadTheStateOfTheMessageTheyAreToldAbout) {
    RoomMirror mirror;
    Witness first(mirror, "1:");
    Witness second(mirror, "2:");
    mirror.AddListener(first);
    mirror.AddListener(second);
    mirror.AddListener(first);  // once only
    mirror.Apply(Message(Kind::JoinedRoom, Room("t1", {{1, "Ana", "A"}}, 1), {1, "Ana", "A"}));
    mirror.Apply(Message(Kind::Disconnected));
    EXPECT_EQ(first.seen, (std::vector<std::string>{"1:joined | -- rooms=0 room=t1/1 actor=1",
                                                    "1:disconnected | -- rooms=0 room=none actor=0"}));
    EXPECT_EQ(second.seen, (std::vector<std::string>{"2:joined | -- rooms=0 room=t1/1 actor=1",
                                                     "2:disconnected | -- rooms=0 room=none actor=0"}));
}

TEST(RoomMirror, ListenersRemovedOrAddedDuringADeliveryAndTheMirrorGoingAway) {
    // Held by pointer so that a listener can destroy the mirror during a delivery.
    auto mirror = std::make_unique<RoomMirror>();
    Witness remover(*mirror, "r:");
    Witness removed(*mirror, "x:");
    Witness late(*mirror, "l:");
    mirror->AddListener(remover);
    mirror->AddListener(removed);
    // Both changes happen while ConnectedToMaster is being delivered. The removed witness stands
    // behind this one and must not be reached any more, and the late one must not hear the current
    // message.
    remover.react = [&] {
        mirror->RemoveListener(removed);
        mirror->AddListener(late);  // hears from the next message on
    };
    mirror->Apply(Message(Kind::ConnectedToMaster));
    EXPECT_EQ(remover.seen.size(), 1u);
    EXPECT_TRUE(removed.seen.empty());
    EXPECT_TRUE(late.seen.empty());

    // Cleared so that the second delivery changes nothing but the mirror's own lifetime.
    remover.react = nullptr;
    late.react = [&] { mirror.reset(); };  // the owner goes while the mirror is delivering
    // Added behind late, so it is still waiting for its turn when late destroys the mirror.
    Witness after(*mirror, "a:");
    mirror->AddListener(after);
    const RoomMessage lobby = Message(Kind::JoinedLobby);
    mirror->Apply(lobby);
    // From here the witnesses' references to the mirror dangle, so only their stored strings are
    // read.
    EXPECT_EQ(mirror, nullptr);
    EXPECT_EQ(remover.seen.size(), 2u);
    EXPECT_EQ(late.seen, (std::vector<std::string>{"l:lobby | cl rooms=0 room=none actor=0"}));
    EXPECT_TRUE(after.seen.empty()) << "told after the mirror was gone";
}

}  // namespace
}  // namespace tavorin
