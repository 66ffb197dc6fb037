/*
 * Checks how nodes share rooms and room names through a lobby, and how a RoomHub behaves while it
 * waits for a name. A node claims a name and publishes its room, and the other nodes then find the
 * room in Elsewhere and hear of the change through their listener. The first tests run shared
 * scenarios over two nodes in one process, and the next ones call the directories directly.
 * LateClaims then holds claims back so that the hub can be watched between asking and being
 * answered. The last test covers the matching and ordering of rooms on their own.
 */
#include "services/LobbyDirectory.h"
#include "tests/support/LobbyNodes.h"

#include <gtest/gtest.h>

#include "platform/sim/ManualClock.h"
#include "services/RoomHub.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

// Two nodes of one in-process lobby: changes reach the other node within the call.
class InMemoryNodes final : public testing::LobbyNodes {
public:
    // The directories are made first and Start called last. Start and Stop are called from this
    // class because the base constructor and destructor could not reach the overrides of Directory
    // and KillDirectory.
    InMemoryNodes() {
        for (int node = 0; node < kNodes; ++node) directories_[node] = lobby_.AddNode(kIds[node], kAddresses[node]);
        Start();
    }
    // Runs while the members still exist. After it the directories are destroyed before the lobby,
    // since they are declared after it.
    ~InMemoryNodes() override { Stop(); }
    // Nothing arrives later in this lobby, so one look decides and there is no waiting.
    bool Until(const std::function<bool()>& done) override { return done(); }

protected:
    LobbyDirectory& Directory(int node) override { return *directories_[node]; }
    // Drops the node from the lobby but keeps its directory object, so Directory(node) stays valid
    // after the kill.
    void KillDirectory(int node) override { lobby_.DropNode(kIds[node]); }

private:
    InMemoryLobby lobby_;
    std::unique_ptr<LobbyDirectory> directories_[kNodes];
};

TEST(InMemoryLobby, PlayersMeetAcrossNodesByMatchmaking) {
    InMemoryNodes nodes;
    testing::MeetByMatchmaking(nodes);
}

TEST(InMemoryLobby, PlayersMeetAcrossNodesByPrivateCode) {
    InMemoryNodes nodes;
    testing::MeetByPrivateCode(nodes);
}

TEST(InMemoryLobby, RoomNamesStayUniqueOverNodes) {
    InMemoryNodes nodes;
    testing::NamesStayUniqueOverNodes(nodes);
}

TEST(InMemoryLobby, ADeadNodeTakesOnlyItsOwnRoomsOutOfEveryLobby) {
    InMemoryNodes nodes;
    testing::ADeadNodeTakesOnlyItsRoomsAlong(nodes);
}

using Kind = RoomMessage::Kind;

RoomOptions PrivateRoom() {
    RoomOptions options;
    options.maxPlayers = 2;
    options.isVisible = false;
    return options;
}

// One of four seats is taken, so the room can be matched as it stands. The key v is listed without
// a value on purpose, as the matching cases at the end rely on it. The caller passes the creation
// stamp, which decides the order of rooms.
LobbyRoom Room(const std::string& name, std::uint64_t created) {
    LobbyRoom room;
    room.name = name;
    room.created = created;
    room.maxPlayers = 4;
    room.playerCount = 1;
    room.properties = {{"m", std::string("ClassicFourPlayer50")}};
    room.lobbyKeys = {"m", "v"};
    return room;
}

// Records which versions the listener heard of.
struct Heard : LobbyDirectory::Listener {
    // One entry for each notice, in order and with repeats, so a test can also see a notice too
    // many.
    std::vector<std::string> versions;
    void OnLobbyChanged(const std::string& version) override { versions.push_back(version); }
};

// Follows a name through each way of being held and freed: claimed, released, held by a published
// room, removed with that room, and dropped with its node.
TEST(InMemoryLobby, ClaimsHoldUntilTheRoomGoesOrTheNodeDies) {
    InMemoryLobby lobby;
    auto a = lobby.AddNode("a", "addr-a");
    auto b = lobby.AddNode("b", "addr-b");
    // The in-memory lobby gives its answer as the return value, so a call to this callback is a
    // failure in itself.
    const auto never = [](NameClaim) { ADD_FAILURE() << "an in-memory claim answers at once"; };

    EXPECT_EQ(a->Claim("1.4", "11111111", never), NameClaim::Granted);
    EXPECT_EQ(a->Claim("1.4", "11111111", never), NameClaim::Granted);  // its own, again
    EXPECT_EQ(b->Claim("1.4", "11111111", never), NameClaim::Taken);
    EXPECT_EQ(b->Claim("1.3", "11111111", never), NameClaim::Granted);  // another version's world
    a->Release("1.4", "11111111");
    EXPECT_EQ(b->Claim("1.4", "11111111", never), NameClaim::Granted);

    // Removing a room gives its claim up; an assigned name of another node's room is held by the room.
    a->Publish("1.4", Room("22222222", a->NextCreationStamp()));
    // The room was published without a claim. Its own node is still granted the name, while the
    // other node's room-b-1 below is Taken.
    ASSERT_EQ(a->Claim("1.4", "22222222", never), NameClaim::Granted);
    b->Publish("1.4", Room("room-b-1", b->NextCreationStamp()));
    EXPECT_EQ(a->Claim("1.4", "room-b-1", never), NameClaim::Taken);
    a->Remove("1.4", "22222222");
    // Remove alone freed the name. No Release was called for it.
    EXPECT_EQ(b->Claim("1.4", "22222222", never), NameClaim::Granted);

    // A dead node's claims and rooms are gone; what it publishes later reaches no one.
    b->Publish("1.4", Room("33333333", b->NextCreationStamp()));
    lobby.DropNode("b");
    EXPECT_TRUE(a->Elsewhere("1.4").empty());
    // b was granted this name just before it was dropped, so a can get it only if the drop gave up
    // b's claims.
    EXPECT_EQ(a->Claim("1.4", "22222222", never), NameClaim::Granted);
    // A dropped directory can still be called. It answers Unavailable and not Taken, because it
    // can no longer say who holds the name.
    EXPECT_EQ(b->Claim("1.4", "44444444", never), NameClaim::Unavailable);
    b->Publish("1.4", Room("55555555", b->NextCreationStamp()));
    EXPECT_TRUE(a->Elsewhere("1.4").empty());
    EXPECT_EQ(a->AddressOf("b"), "");
    // The drop works one way here: a forgets the address of b, but b keeps the picture it had of
    // a.
    EXPECT_EQ(b->AddressOf("a"), "addr-a");
}

TEST(InMemoryLobby, ANodeSeesTheOthersRoomsFromWhenItJoinsUntilTheyLeave) {
    InMemoryLobby lobby;
    auto a = lobby.AddNode("a", "addr-a");
    a->Publish("1.4", Room("old", a->NextCreationStamp()));
    a->Publish("1.3", Room("other-version", a->NextCreationStamp()));
    auto b = lobby.AddNode("b", "addr-b");
    Heard heard;
    // Set after b has joined, so the rooms b found on joining are not among the notices counted
    // below.
    b->SetListener(&heard);
    ASSERT_EQ(b->Elsewhere("1.4").size(), 1u);
    // This refers into b's own picture. Its stamp is copied into the changed room before that is
    // published, as publishing may replace the entry.
    const LobbyRoom& seen = b->Elsewhere("1.4").at("old");
    EXPECT_EQ(seen.node, "a");
    EXPECT_EQ(seen.playerCount, 1);
    EXPECT_TRUE(a->Elsewhere("1.4").empty()) << "a node's own rooms are not in its picture";
    EXPECT_EQ(b->AddressOf("a"), "addr-a");

    // Same name and same creation stamp, so this is an update of the room and not a younger one.
    // Four players in four seats make it full.
    LobbyRoom changed = Room("old", seen.created);
    changed.playerCount = 4;
    a->Publish("1.4", changed);
    EXPECT_TRUE(b->Elsewhere("1.4").at("old").Full());
    EXPECT_GT(b->Elsewhere("1.4").at("old").revision, 0u);
    EXPECT_EQ(heard.versions, (std::vector<std::string>{"1.4"}));

    // Stamps grow over all nodes, so the order of creation spans them.
    const std::uint64_t first = a->NextCreationStamp();
    EXPECT_LT(first, b->NextCreationStamp());
    // Destroying the directory is how a node leaves.
    a.reset();  // the node leaves
    EXPECT_TRUE(b->Elsewhere("1.4").empty());
    EXPECT_TRUE(b->Elsewhere("1.3").empty());
    // The first notice came from the change above and is cut off. The rest is sorted because the
    // order in which the two versions are reported does not matter, only that each is reported
    // once.
    std::vector<std::string> afterLeaving(heard.versions.begin() + 1, heard.versions.end());
    std::sort(afterLeaving.begin(), afterLeaving.end());
    EXPECT_EQ(afterLeaving, (std::vector<std::string>{"1.3", "1.4"}));
}

// A node of an in-process lobby whose claims are answered only when the test says so, as a
// directory on a network answers them.
class LateClaims final : public LobbyDirectory {
public:
    // Wraps a real node of the lobby. All calls but Claim go straight to it, so rooms and names
    // behave as usual and only the answers to claims are delayed.
    LateClaims(InMemoryLobby& lobby, const std::string& id) : node_(lobby.AddNode(id, "addr-" + id)) {}

    const std::string& NodeId() const override { return node_->NodeId(); }
    void SetListener(Listener* listener) override { node_->SetListener(listener); }
    const Rooms& Elsewhere(const std::string& version) const override { return node_->Elsewhere(version); }
    std::string AddressOf(const std::string& node) const override { return node_->AddressOf(node); }
    std::uint64_t NextCreationStamp() override { return node_->NextCreationStamp(); }
    void Publish(const std::string& version, LobbyRoom room) override { node_->Publish(version, std::move(room)); }
    void Remove(const std::string& version, const std::string& name) override { node_->Remove(version, name); }
    void Release(const std::string& version, const std::string& name) override { node_->Release(version, name); }
    std::optional<NameClaim> Claim(const std::string& version, const std::string& name, ClaimAnswer later) override {
        asked_.push_back({version, name, std::move(later)});
        // An empty result tells the caller that the answer will come through the callback.
        return std::nullopt;
    }

    std::size_t Waiting() const { return asked_.size(); }
    // Answers the oldest claim: what the lobby itself says, or `forced`.
    void Answer(std::optional<NameClaim> forced = std::nullopt) {
        // Needs a waiting claim, as front on an empty queue is undefined. The claim leaves the
        // queue before its callback runs, so a callback that claims again does not disturb it.
        Asked asked = std::move(asked_.front());
        asked_.pop_front();
        // No callback is passed, and the result is read at once, because the in-memory lobby
        // always answers by return value.
        const NameClaim claim = forced ? *forced : *node_->Claim(asked.version, asked.name, nullptr);
        // A forced grant is also entered in the lobby, before the hub hears of it. Otherwise the
        // name would be free all along, and the checks that the hub gives it back would prove
        // nothing. A forced Unavailable leaves the lobby untouched.
        if (forced == NameClaim::Granted) node_->Claim(asked.version, asked.name, nullptr);
        asked.later(claim);
    }

private:
    struct Asked {
        std::string version, name;
        ClaimAnswer later;
    };
    std::unique_ptr<LobbyDirectory> node_;
    std::deque<Asked> asked_;
};

TEST(RoomHub, ANamedCreateWaitsForItsClaimAndHoldsTheSessionMeanwhile) {
    InMemoryLobby lobby;
    LateClaims late(lobby, "a");
    const auto other = lobby.AddNode("b", "addr-b");
    ManualClock clock;
    // The hub accepts a player whose token is t- followed by the player's name, which is what open
    // sends.
    RoomHub hub(clock, [](const std::string& player, const std::string& token) { return token == "t-" + player; }, late);
    std::map<std::string, std::vector<RoomMessage>> inbox;
    const auto open = [&](const std::string& player) {
        // The handler stays with the session after open returns, so it keeps its own copy of the
        // player's name. The inbox is cleared after connecting, so a test sees only what its room
        // calls cause.
        const RoomHub::SessionId id = hub.OpenSession([&inbox, player](RoomMessage m) { inbox[player].push_back(std::move(m)); });
        EXPECT_TRUE(hub.Connect(id, {player, player, "t-" + player}, "1.4", player));
        inbox[player].clear();
        return id;
    };
    // Reading empties the inbox, so each check covers only the messages since the last one.
    const auto kinds = [&](const std::string& player) {
        std::vector<Kind> out;
        for (const RoomMessage& m : inbox[player]) out.push_back(m.kind);
        inbox[player].clear();
        return out;
    };

    // Accepted at once, answered when the claim is.
    const RoomHub::SessionId ana = open("ana");
    ASSERT_TRUE(hub.CreateRoom(ana, std::string("11111111"), PrivateRoom()));
    EXPECT_TRUE(inbox["ana"].empty());
    // A refused call is reported twice: as the refusal returned here and as a message to the
    // session, both of which are checked.
    EXPECT_EQ(hub.JoinRoom(ana, "x").refusal, "A room is being created");
    EXPECT_EQ(hub.CreateRoom(ana, std::string("22222222"), PrivateRoom()).refusal, "A room is being created");
    EXPECT_EQ(kinds("ana"), (std::vector<Kind>{Kind::JoinRoomFailed, Kind::CreateRoomFailed}));
    // The second create was refused inside the hub and never reached the directory.
    ASSERT_EQ(late.Waiting(), 1u);
    late.Answer();
    EXPECT_EQ(kinds("ana"), (std::vector<Kind>{Kind::CreatedRoom, Kind::JoinedRoom}));
    // The other node learns of the room although it is not visible, so invisible rooms are
    // published as well.
    EXPECT_EQ(other->Elsewhere("1.4").count("11111111"), 1u);

    // Refused by the lobby: taken by another node, or the lobby out of reach.
    ASSERT_EQ(other->Claim("1.4", "33333333", nullptr), NameClaim::Granted);
    const RoomHub::SessionId ben = open("ben");
    ASSERT_TRUE(hub.CreateRoom(ben, std::string("33333333"), PrivateRoom()));
    late.Answer();
    ASSERT_EQ(inbox["ben"].size(), 1u);
    EXPECT_EQ(inbox["ben"][0].kind, Kind::CreateRoomFailed);
    EXPECT_EQ(inbox["ben"][0].text, "A game with the specified id already exist.");
    inbox["ben"].clear();
    ASSERT_TRUE(hub.CreateRoom(ben, std::string("44444444"), PrivateRoom()));
    late.Answer(NameClaim::Unavailable);
    ASSERT_EQ(inbox["ben"].size(), 1u);
    EXPECT_EQ(inbox["ben"][0].text, "The room name cannot be reserved now");
    // Neither of ben's failed creates left a room behind.
    EXPECT_EQ(hub.RoomNames("1.4"), (std::vector<std::string>{"11111111"}));

    // A session that goes (or signs out) before the answer leaves the name free again; while
    // the claim is out, no other session of the node asks for the same name.
    const RoomHub::SessionId cara = open("cara");
    ASSERT_TRUE(hub.CreateRoom(cara, std::string("55555555"), PrivateRoom()));
    const RoomHub::SessionId gus = open("gus");
    EXPECT_EQ(hub.CreateRoom(gus, std::string("55555555"), PrivateRoom()).refusal,
              "A game with the specified id already exist.");
    // Only cara's claim is out. The hub refused gus by itself, without asking the lobby a second
    // time.
    EXPECT_EQ(late.Waiting(), 1u);
    hub.CloseSession(cara);
    // The grant arrives for a session that is already closed. The hub has to release the name, or
    // it would stay held with no room behind it. The other node's claim further down shows that it
    // did.
    late.Answer(NameClaim::Granted);
    const RoomHub::SessionId dan = open("dan");
    ASSERT_TRUE(hub.CreateRoom(dan, std::string("66666666"), PrivateRoom()));
    // Signing out has the same effect on the waiting claim as closing, but the session stays open
    // and so still gets its Disconnected message.
    ASSERT_TRUE(hub.Disconnect(dan));
    late.Answer(NameClaim::Granted);
    EXPECT_EQ(hub.RoomNames("1.4"), (std::vector<std::string>{"11111111"}));
    EXPECT_EQ(other->Claim("1.4", "55555555", nullptr), NameClaim::Granted);
    EXPECT_EQ(other->Claim("1.4", "66666666", nullptr), NameClaim::Granted);
    EXPECT_TRUE(inbox["cara"].empty());
    EXPECT_EQ(kinds("dan"), (std::vector<Kind>{Kind::Disconnected}));

    // An answer after the hub is gone reaches nothing.
    {
        // The inner block destroys this hub while its claim is still queued in late. The answer
        // after the block then calls back on behalf of a hub that no longer exists, and must not
        // touch it.
        RoomHub brief(clock, [](const std::string&, const std::string&) { return true; }, late);
        const RoomHub::SessionId eve = brief.OpenSession([](RoomMessage) {});
        ASSERT_TRUE(brief.Connect(eve, {"eve", "eve", "t"}, "1.4", "eve"));
        ASSERT_TRUE(brief.CreateRoom(eve, std::string("77777777"), PrivateRoom()));
    }
    late.Answer(NameClaim::Granted);
}

TEST(LobbyRoom, MatchesOnlyOpenVisibleRoomsWithASeatAndEveryListedValue) {
    struct Case {
        const char* what;
        RoomProperties expected;
        bool open, visible;
        int players;
        bool matches;
    };
    // The rooms come from Room, with m set, v listed without a value and fp not listed at all.
    // Asking v for 1 fails, while asking it for no value matches. A room with 3 of 4 players still
    // has a seat, and one with 4 does not.
    const Case cases[] = {
        {"same table", {{"m", std::string("ClassicFourPlayer50")}}, true, true, 1, true},
        {"no filter", {}, true, true, 3, true},
        {"other value", {{"m", std::string("ClassicFourPlayer100")}}, true, true, 1, false},
        {"listed key without a value asks for nothing", {{"v", std::monostate{}}}, true, true, 1, true},
        {"listed key without a value", {{"v", 1}}, true, true, 1, false},
        {"unlisted key", {{"fp", 1}}, true, true, 1, false},
        {"closed", {}, false, true, 1, false},
        {"invisible", {}, true, false, 1, false},
        {"full", {}, true, true, 4, false},
    };
    for (const Case& c : cases) {
        LobbyRoom room = Room("r", 1);
        room.isOpen = c.open;
        room.isVisible = c.visible;
        room.playerCount = c.players;
        EXPECT_EQ(room.Matches(c.expected), c.matches) << c.what;
    }
    // The names run against the stamps, z before a, so comparing by name would give the wrong
    // order.
    LobbyRoom older = Room("z", 1);
    LobbyRoom newer = Room("a", 2);
    EXPECT_TRUE(CreatedBefore(older, newer));
    // Now both stamps are 1 and the nodes decide: a comes before b, although the names would again
    // say the opposite.
    newer.created = 1;
    newer.node = "b";
    older.node = "a";
    EXPECT_TRUE(CreatedBefore(older, newer)) << "equal stamps fall back to the node";
}

}  // namespace
}  // namespace tavorin
