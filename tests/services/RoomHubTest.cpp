/*
 * Tests RoomHub from the client's side: each request is checked by its returned answer and by the
 * messages that land in the inboxes of the sessions concerned. World adds Probe sessions to the
 * hub, clock and issued tokens it gets from TokenHub, and its helpers bring a player to a given
 * stage (opened, online, in the lobby, hosting or visiting a room). Messages are read straight
 * after the call that causes them, and time moves only when a test advances the clock.
 * Table-driven tests build a fresh World per case so that no room or session carries over. A
 * Journal at the end watches the hub through its observer interface.
 */
#include "services/RoomHub.h"
#include "tests/support/TokenHub.h"

#include "platform/sim/ManualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace tavorin {
namespace {

using Kind = RoomMessage::Kind;

// One hub session whose outbox keeps every message.
struct Probe {
    RoomHub::SessionId id = 0;
    std::vector<RoomMessage> inbox;

    // A moved-from vector has no guaranteed contents, so clear() is what makes the inbox surely
    // empty for the next check.
    std::vector<RoomMessage> Take() {
        std::vector<RoomMessage> out = std::move(inbox);
        inbox.clear();
        return out;
    }
    // Drains the inbox like Take, so the messages' other fields can't be checked afterwards.
    std::vector<Kind> TakeKinds() {
        std::vector<Kind> kinds;
        for (const RoomMessage& message : Take()) kinds.push_back(message.kind);
        return kinds;
    }
    // Finds the newest message of a kind without draining the inbox, or returns null if there is
    // none. The pointer leads into the vector: the next message may move the storage, and Take or
    // clear() ends it, so use it before calling the hub again.
    const RoomMessage* Last(Kind kind) const {
        for (auto it = inbox.rbegin(); it != inbox.rend(); ++it) {
            if (it->kind == kind) return &*it;
        }
        return nullptr;
    }
};

// The hub with its known tokens, and the probes that talk to it.
struct World : testing::TokenHub {
    std::deque<Probe> probes;  // stable addresses for the outbox callbacks

    // The callback keeps a reference to the probe, which works because adding at the end of a
    // deque doesn't move the existing elements.
    Probe& Open() {
        probes.emplace_back();
        Probe& probe = probes.back();
        probe.id = hub.OpenSession([&probe](RoomMessage message) { probe.inbox.push_back(std::move(message)); });
        return probe;
    }
    // Connected to master, inbox emptied.
    Probe& Online(const std::string& player, const std::string& version = "1.4") {
        Probe& probe = Open();
        // The player name serves as user id, username and nickname alike. The helpers use EXPECT
        // instead of ASSERT because a fatal assertion can't be used in a function that returns a
        // value.
        EXPECT_TRUE(hub.Connect(probe.id, {player, player, issued[player]}, version, player)) << player;
        probe.inbox.clear();
        return probe;
    }
    Probe& InLobby(const std::string& player, const std::string& version = "1.4") {
        Probe& probe = Online(player, version);
        EXPECT_TRUE(hub.JoinLobby(probe.id));
        probe.inbox.clear();
        return probe;
    }
    // Creates a room and empties the creator's inbox.
    Probe& Host(const std::string& player, const std::string& name, const RoomOptions& options,
                const std::string& version = "1.4") {
        // The host passes through the lobby first, so creating the room also takes the player out
        // of it. Only the host's own inbox is emptied; lobby watchers keep the list updates that
        // the creation caused.
        Probe& probe = InLobby(player, version);
        EXPECT_TRUE(hub.CreateRoom(probe.id, name, options)) << name;
        probe.inbox.clear();
        return probe;
    }
    // Connects with the default version "1.4", so the room must have been created under that
    // version. The members already inside keep the message about this arrival until the test
    // clears it.
    Probe& Guest(const std::string& player, const std::string& room) {
        Probe& probe = Online(player);
        EXPECT_TRUE(hub.JoinRoom(probe.id, room)) << player;
        probe.inbox.clear();
        return probe;
    }
};

// Gives a room properties of both sorts: "m" is set and shown in the lobby, while "bt" and "fp"
// are set but not shown. "v" is named for the lobby but has no value, which the matching and room
// list tests rely on.
RoomOptions PublicTable(const std::string& m, int maxPlayers) {
    RoomOptions options;
    options.maxPlayers = maxPlayers;
    options.customProperties = {{"m", m}, {"bt", std::string("4,1;2.1,2.2")}, {"fp", 1}};
    options.lobbyProperties = {"m", "v"};
    return options;
}

// Keeps the order of the snapshot's player list, so comparing the result checks the order as well
// as the members.
std::vector<int> Actors(const RoomSnapshot& room) {
    std::vector<int> actors;
    for (const RoomPlayer& player : room.players) actors.push_back(player.actorNumber);
    return actors;
}

TEST(RoomHub, ConnectNeedsATokenIssuedForThatPlayer) {
    struct Case {
        const char* what;
        RoomAuthentication auth;
        bool accepted;
    };
    // The token is checked against the username. "t-ben" is a token in use, but not for "ana", so
    // it fails; a user id may be empty, but if given it must match the username, which is why
    // "ben" beside "ana" is refused despite ana's correct token.
    const Case cases[] = {
        {"own token", {"ana", "ana", "t-ana"}, true},
        {"user id left empty", {"", "ana", "t-ana"}, true},
        {"wrong token", {"ana", "ana", "t-wrong"}, false},
        {"another player's token", {"ana", "ana", "t-ben"}, false},
        {"empty token", {"ana", "ana", ""}, false},
        {"unknown player", {"zed", "zed", "t-ana"}, false},
        {"user id of another player", {"ben", "ana", "t-ana"}, false},
        {"no username", {"ana", "", "t-ana"}, false},
    };
    for (const Case& c : cases) {
        World world;
        Probe& probe = world.Open();
        const RoomRequest answer = world.hub.Connect(probe.id, c.auth, "1.4", "ana");
        EXPECT_EQ(answer.accepted, c.accepted) << c.what;
        const std::vector<RoomMessage> messages = probe.Take();
        // Accepted or refused, a connect leads to exactly one message. The assertion also guards
        // the reads of messages[0] below.
        ASSERT_EQ(messages.size(), 1u) << c.what;
        if (c.accepted) {
            EXPECT_EQ(messages[0].kind, Kind::ConnectedToMaster) << c.what;
            continue;
        }
        EXPECT_EQ(messages[0].kind, Kind::Disconnected) << c.what;
        EXPECT_EQ(messages[0].cause, DisconnectCause::AuthenticationRefused) << c.what;
        EXPECT_FALSE(answer.refusal.empty()) << c.what;
        // Nothing else works for a refused session.
        EXPECT_FALSE(world.hub.JoinLobby(probe.id)) << c.what;
        EXPECT_FALSE(world.hub.CreateRoom(probe.id, "r", {})) << c.what;
        EXPECT_FALSE(world.hub.JoinRandomRoom(probe.id, {})) << c.what;
        EXPECT_FALSE(world.hub.RaiseEvent(probe.id, 50, std::string("1;0"))) << c.what;
        EXPECT_TRUE(world.hub.RoomNames("1.4").empty()) << c.what;
    }
}

TEST(RoomHub, OnlyTheSameGameVersionMeets) {
    World world;
    world.Host("ana", "table", PublicTable("ClassicTwoPlayer50", 2), "1.4");
    Probe& old = world.Online("ben", "1.3");
    ASSERT_TRUE(world.hub.JoinLobby(old.id));
    const std::vector<RoomMessage> lobby = old.Take();
    // Joining the lobby brings two messages, with the room list second. The list is sent even when
    // it is empty, as it is here because the only room belongs to version "1.4".
    ASSERT_EQ(lobby.size(), 2u);
    EXPECT_EQ(lobby[1].kind, Kind::RoomListUpdate);
    EXPECT_TRUE(lobby[1].rooms.empty());
    EXPECT_FALSE(world.hub.JoinRandomRoom(old.id, {{"m", std::string("ClassicTwoPlayer50")}}));
    EXPECT_FALSE(world.hub.JoinRoom(old.id, "table"));
    // Each refused join also reaches the client as a failure message of its own kind, in the order
    // of the calls.
    EXPECT_EQ(old.TakeKinds(), (std::vector<Kind>{Kind::JoinRandomFailed, Kind::JoinRoomFailed}));
    // The name is free in the other version's world.
    EXPECT_TRUE(world.hub.CreateRoom(old.id, "table", PublicTable("ClassicTwoPlayer50", 2)));

    Probe& same = world.InLobby("cara", "1.4");
    EXPECT_TRUE(world.hub.JoinRandomRoom(same.id, {{"m", std::string("ClassicTwoPlayer50")}}));
    const RoomMessage* joined = same.Last(Kind::JoinedRoom);
    ASSERT_NE(joined, nullptr);
    // By now both versions hold a room called "table" with the same "m". Actor 1 being ana shows
    // that cara was matched within her own version and not with ben's room.
    EXPECT_EQ(Actors(joined->room), (std::vector<int>{1, 2}));
    EXPECT_EQ(joined->room.players[0].nickname, "ana");
}

TEST(RoomHub, RandomJoinMatchesEachExpectedLobbyPropertyExactly) {
    struct Case {
        const char* what;
        RoomProperties expected;
        bool joins;
    };
    // Values are compared whole and with their type, so "ClassicFourPlayer5" does not match
    // "ClassicFourPlayer50", and the integer 50 does not match text. {"fp", 1} equals the room's
    // own value but fails because "fp" is not a lobby property. In the last case "m" matches but
    // "v" has no value in the room, and one miss is enough to refuse.
    const Case cases[] = {
        {"same table", {{"m", std::string("ClassicFourPlayer50")}}, true},
        {"no filter", {}, true},
        {"other fee", {{"m", std::string("ClassicFourPlayer100")}}, false},
        {"other mode", {{"m", std::string("QuickFourPlayer50")}}, false},
        {"other table type", {{"m", std::string("ClassicTwoPlayer50")}}, false},
        {"prefix only", {{"m", std::string("ClassicFourPlayer5")}}, false},
        {"integer instead of text", {{"m", 50}}, false},
        {"property not lobby-visible", {{"fp", 1}}, false},
        {"one of two keys differs", {{"m", std::string("ClassicFourPlayer50")}, {"v", 1}}, false},
    };
    for (const Case& c : cases) {
        World world;
        world.Host("ana", "table", PublicTable("ClassicFourPlayer50", 4));
        Probe& ben = world.InLobby("ben");
        const RoomRequest answer = world.hub.JoinRandomRoom(ben.id, c.expected);
        EXPECT_EQ(answer.accepted, c.joins) << c.what;
        const std::vector<Kind> kinds = ben.TakeKinds();
        if (c.joins) {
            // A successful join leaves the lobby before entering the room.
            EXPECT_EQ(kinds, (std::vector<Kind>{Kind::LeftLobby, Kind::JoinedRoom})) << c.what;
        } else {
            // The failure is the only message: without a LeftLobby, the player is still in the
            // lobby and can try again.
            EXPECT_EQ(kinds, (std::vector<Kind>{Kind::JoinRandomFailed})) << c.what;
            EXPECT_EQ(answer.refusal, "No match found") << c.what;
        }
    }
}

TEST(RoomHub, RandomJoinSkipsClosedInvisibleAndFullRoomsAndFillsTheOldestFirst) {
    struct Case {
        const char* what;
        bool open;
        bool visible;
        int maxPlayers;
        bool joins;
    };
    // The host takes a seat, so a limit of 1 is full from the start and a limit of 2 leaves one
    // free. A limit of 0 means no limit, not no seats.
    const Case cases[] = {
        {"open, visible, free seat", true, true, 2, true},
        {"no limit", true, true, 0, true},
        {"closed", false, true, 2, false},
        {"invisible", true, false, 2, false},
        {"full", true, true, 1, false},
    };
    const RoomProperties filter{{"m", std::string("QuickTwoPlayer10")}};
    for (const Case& c : cases) {
        World world;
        Probe& ana = world.Host("ana", "table", PublicTable("QuickTwoPlayer10", c.maxPlayers));
        // The flags are changed after creation, which checks that matching uses the room's current
        // state and not the options it was created with.
        world.hub.SetRoomOpen(ana.id, c.open);
        world.hub.SetRoomVisible(ana.id, c.visible);
        // ben is connected but has not joined the lobby; a random join doesn't need it.
        Probe& ben = world.Online("ben");
        EXPECT_EQ(world.hub.JoinRandomRoom(ben.id, filter).accepted, c.joins) << c.what;
    }

    World world;
    world.Host("ana", "older", PublicTable("QuickTwoPlayer10", 2));
    world.Host("ben", "newer", PublicTable("QuickTwoPlayer10", 2));
    Probe& cara = world.Online("cara");
    ASSERT_TRUE(world.hub.JoinRandomRoom(cara.id, filter));
    // Both rooms match and have a free seat, so only their age decides.
    EXPECT_EQ(cara.Last(Kind::JoinedRoom)->room.name, "older");
    // "older" is now full; the next seeker lands in "newer", the one after finds nothing.
    Probe& dan = world.Online("dan");
    ASSERT_TRUE(world.hub.JoinRandomRoom(dan.id, filter));
    EXPECT_EQ(dan.Last(Kind::JoinedRoom)->room.name, "newer");
    Probe& eve = world.Online("eve");
    EXPECT_FALSE(world.hub.JoinRandomRoom(eve.id, filter));
}

TEST(RoomHub, CreateByNameAnswersCreatedThenJoinedAndRefusesATakenName) {
    World world;
    Probe& ana = world.InLobby("ana");
    RoomOptions privateRoom;
    privateRoom.maxPlayers = 4;
    privateRoom.customProperties = {{"pc", std::string("100")}};
    privateRoom.lobbyProperties = {"pc"};
    ASSERT_TRUE(world.hub.CreateRoom(ana.id, "04512345", privateRoom));
    const std::vector<RoomMessage> messages = ana.Take();
    // The creator gets all three messages in this order: out of the lobby, room created, room
    // joined. The joined message carries the snapshot, in which the creator is actor 1 and master.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].kind, Kind::LeftLobby);
    EXPECT_EQ(messages[1].kind, Kind::CreatedRoom);
    EXPECT_EQ(messages[2].kind, Kind::JoinedRoom);
    EXPECT_EQ(messages[2].room.name, "04512345");
    EXPECT_EQ(messages[2].player.actorNumber, 1);
    EXPECT_EQ(messages[2].room.masterActorNumber, 1);
    EXPECT_EQ(messages[2].room.Property("pc"), RoomProperty(std::string("100")));

    Probe& ben = world.Online("ben");
    // ben is refused although he asks with the same options as the existing room: creating under a
    // taken name does not turn into joining.
    const RoomRequest taken = world.hub.CreateRoom(ben.id, "04512345", privateRoom);
    EXPECT_FALSE(taken);
    EXPECT_EQ(taken.refusal, "A game with the specified id already exist.");
    const std::vector<RoomMessage> failed = ben.Take();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].kind, Kind::CreateRoomFailed);
    EXPECT_EQ(failed[0].text, "A game with the specified id already exist.");

    // Without a name the hub picks one that is free, even when a player took the obvious one.
    ASSERT_TRUE(world.hub.CreateRoom(ben.id, "room-1", {}));
    Probe& cara = world.Online("cara");
    Probe& dan = world.Online("dan");
    // std::nullopt asks the hub to choose the name, whereas an empty string counts as a bad name
    // and is refused.
    ASSERT_TRUE(world.hub.CreateRoom(cara.id, std::nullopt, {}));
    ASSERT_TRUE(world.hub.CreateRoom(dan.id, std::nullopt, {}));
    // The names are copied out as strings, so they stay valid whatever reaches the inboxes later.
    const std::string first = cara.Last(Kind::JoinedRoom)->room.name;
    const std::string second = dan.Last(Kind::JoinedRoom)->room.name;
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first, "room-1");
    EXPECT_NE(first, second);
    // Four rooms remain: "04512345", "room-1" and the two that the hub named.
    EXPECT_EQ(world.hub.RoomNames("1.4").size(), 4u);
}

TEST(RoomHub, CreateRefusesBadInputWithAClearMessage) {
    struct Case {
        const char* what;
        // Tells "no name given" (std::nullopt) from "a name that is empty"; only the second is an
        // error.
        std::optional<std::string> name;
        RoomOptions options;
        const char* message;
    };
    // The limits just outside the accepted range of 0 to 16: 17 above it and -1 below it.
    RoomOptions tooMany;
    tooMany.maxPlayers = 17;
    RoomOptions negative;
    negative.maxPlayers = -1;
    RoomOptions emptyKey;
    emptyKey.customProperties = {{"", 1}};
    RoomOptions emptyLobbyKey;
    // Lobby keys are checked as well as custom ones: "m" comes first and is fine, but the empty
    // key after it refuses the whole request.
    emptyLobbyKey.lobbyProperties = {"m", ""};
    const Case cases[] = {
        {"empty name", std::string(), {}, "Room name is empty"},
        {"17 players", std::nullopt, tooMany, "Max players must be 0 (no limit) or 1 to 16"},
        {"negative players", std::nullopt, negative, "Max players must be 0 (no limit) or 1 to 16"},
        {"empty property key", std::nullopt, emptyKey, "Property keys must not be empty"},
        {"empty lobby key", std::nullopt, emptyLobbyKey, "Property keys must not be empty"},
    };
    for (const Case& c : cases) {
        World world;
        Probe& ana = world.Online("ana");
        const RoomRequest answer = world.hub.CreateRoom(ana.id, c.name, c.options);
        EXPECT_FALSE(answer) << c.what;
        EXPECT_EQ(answer.refusal, c.message) << c.what;
        ASSERT_EQ(ana.inbox.size(), 1u) << c.what;
        EXPECT_EQ(ana.inbox[0].kind, Kind::CreateRoomFailed) << c.what;
        // A refused creation leaves no room behind.
        EXPECT_TRUE(world.hub.RoomNames("1.4").empty()) << c.what;
    }

    World world;
    Probe& ana = world.Host("ana", "mine", {});
    // Here the options are fine and the state of the session is the reason: ana is already in a
    // room, and the ghost session was opened but never connected.
    EXPECT_EQ(world.hub.CreateRoom(ana.id, "second", {}).refusal, "Already in a room");
    Probe& ghost = world.Open();
    EXPECT_EQ(world.hub.CreateRoom(ghost.id, "x", {}).refusal, "Not connected to the room service");
    EXPECT_EQ(world.hub.RoomNames("1.4"), (std::vector<std::string>{"mine"}));
}

TEST(RoomHub, NoLimitRoomTakesMoreThanSixteenPlayers) {
    World world;
    world.Host("ana", "hall", {});
    for (int i = 0; i < 20; ++i) {
        const std::string player = "p" + std::to_string(i);
        // Guest connects with the token found in `issued`, so these extra players need an entry
        // before they are used.
        world.issued[player] = "t-" + player;
        world.Guest(player, "hall");
    }
    // Guest has just emptied this inbox. The nickname change is there to bring a new message with
    // the full room, from which the members can be counted.
    Probe& last = world.probes.back();
    world.hub.SetNickname(last.id, "renamed");
    const RoomMessage* updated = last.Last(Kind::RoomUpdated);
    ASSERT_NE(updated, nullptr);
    // The host and 20 guests make 21. Nobody has left, so the last actor number is 21 too.
    EXPECT_EQ(updated->room.PlayerCount(), 21);
    EXPECT_EQ(updated->room.players.back().actorNumber, 21);
}

TEST(RoomHub, JoinByNameRefusesUnknownClosedAndFullRoomsButNotInvisibleOnes) {
    struct Case {
        const char* what;
        const char* name;
        bool open;
        bool visible;
        int maxPlayers;
        const char* refusal;  // null: joins
    };
    // The host's room is always "12345678", so only the name asked for makes a room unknown.
    // Invisible rooms stay out of lists and random joins, but whoever knows the name gets in. A
    // limit of 1 is used up by the host.
    const Case cases[] = {
        {"open room", "12345678", true, true, 4, nullptr},
        {"invisible room", "12345678", true, false, 4, nullptr},
        {"unknown room", "87654321", true, true, 4, "Game does not exist"},
        {"empty name", "", true, true, 4, "Room name is empty"},
        {"closed room", "12345678", false, true, 4, "Game closed"},
        {"full room", "12345678", true, true, 1, "Game full"},
    };
    for (const Case& c : cases) {
        World world;
        RoomOptions options;
        options.maxPlayers = c.maxPlayers;
        // Unlike in the random join test, the flags are set in the creation options here, so this
        // covers a room that is closed or invisible from the start.
        options.isOpen = c.open;
        options.isVisible = c.visible;
        world.Host("ana", "12345678", options);
        Probe& ben = world.InLobby("ben");
        const RoomRequest answer = world.hub.JoinRoom(ben.id, c.name);
        const std::vector<RoomMessage> messages = ben.Take();
        if (!c.refusal) {
            EXPECT_TRUE(answer) << c.what;
            ASSERT_FALSE(messages.empty()) << c.what;
            // ben starts in the lobby, so JoinedRoom is not his only message on success; it is
            // checked as the last one.
            EXPECT_EQ(messages.back().kind, Kind::JoinedRoom) << c.what;
            EXPECT_EQ(messages.back().player.actorNumber, 2) << c.what;
            continue;
        }
        EXPECT_FALSE(answer) << c.what;
        EXPECT_EQ(answer.refusal, c.refusal) << c.what;
        // A refused join brings only the failure message, so ben has not left the lobby.
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_EQ(messages[0].kind, Kind::JoinRoomFailed) << c.what;
        EXPECT_EQ(messages[0].text, c.refusal) << c.what;
    }
}

TEST(RoomHub, MasterPassesToTheLowestActorAndEveryoneRemainingIsTold) {
    World world;
    Probe& ana = world.Host("ana", "table", PublicTable("ClassicFourPlayer50", 4));
    Probe& ben = world.Guest("ben", "table");
    Probe& cara = world.Guest("cara", "table");
    Probe& dan = world.Guest("dan", "table");
    // dan is missing here because Guest emptied his inbox and nobody has joined since. The others
    // still hold the messages about those who came after them.
    for (Probe* probe : {&ana, &ben, &cara}) probe->inbox.clear();

    // A member who is not master leaves: no hand-over.
    ASSERT_TRUE(world.hub.LeaveRoom(ben.id));
    for (Probe* probe : {&ana, &cara, &dan}) {
        const std::vector<RoomMessage> messages = probe->Take();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].kind, Kind::PlayerLeft);
        EXPECT_EQ(messages[0].player.actorNumber, 2);
        EXPECT_EQ(messages[0].player.nickname, "ben");
        // The snapshot shows the room after the departure, with ana still master. One message per
        // member also shows that no hand-over was announced.
        EXPECT_EQ(messages[0].room.masterActorNumber, 1);
    }
    // Leaving a room puts the session back on the master, from where it can join or create again
    // without a new connect.
    EXPECT_EQ(ben.TakeKinds(), (std::vector<Kind>{Kind::LeftRoom, Kind::ConnectedToMaster}));

    // The master leaves: actor 3 (not 2, who is gone) takes over; both remaining are told.
    ASSERT_TRUE(world.hub.LeaveRoom(ana.id));
    for (Probe* probe : {&cara, &dan}) {
        const std::vector<RoomMessage> messages = probe->Take();
        // The departure is told before the hand-over, so a client sees actor 1 go before actor 3
        // takes over. The second snapshot already holds the new master and only actors 3 and 4.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].kind, Kind::PlayerLeft);
        EXPECT_EQ(messages[0].player.actorNumber, 1);
        EXPECT_EQ(messages[1].kind, Kind::MasterClientSwitched);
        EXPECT_EQ(messages[1].player.actorNumber, 3);
        EXPECT_EQ(messages[1].player.nickname, "cara");
        EXPECT_EQ(messages[1].room.masterActorNumber, 3);
        EXPECT_EQ(Actors(messages[1].room), (std::vector<int>{3, 4}));
    }

    // Numbers are never reused within the room.
    Probe& eve = world.Guest("eve", "table");
    (void)eve;
    const RoomMessage* entered = dan.Last(Kind::PlayerEntered);
    ASSERT_NE(entered, nullptr);
    // Only two members are left, yet eve gets 5: numbers 1 and 2 stay used up after their owners
    // leave.
    EXPECT_EQ(entered->player.actorNumber, 5);
    EXPECT_EQ(Actors(entered->room), (std::vector<int>{3, 4, 5}));

    ASSERT_TRUE(world.hub.LeaveRoom(cara.id));
    const RoomMessage* switched = dan.Last(Kind::MasterClientSwitched);
    ASSERT_NE(switched, nullptr);
    // Of the remaining actors 4 and 5 the lower one takes over, which is dan himself.
    EXPECT_EQ(switched->player.actorNumber, 4);
}

TEST(RoomHub, EventsReachEveryOtherMemberInOrderWithTheSenderNumber) {
    World world;
    Probe& ana = world.Host("ana", "table", PublicTable("ClassicFourPlayer50", 4));
    Probe& ben = world.Guest("ben", "table");
    Probe& cara = world.Guest("cara", "table");
    Probe& outsider = world.InLobby("dan");
    // cara joined last and Guest emptied her inbox, so only the two earlier members have arrivals
    // to discard.
    for (Probe* probe : {&ana, &ben}) probe->inbox.clear();

    struct Sent {
        Probe* from;
        int actor;
        std::uint8_t code;
        RoomProperty content;
    };
    // The contents mix text, integers and an empty value, and the senders alternate. Comparing the
    // contents below therefore also checks that the type survives and that events from different
    // senders keep their common order.
    const std::vector<Sent> sent = {
        {&ana, 1, 50, std::string("3;0")},
        {&ben, 2, 179, 0},
        {&ana, 1, 51, std::string("0;0;3")},
        {&ana, 1, 172, 0},
        {&cara, 3, 174, std::monostate{}},
        {&ben, 2, 175, std::string(";D;ben")},
    };
    for (const Sent& s : sent) ASSERT_TRUE(world.hub.RaiseEvent(s.from->id, s.code, s.content));

    for (Probe* receiver : {&ana, &ben, &cara}) {
        // Builds what this receiver should get by leaving out its own events. ana sends three of
        // the six and gets three, ben sends two and gets four, cara sends one and gets five.
        std::vector<const Sent*> expected;
        for (const Sent& s : sent) {
            if (s.from != receiver) expected.push_back(&s);
        }
        const std::vector<RoomMessage> got = receiver->Take();
        // Must be fatal, since the loop below reads `expected` with the same index.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, Kind::Event);
            EXPECT_EQ(got[i].code, expected[i]->code) << i;
            EXPECT_EQ(got[i].content, expected[i]->content) << i;
            EXPECT_EQ(got[i].player.actorNumber, expected[i]->actor) << i;
        }
    }
    EXPECT_TRUE(outsider.inbox.empty());

    // Outside a room the event is refused and lost.
    const RoomRequest lost = world.hub.RaiseEvent(outsider.id, 50, std::string("6;0"));
    EXPECT_FALSE(lost);
    EXPECT_FALSE(lost.refusal.empty());
    // The members' inboxes were drained above, so anything here would come from the refused event.
    // The sender gets no message either; its refusal is only in the returned answer.
    for (Probe* probe : {&ana, &ben, &cara, &outsider}) EXPECT_TRUE(probe->inbox.empty());
}

TEST(RoomHub, LeavingEmptiesAndRemovesTheRoomAndFreesItsName) {
    World world;
    Probe& ana = world.Host("ana", "12345678", {});
    Probe& ben = world.Guest("ben", "12345678");
    ASSERT_TRUE(world.hub.LeaveRoom(ben.id));
    // The room lasts as long as one member is left, whoever that is.
    EXPECT_EQ(world.hub.RoomNames("1.4"), (std::vector<std::string>{"12345678"}));
    ASSERT_TRUE(world.hub.LeaveRoom(ana.id));
    EXPECT_TRUE(world.hub.RoomNames("1.4").empty());

    const RoomRequest again = world.hub.LeaveRoom(ana.id);
    EXPECT_FALSE(again);
    EXPECT_EQ(again.refusal, "Not in a room");
    EXPECT_FALSE(world.hub.SetRoomOpen(ana.id, false));

    ana.inbox.clear();
    ASSERT_TRUE(world.hub.CreateRoom(ana.id, "12345678", {}));
    // The name is the same but the room is new, so its actor numbers start at 1 again.
    EXPECT_EQ(ana.Last(Kind::JoinedRoom)->player.actorNumber, 1);
}

TEST(RoomHub, RoomListShowsVisibleRoomsWithTheirLobbyPropertiesOnly) {
    World world;
    // The watcher is in the lobby before any room exists, so what it sees later comes from updates
    // and not from the first list.
    Probe& watcher = world.InLobby("dan");
    Probe& ana = world.Host("ana", "public", PublicTable("MasterTwoPlayer100", 2));
    RoomOptions hidden;
    hidden.isVisible = false;
    hidden.customProperties = {{"pc", std::string("50")}};
    hidden.lobbyProperties = {"pc"};
    world.Host("ben", "hidden", hidden);

    // The hidden room was created last, and the newest list still holds only the public one.
    const RoomMessage* list = watcher.Last(Kind::RoomListUpdate);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rooms.size(), 1u);
    const RoomInfo& info = list->rooms[0];
    EXPECT_EQ(info.name, "public");
    // Of the custom properties only "m" appears. "bt" and "fp" are not lobby properties, and "v"
    // is left out instead of being listed with an empty value.
    EXPECT_EQ(info.properties, (RoomProperties{{"m", std::string("MasterTwoPlayer100")}}));
    EXPECT_EQ(info.playerCount, 1);
    EXPECT_EQ(info.maxPlayers, 2);
    EXPECT_TRUE(info.isOpen);

    world.Guest("cara", "public");
    // The list is looked up anew after each change: `list` and `info` point into the watcher's
    // inbox, whose storage may move when the next update arrives.
    ASSERT_EQ(watcher.Last(Kind::RoomListUpdate)->rooms.size(), 1u);
    EXPECT_EQ(watcher.Last(Kind::RoomListUpdate)->rooms[0].playerCount, 2);
    world.hub.SetRoomOpen(ana.id, false);
    EXPECT_FALSE(watcher.Last(Kind::RoomListUpdate)->rooms[0].isOpen);
    // An invisible room disappears from the list although it still exists and both members are in
    // it.
    world.hub.SetRoomVisible(ana.id, false);
    EXPECT_TRUE(watcher.Last(Kind::RoomListUpdate)->rooms.empty());

    // A newcomer to the lobby gets the list at once; members of rooms get none.
    Probe& late = world.InLobby("eve");
    (void)late;
    // ana was in the lobby until she created her room. The list updates caused by the later
    // changes must not reach her, even those she made herself.
    const std::vector<RoomMessage> inRoom = ana.Take();
    for (const RoomMessage& message : inRoom) EXPECT_NE(message.kind, Kind::RoomListUpdate);
}

TEST(RoomHub, BackgroundLongerThanTheKeepAliveDropsTheSession) {
    struct Case {
        const char* what;
        double keepAlive;
        double backgroundFor;  // then the app comes back
        bool dropped;
    };
    // Each case pairs a keep-alive with a time in the background, slightly below or above it. A
    // keep-alive of 0 still lets the app go to the background, but any time spent there, such as
    // 0.01, is too long.
    const Case cases[] = {
        {"short keep-alive, gone longer", 0.2, 0.3, true},
        {"short keep-alive, back in time", 0.2, 0.1, false},
        {"long keep-alive, back in time", 300, 299, false},
        {"long keep-alive, gone longer", 300, 301, true},
        {"zero keep-alive", 0, 0.01, true},
    };
    for (const Case& c : cases) {
        World world;
        Probe& ana = world.Host("ana", "table", {});
        Probe& ben = world.Guest("ben", "table");
        ana.inbox.clear();
        ASSERT_TRUE(world.hub.SetKeepAlive(ben.id, c.keepAlive)) << c.what;
        world.hub.SetInBackground(ben.id, true);
        world.clock.Advance(c.backgroundFor);
        world.hub.SetInBackground(ben.id, false);
        // A long wait after the return shows that coming back stops the countdown: with a
        // keep-alive of 300 and 299 gone, a timer still running would fire within these 1000.
        world.clock.Advance(1000);
        const std::vector<RoomMessage> toBen = ben.Take();
        const std::vector<RoomMessage> toAna = ana.Take();
        if (!c.dropped) {
            EXPECT_TRUE(toBen.empty()) << c.what;
            EXPECT_TRUE(toAna.empty()) << c.what;
            // Raising an event needs a room, so its success shows that ben is still a member. In
            // the dropped cases the same call must fail.
            EXPECT_TRUE(world.hub.RaiseEvent(ben.id, 172, 1)) << c.what;
            continue;
        }
        ASSERT_EQ(toBen.size(), 1u) << c.what;
        EXPECT_EQ(toBen[0].kind, Kind::Disconnected) << c.what;
        EXPECT_EQ(toBen[0].cause, DisconnectCause::BackgroundTimeout) << c.what;
        // ana is told of a plain departure. She is the master herself, so no hand-over follows and
        // there is just one message.
        ASSERT_EQ(toAna.size(), 1u) << c.what;
        EXPECT_EQ(toAna[0].kind, Kind::PlayerLeft) << c.what;
        EXPECT_EQ(toAna[0].player.actorNumber, 2) << c.what;
        EXPECT_FALSE(world.hub.RaiseEvent(ben.id, 172, 1)) << c.what;
    }
}

TEST(RoomHub, KeepAliveChangedInTheBackgroundCountsFromWhenTheAppLeft) {
    World world;
    Probe& ana = world.Host("ana", "table", {});
    world.hub.SetInBackground(ana.id, true);  // default keep-alive: long
    world.clock.Advance(10);
    EXPECT_TRUE(ana.inbox.empty());
    // The new limit counts from the moment the app left, 10 ago. At 10.4 the session is still
    // there, and at 10.6 it is past 10.5. Counted from this call, the limit would fall at 20.5 and
    // nothing would have happened yet.
    ASSERT_TRUE(world.hub.SetKeepAlive(ana.id, 10.5));
    world.clock.Advance(0.4);
    EXPECT_TRUE(ana.inbox.empty());
    world.clock.Advance(0.2);
    EXPECT_EQ(ana.TakeKinds(), (std::vector<Kind>{Kind::Disconnected}));
    // ana was alone in the room, so dropping her session removed the room too.
    EXPECT_TRUE(world.hub.RoomNames("1.4").empty());

    for (double bad : {-1.0, std::nan("")}) {
        EXPECT_FALSE(world.hub.SetKeepAlive(ana.id, bad)) << bad;
    }
    // The session is disconnected at this point and the call still succeeds, so the refusals above
    // are due to the values alone. Infinity is a valid keep-alive; a negative number or NaN is
    // not.
    EXPECT_TRUE(world.hub.SetKeepAlive(ana.id, std::numeric_limits<double>::infinity()));
}

TEST(RoomHub, DisconnectAndClosingTheSessionLeaveTheRoomForTheOthers) {
    World world;
    Probe& ana = world.Host("ana", "table", {});
    Probe& ben = world.Guest("ben", "table");
    Probe& cara = world.Guest("cara", "table");
    ana.inbox.clear();
    ben.inbox.clear();

    ASSERT_TRUE(world.hub.Disconnect(ben.id));
    ASSERT_EQ(ben.inbox.size(), 1u);
    // The cause tells a disconnect the client asked for from a drop after too long in the
    // background.
    EXPECT_EQ(ben.inbox[0].cause, DisconnectCause::ClientDisconnect);
    EXPECT_EQ(ana.Last(Kind::PlayerLeft)->player.nickname, "ben");
    EXPECT_FALSE(world.hub.Disconnect(ben.id));
    // The session can sign in again.
    EXPECT_TRUE(world.hub.Connect(ben.id, {"ben", "ben", "t-ben"}, "1.4", "ben"));

    // ben is connected again but not back in the room, so ana's departure must add nothing to his
    // inbox.
    const std::size_t benBefore = ben.inbox.size();
    world.hub.CloseSession(ana.id);
    const RoomMessage* switched = cara.Last(Kind::MasterClientSwitched);
    ASSERT_NE(switched, nullptr);
    // ben's actor 2 left with his disconnect, and signing in again did not restore it, so the
    // lowest remaining number is 3.
    EXPECT_EQ(switched->player.actorNumber, 3);
    EXPECT_EQ(ben.inbox.size(), benBefore);
    // A closed session takes no more requests, unlike a disconnected one, which can connect again.
    EXPECT_FALSE(world.hub.JoinLobby(ana.id));
}

TEST(RoomHub, NicknameDefaultsToThePlayerIdAndChangesReachTheRoom) {
    World world;
    Probe& ana = world.Open();
    // The nickname argument is empty here, so the player id takes its place.
    ASSERT_TRUE(world.hub.Connect(ana.id, {"ana", "ana", "t-ana"}, "1.4", ""));
    ASSERT_TRUE(world.hub.CreateRoom(ana.id, "table", {}));
    EXPECT_EQ(ana.Last(Kind::JoinedRoom)->player.nickname, "ana");
    Probe& ben = world.Open();
    ASSERT_TRUE(world.hub.Connect(ben.id, {"ben", "ben", "t-ben"}, "1.4", "ana"));  // a copied name
    ASSERT_TRUE(world.hub.JoinRoom(ben.id, "table"));
    // The authenticated id stays visible beside a nickname the client chose itself.
    const RoomPlayer& entered = ana.Last(Kind::PlayerEntered)->player;
    EXPECT_EQ(entered.nickname, "ana");
    EXPECT_EQ(entered.userId, "ben");

    ASSERT_TRUE(world.hub.SetNickname(ben.id, "Benny"));
    // The player who changed the nickname gets the updated room as well, not just the others.
    for (Probe* probe : {&ana, &ben}) {
        const RoomMessage* updated = probe->Last(Kind::RoomUpdated);
        ASSERT_NE(updated, nullptr);
        // ben joined second, so he is actor 2; the change is found under his number, which stays
        // the same.
        EXPECT_EQ(updated->room.FindPlayer(2)->nickname, "Benny");
    }
}

// Records what the hub tells its observer, one line per call.
struct Journal : RoomObserver {
    std::vector<std::string> lines;
    void OnRoomCreated(const std::string& version, const std::string& room, const RoomOptions& options) override {
        lines.push_back("created " + version + " " + room + " max " + std::to_string(options.maxPlayers));
    }
    void OnMemberEntered(const std::string&, const std::string& room, const RoomPlayer& player) override {
        lines.push_back("entered " + room + " " + player.userId + " #" + std::to_string(player.actorNumber));
    }
    void OnMemberLeft(const std::string&, const std::string& room, const RoomPlayer& player) override {
        lines.push_back("left " + room + " " + player.userId);
    }
    void OnEvent(const std::string&, const std::string& room, const RoomPlayer& sender, std::uint8_t code,
                 const RoomProperty& content) override {
        // std::get throws if the content holds anything but text, so a test that uses this journal
        // may raise only events with string content.
        lines.push_back("event " + room + " " + sender.userId + " " + std::to_string(code) + " " +
                        std::get<std::string>(content));
    }
    void OnRoomRemoved(const std::string&, const std::string& room) override { lines.push_back("removed " + room); }
};

TEST(RoomHub, ObserverFollowsRoomsMembersAndEventsWithTheHubsOwnSender) {
    World world;
    Journal journal;
    // Set before the room is created, so that the "created" line is recorded.
    world.hub.SetObserver(&journal);
    Probe& ana = world.Host("ana", "table", PublicTable("ClassicTwoPlayer50", 2));
    Probe& ben = world.Guest("ben", "table");
    ASSERT_TRUE(world.hub.RaiseEvent(ben.id, 7, std::string("3;1")));
    // cara is connected but in no room. Her refused event must leave no line in the journal.
    EXPECT_FALSE(world.hub.RaiseEvent(world.Online("cara").id, 7, std::string("outside")));
    world.hub.LeaveRoom(ana.id);
    world.hub.CloseSession(ben.id);
    // The creator is reported as entering after the room's creation, and the room's removal
    // follows the last departure. Leaving and closing the session both appear as "left", and the
    // master passing from ana to ben adds no line.
    EXPECT_EQ(journal.lines, (std::vector<std::string>{
                                 "created 1.4 table max 2",
                                 "entered table ana #1",
                                 "entered table ben #2",
                                 "event table ben 7 3;1",
                                 "left table ana",
                                 "left table ben",
                                 "removed table",
                             }));
    // After this the hub no longer calls the journal, so creating another room leaves the seven
    // lines as they were. The journal is declared after the world and therefore destroyed first;
    // detaching it means the hub keeps no pointer to it.
    world.hub.SetObserver(nullptr);
    world.Host("dan", "other", PublicTable("m", 2));
    EXPECT_EQ(journal.lines.size(), 7u);
}

}  // namespace
}  // namespace tavorin
