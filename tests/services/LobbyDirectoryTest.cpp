#include "services/LobbyDirectory.h"
#include "tests/support/LobbyNodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

// Two nodes of one in-process lobby: changes reach the other node within the call.
class InMemoryNodes final : public testing::LobbyNodes {
public:
    InMemoryNodes() {
        for (int node = 0; node < kNodes; ++node) directories_[node] = lobby_.AddNode(kIds[node], kAddresses[node]);
        Start();
    }
    ~InMemoryNodes() override { Stop(); }
    bool Until(const std::function<bool()>& done) override { return done(); }

protected:
    LobbyDirectory& Directory(int node) override { return *directories_[node]; }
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
    std::vector<std::string> versions;
    void OnLobbyChanged(const std::string& version) override { versions.push_back(version); }
};

TEST(InMemoryLobby, ClaimsHoldUntilTheRoomGoesOrTheNodeDies) {
    InMemoryLobby lobby;
    auto a = lobby.AddNode("a", "addr-a");
    auto b = lobby.AddNode("b", "addr-b");
    const auto never = [](NameClaim) { ADD_FAILURE() << "an in-memory claim answers at once"; };

    EXPECT_EQ(a->Claim("1.4", "11111111", never), NameClaim::Granted);
    EXPECT_EQ(a->Claim("1.4", "11111111", never), NameClaim::Granted);  // its own, again
    EXPECT_EQ(b->Claim("1.4", "11111111", never), NameClaim::Taken);
    EXPECT_EQ(b->Claim("1.3", "11111111", never), NameClaim::Granted);  // another version's world
    a->Release("1.4", "11111111");
    EXPECT_EQ(b->Claim("1.4", "11111111", never), NameClaim::Granted);

    // Removing a room gives its claim up; an assigned name of another node's room is held by the room.
    a->Publish("1.4", Room("22222222", a->NextCreationStamp()));
    ASSERT_EQ(a->Claim("1.4", "22222222", never), NameClaim::Granted);
    b->Publish("1.4", Room("room-b-1", b->NextCreationStamp()));
    EXPECT_EQ(a->Claim("1.4", "room-b-1", never), NameClaim::Taken);
    a->Remove("1.4", "22222222");
    EXPECT_EQ(b->Claim("1.4", "22222222", never), NameClaim::Granted);

    // A dead node's claims and rooms are gone; what it publishes later reaches no one.
    b->Publish("1.4", Room("33333333", b->NextCreationStamp()));
    lobby.DropNode("b");
    EXPECT_TRUE(a->Elsewhere("1.4").empty());
    EXPECT_EQ(a->Claim("1.4", "22222222", never), NameClaim::Granted);
    EXPECT_EQ(b->Claim("1.4", "44444444", never), NameClaim::Unavailable);
    b->Publish("1.4", Room("55555555", b->NextCreationStamp()));
    EXPECT_TRUE(a->Elsewhere("1.4").empty());
    EXPECT_EQ(a->AddressOf("b"), "");
    EXPECT_EQ(b->AddressOf("a"), "addr-a");
}

TEST(InMemoryLobby, ANodeSeesTheOthersRoomsFromWhenItJoinsUntilTheyLeave) {
    InMemoryLobby lobby;
    auto a = lobby.AddNode("a", "addr-a");
    a->Publish("1.4", Room("old", a->NextCreationStamp()));
    a->Publish("1.3", Room("other-version", a->NextCreationStamp()));
    auto b = lobby.AddNode("b", "addr-b");
    Heard heard;
    b->SetListener(&heard);
    ASSERT_EQ(b->Elsewhere("1.4").size(), 1u);
    const LobbyRoom& seen = b->Elsewhere("1.4").at("old");
    EXPECT_EQ(seen.node, "a");
    EXPECT_EQ(seen.playerCount, 1);
    EXPECT_TRUE(a->Elsewhere("1.4").empty()) << "a node's own rooms are not in its picture";
    EXPECT_EQ(b->AddressOf("a"), "addr-a");

    LobbyRoom changed = Room("old", seen.created);
    changed.playerCount = 4;
    a->Publish("1.4", changed);
    EXPECT_TRUE(b->Elsewhere("1.4").at("old").Full());
    EXPECT_GT(b->Elsewhere("1.4").at("old").revision, 0u);
    EXPECT_EQ(heard.versions, (std::vector<std::string>{"1.4"}));

    // Stamps grow over all nodes, so the order of creation spans them.
    const std::uint64_t first = a->NextCreationStamp();
    EXPECT_LT(first, b->NextCreationStamp());
    a.reset();  // the node leaves
    EXPECT_TRUE(b->Elsewhere("1.4").empty());
    EXPECT_TRUE(b->Elsewhere("1.3").empty());
    std::vector<std::string> afterLeaving(heard.versions.begin() + 1, heard.versions.end());
    std::sort(afterLeaving.begin(), afterLeaving.end());
    EXPECT_EQ(afterLeaving, (std::vector<std::string>{"1.3", "1.4"}));
}

TEST(LobbyRoom, MatchesOnlyOpenVisibleRoomsWithASeatAndEveryListedValue) {
    struct Case {
        const char* what;
        RoomProperties expected;
        bool open, visible;
        int players;
        bool matches;
    };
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
    LobbyRoom older = Room("z", 1);
    LobbyRoom newer = Room("a", 2);
    EXPECT_TRUE(CreatedBefore(older, newer));
    newer.created = 1;
    newer.node = "b";
    older.node = "a";
    EXPECT_TRUE(CreatedBefore(older, newer)) << "equal stamps fall back to the node";
}

}  // namespace
}  // namespace tavorin
