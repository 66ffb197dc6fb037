// What the hub really sends, carried as frames: a mirror fed the decoded frames tells its
// listeners the same things, with the same state, as a mirror fed the messages themselves.
#include "protocol/RoomCodec.h"
#include "protocol/RoomMirror.h"
#include "services/LobbyDirectory.h"
#include "tests/support/TokenHub.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tavorin {
namespace {

using Kind = RoomMessage::Kind;

// The leading letter keeps the number 7 ("i7") and the text "7" ("s7") apart, so a codec that
// changed the type of a value would change the line.
std::string Describe(const RoomProperty& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) return "i" + std::to_string(*number);
    if (const auto* text = std::get_if<std::string>(&value)) return "s" + *text;
    return "-";
}

// The comma after each entry and the type letter make an empty text visible: the "note" property
// below appears as "note=s,", which differs from a key that is missing.
std::string Describe(const RoomProperties& properties) {
    std::string out;
    for (const auto& [key, value] : properties) out += key + "=" + Describe(value) + ",";
    return out;
}

// Actor 1 with nickname Ana and user ana reads "1:Ana/ana", so swapping the two names in a frame
// would be noticed.
std::string Describe(const RoomPlayer& p) { return std::to_string(p.actorNumber) + ":" + p.nickname + "/" + p.userId; }

// Everything the mirror holds, in one line.
std::string Describe(const RoomMirror& mirror) {
    std::string out = mirror.IsConnected() ? "connected" : "offline";
    out += mirror.InLobby() ? " lobby[" : " [";
    for (const RoomInfo& r : mirror.RoomList()) {
        out += r.name + " " + Describe(r.properties) + " " + std::to_string(r.playerCount) + "/" +
               std::to_string(r.maxPlayers) + (r.isOpen ? " open" : "") + (r.isVisible ? " visible" : "") + ";";
    }
    out += "]";
    // Without a room this part is left out altogether. Flags are written only when set, and
    // maxPlayers, the master and the lobby keys are included because no listener call passes them
    // on by itself.
    if (const RoomSnapshot* room = mirror.CurrentRoom()) {
        out += " room " + room->name + " " + Describe(room->properties) + " max " + std::to_string(room->maxPlayers) +
               (room->isOpen ? " open" : "") + (room->isVisible ? " visible" : "") + " master " +
               std::to_string(room->masterActorNumber) + " keys";
        for (const std::string& key : room->lobbyProperties) out += " " + key;
        for (const RoomPlayer& p : room->players) out += " " + Describe(p);
    }
    return out + " me " + std::to_string(mirror.LocalActorNumber());
}

class Transcript : public RoomListener {
public:
    explicit Transcript(RoomMirror& mirror) : mirror_(mirror) { mirror_.AddListener(*this); }
    std::vector<std::string> lines;

    void OnConnectedToMaster() override { Note("connected"); }
    void OnJoinedLobby() override { Note("joinedLobby"); }
    void OnLeftLobby() override { Note("leftLobby"); }
    void OnRoomListUpdate(const std::vector<RoomInfo>& rooms) override { Note("list " + std::to_string(rooms.size())); }
    void OnJoinRandomFailed(const std::string& m) override { Note("randomFailed " + m); }
    void OnCreatedRoom() override { Note("created"); }
    void OnCreateRoomFailed(const std::string& m) override { Note("createFailed " + m); }
    void OnJoinedRoom() override { Note("joined"); }
    void OnJoinRoomFailed(const std::string& m) override { Note("joinFailed " + m); }
    void OnPlayerEnteredRoom(const RoomPlayer& p) override { Note("entered " + Describe(p)); }
    void OnPlayerLeftRoom(const RoomPlayer& p) override { Note("left " + Describe(p)); }
    void OnMasterClientSwitched(const RoomPlayer& p) override { Note("master " + Describe(p)); }
    void OnRoomUpdated() override { Note("updated"); }
    void OnLeftRoom() override { Note("leftRoom"); }
    void OnDisconnected(DisconnectCause cause) override { Note(DisconnectCauseText(cause)); }
    void OnEvent(std::uint8_t code, const RoomProperty& content, int sender) override {
        Note("event " + std::to_string(code) + " " + Describe(content) + " from " + std::to_string(sender));
    }

private:
    // Each line joins the notification with the full state of the mirror at that moment. Two
    // mirrors that end up equal but change state at different times would still give different
    // transcripts.
    void Note(const std::string& what) { lines.push_back(what + " | " + Describe(mirror_)); }
    RoomMirror& mirror_;
};

TEST(RoomFrames, AMirrorFedFramesOfTheHubsMessagesSeesWhatADirectOneSees) {
    // Only the clock of this table is used; the two hubs are built below because each needs its
    // own lobby node.
    testing::TokenHub table;
    // The hub is one of two nodes of a lobby, so that it also sends players to the other one.
    InMemoryLobby lobby;
    const auto here = lobby.AddNode("a", "wss://a.example:7400");
    const auto there = lobby.AddNode("b", "wss://b.example:7400");
    const auto check = [](const std::string& player, const std::string& token) { return token == "t-" + player; };
    RoomHub hub(table.clock, check, *here);
    RoomHub other(table.clock, check, *there);
    // Cara's messages are thrown away. She is here only to own a room on the other node.
    const RoomHub::SessionId cara = other.OpenSession([](RoomMessage) {});
    ASSERT_TRUE(other.Connect(cara, {"cara", "cara", "t-cara"}, "1.4", ""));
    std::vector<RoomMessage> toAna;
    std::vector<RoomMessage> toBen;
    // The hub's messages are kept in arrival order, one list for each player, and replayed after
    // the session is over.
    const RoomHub::SessionId ana = hub.OpenSession([&](RoomMessage m) { toAna.push_back(std::move(m)); });
    const RoomHub::SessionId ben = hub.OpenSession([&](RoomMessage m) { toBen.push_back(std::move(m)); });

    ASSERT_TRUE(hub.Connect(ana, {"ana", "ana", "t-ana"}, "1.4", "Ana"));
    ASSERT_TRUE(hub.Connect(ben, {"ben", "ben", "t-ben"}, "1.4", ""));
    ASSERT_TRUE(hub.JoinLobby(ana));
    ASSERT_TRUE(hub.JoinLobby(ben));
    EXPECT_FALSE(hub.JoinRandomRoom(ana, {{"m", std::string("classic")}}));  // nothing to join yet
    RoomOptions elsewhere;
    // This "m" value differs from the one ana asked for above, so her search fails and ben's
    // search for "quick" can match only this room.
    elsewhere.customProperties = {{"m", std::string("quick")}};
    elsewhere.lobbyProperties = {"m"};
    ASSERT_TRUE(other.CreateRoom(cara, std::string("b1"), elsewhere));  // listed in this node's lobby
    // The two requests reach the other node's room in different ways, ben by a random match and
    // ana by name. Each gives one RoomElsewhere message, which makes up the two notices counted at
    // the end.
    ASSERT_TRUE(hub.JoinRandomRoom(ben, {{"m", std::string("quick")}}));
    ASSERT_TRUE(hub.JoinRoom(ana, "b1"));
    RoomOptions options;
    options.maxPlayers = 2;
    // Covers a text, an integer and an empty text, so that each form passes through the codec as a
    // room property.
    options.customProperties = {{"m", std::string("classic")}, {"fp", 50}, {"note", std::string("")}};
    options.lobbyProperties = {"m", "fp"};
    ASSERT_TRUE(hub.CreateRoom(ana, std::string("t1"), options));
    // The name is already taken, and the next room does not exist. Both failures are wanted, since
    // they bring the createFailed and joinFailed messages into the stream.
    EXPECT_FALSE(hub.CreateRoom(ben, std::string("t1"), options));
    EXPECT_FALSE(hub.JoinRoom(ben, "nowhere"));
    ASSERT_TRUE(hub.JoinRoom(ben, "t1"));
    ASSERT_TRUE(hub.SetRoomOpen(ana, false));
    ASSERT_TRUE(hub.RaiseEvent(ben, 7, std::string("3,1")));
    ASSERT_TRUE(hub.RaiseEvent(ana, 8, 42));
    // Ana created the room and leaves while ben is still inside, so his stream also gets the
    // departure and the change of master.
    ASSERT_TRUE(hub.LeaveRoom(ana));
    ASSERT_TRUE(hub.Disconnect(ben));

    std::set<Kind> kinds;
    std::size_t notices = 0;
    // Each player's stream gets a fresh pair of mirrors, because a mirror stands for the view of
    // one client.
    for (const std::vector<RoomMessage>* stream : {&toAna, &toBen}) {
        RoomMirror direct;
        RoomMirror framed;
        Transcript directLines(direct);
        Transcript framedLines(framed);
        std::size_t ignored = 0;
        for (const RoomMessage& message : *stream) {
            kinds.insert(message.kind);
            std::string frame;
            ASSERT_TRUE(EncodeRoomMessage(message, frame));
            RoomMessage decoded;
            const Outcome read = DecodeRoomMessage(frame, decoded);
            ASSERT_TRUE(read) << read.error;
            // One mirror takes the original message and the other the copy that went through a
            // frame, in step, so both have seen the same history at each line.
            direct.Apply(message);
            framed.Apply(decoded);
            if (message.kind == Kind::RoomElsewhere) {
                // The mirror tells no one of it: the adapter reads the address and the name.
                ++ignored;
                EXPECT_EQ(decoded.text, "wss://b.example:7400");
                EXPECT_EQ(decoded.room.name, "b1");
            }
        }
        EXPECT_EQ(framedLines.lines, directLines.lines);
        // Equal transcripts alone would also pass if both mirrors ignored a message. This ties the
        // number of lines to the stream: each message other than RoomElsewhere must cause exactly
        // one notification.
        EXPECT_EQ(directLines.lines.size() + ignored, stream->size());
        notices += ignored;
    }
    EXPECT_EQ(notices, 2u);
    // Counts the kinds over both streams together. The expected number holds as long as
    // RoomElsewhere is the last enumerator and the values run from 0 without gaps; a kind added
    // before it makes this fail until the session above produces it.
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(Kind::RoomElsewhere) + 1) << "the stream leaves out a kind";
}

}  // namespace
}  // namespace tavorin
