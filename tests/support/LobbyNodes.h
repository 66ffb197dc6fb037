#pragma once
// Two nodes of the room service sharing one lobby, and the scenarios every LobbyDirectory
// must pass: players meet across nodes by matchmaking and by a private code, room names stay
// unique over the nodes, and a node that dies takes only its own rooms out of every lobby.
//
// A directory kind supplies the nodes (their directories and a way to kill one) and Until,
// which lets changes travel between the nodes until a condition holds.

#include "platform/sim/ManualClock.h"
#include "services/LobbyDirectory.h"
#include "services/RoomHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin::testing {

// One hub session whose outbox keeps every message.
struct NodeProbe {
    RoomHub::SessionId id = 0;
    std::vector<RoomMessage> inbox;

    const RoomMessage* Last(RoomMessage::Kind kind) const {
        for (auto it = inbox.rbegin(); it != inbox.rend(); ++it) {
            if (it->kind == kind) return &*it;
        }
        return nullptr;
    }
    bool Got(RoomMessage::Kind kind) const { return Last(kind) != nullptr; }
    // The room names of the last list the session was sent.
    std::vector<std::string> Listed() const {
        std::vector<std::string> names;
        if (const RoomMessage* list = Last(RoomMessage::Kind::RoomListUpdate)) {
            for (const RoomInfo& room : list->rooms) names.push_back(room.name);
        }
        return names;
    }
};

class LobbyNodes {
public:
    static constexpr int kNodes = 2;
    static inline const char* const kIds[kNodes] = {"a", "b"};
    static inline const char* const kAddresses[kNodes] = {"wss://a.example:7400", "wss://b.example:7400"};

    virtual ~LobbyNodes() = default;

    // Makes the hubs once the subclass made the directories.
    void Start() {
        for (int node = 0; node < kNodes; ++node) {
            hubs_[node] = std::make_unique<RoomHub>(clock, check_, Directory(node));
        }
    }
    // Destroys the hubs first: they must not outlive their directories.
    void Stop() {
        for (auto& hub : hubs_) hub.reset();
    }

    RoomHub& Hub(int node) { return *hubs_[node]; }
    // Node `node` dies: its hub stops answering and its directory says nothing more.
    void Kill(int node) {
        hubs_[node].reset();
        KillDirectory(node);
    }
    // Lets changes travel between the nodes until `done` holds; false when it never did.
    virtual bool Until(const std::function<bool()>& done) = 0;

    NodeProbe& Open(int node) {
        probes_.emplace_back();
        NodeProbe& probe = probes_.back();
        probe.id = Hub(node).OpenSession([&probe](RoomMessage message) { probe.inbox.push_back(std::move(message)); });
        return probe;
    }
    NodeProbe& Online(int node, const std::string& player) {
        NodeProbe& probe = Open(node);
        EXPECT_TRUE(Hub(node).Connect(probe.id, {player, player, "t-" + player}, "1.4", player)) << player;
        probe.inbox.clear();
        return probe;
    }
    NodeProbe& InLobby(int node, const std::string& player) {
        NodeProbe& probe = Online(node, player);
        EXPECT_TRUE(Hub(node).JoinLobby(probe.id));
        return probe;
    }
    // Creates a room on `node` and waits for its answer; returns the room's name (empty when
    // the create failed).
    std::string Host(int node, NodeProbe& probe, const std::optional<std::string>& name, const RoomOptions& options) {
        Hub(node).CreateRoom(probe.id, name, options);
        Until([&] { return probe.Got(RoomMessage::Kind::JoinedRoom) || probe.Got(RoomMessage::Kind::CreateRoomFailed); });
        const RoomMessage* joined = probe.Last(RoomMessage::Kind::JoinedRoom);
        return joined ? joined->room.name : std::string();
    }

    ManualClock clock;

protected:
    virtual LobbyDirectory& Directory(int node) = 0;
    virtual void KillDirectory(int node) = 0;

private:
    // Every player's token is "t-<player>".
    RoomHub::TokenCheck check_ = [](const std::string& player, const std::string& token) {
        return token == "t-" + player;
    };
    std::unique_ptr<RoomHub> hubs_[kNodes];
    std::deque<NodeProbe> probes_;  // stable addresses for the outbox callbacks
};

inline RoomOptions LobbyTable(const std::string& m, int maxPlayers) {
    RoomOptions options;
    options.maxPlayers = maxPlayers;
    options.customProperties = {{"m", m}, {"fp", 1}};
    options.lobbyProperties = {"m"};
    return options;
}

inline RoomOptions PrivateTable() {
    RoomOptions options;
    options.maxPlayers = 2;
    options.isVisible = false;
    options.customProperties = {{"pc", std::string("100")}};
    options.lobbyProperties = {"pc"};
    return options;
}

// --- the scenarios ----------------------------------------------------------------------

using Kind = RoomMessage::Kind;

// A random join on node B lands in node A's older room through RoomElsewhere, even while B
// holds a fitting room of its own; once A's room is full, B's own room is joined in place.
inline void MeetByMatchmaking(LobbyNodes& nodes) {
    const RoomProperties filter{{"m", std::string("ClassicTwoPlayer50")}};
    NodeProbe& watcher = nodes.InLobby(1, "eve");
    NodeProbe& ana = nodes.InLobby(0, "ana");
    const std::string older = nodes.Host(0, ana, std::nullopt, LobbyTable("ClassicTwoPlayer50", 2));
    ASSERT_FALSE(older.empty());
    ASSERT_TRUE(nodes.Until([&] { return watcher.Listed() == std::vector<std::string>{older}; }));
    NodeProbe& cara = nodes.InLobby(1, "cara");
    const std::string newer = nodes.Host(1, cara, std::nullopt, LobbyTable("ClassicTwoPlayer50", 2));
    ASSERT_FALSE(newer.empty());
    EXPECT_NE(newer, older);
    // The lobby of either node lists both, the older first.
    ASSERT_TRUE(nodes.Until([&] { return watcher.Listed() == std::vector<std::string>{older, newer}; }));
    NodeProbe& early = nodes.InLobby(0, "dan");
    ASSERT_TRUE(nodes.Until([&] { return early.Listed() == std::vector<std::string>{older, newer}; }));

    NodeProbe& ben = nodes.InLobby(1, "ben");
    ben.inbox.clear();
    ASSERT_TRUE(nodes.Hub(1).JoinRandomRoom(ben.id, filter));
    ASSERT_EQ(ben.inbox.size(), 1u);
    EXPECT_EQ(ben.inbox[0].kind, Kind::RoomElsewhere);
    EXPECT_EQ(ben.inbox[0].text, LobbyNodes::kAddresses[0]);
    EXPECT_EQ(ben.inbox[0].room.name, older);
    EXPECT_TRUE(nodes.Hub(1).RoomNames("1.4") == std::vector<std::string>{newer});

    // Ben follows to node A with the same sign-in and joins by name.
    NodeProbe& benOnA = nodes.Online(0, "ben");
    ASSERT_TRUE(nodes.Hub(0).JoinRoom(benOnA.id, older));
    const RoomMessage* joined = benOnA.Last(Kind::JoinedRoom);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->player.actorNumber, 2);
    EXPECT_EQ(ana.Last(Kind::PlayerEntered)->player.userId, "ben");

    // The full room leaves matchmaking everywhere; B's own room is the next one.
    ASSERT_TRUE(nodes.Until([&] {
        const RoomMessage* list = watcher.Last(Kind::RoomListUpdate);
        return list && list->rooms.size() == 2 && list->rooms[0].playerCount == 2;
    }));
    NodeProbe& late = nodes.Online(1, "fay");
    ASSERT_TRUE(nodes.Hub(1).JoinRandomRoom(late.id, filter));
    ASSERT_NE(late.Last(Kind::JoinedRoom), nullptr);
    EXPECT_EQ(late.Last(Kind::JoinedRoom)->room.name, newer);
    EXPECT_FALSE(late.Got(Kind::RoomElsewhere));

    // Both full: nothing fits on either node.
    ASSERT_TRUE(nodes.Until([&] {
        const RoomMessage* list = early.Last(Kind::RoomListUpdate);
        return list && list->rooms.size() == 2 && list->rooms[1].playerCount == 2;
    }));
    NodeProbe& last = nodes.Online(0, "gus");
    EXPECT_FALSE(nodes.Hub(0).JoinRandomRoom(last.id, filter));
    EXPECT_TRUE(last.Got(Kind::JoinRandomFailed));
}

// A private room made on node A is found by its code from node B, without being listed; its
// code cannot be taken on B, and a closed room of another node is refused at once.
inline void MeetByPrivateCode(LobbyNodes& nodes) {
    NodeProbe& watcher = nodes.InLobby(1, "eve");
    NodeProbe& ana = nodes.Online(0, "ana");
    ASSERT_EQ(nodes.Host(0, ana, std::string("04512345"), PrivateTable()), "04512345");

    NodeProbe& ben = nodes.Online(1, "ben");
    ASSERT_TRUE(nodes.Until([&] {
        ben.inbox.clear();
        nodes.Hub(1).JoinRoom(ben.id, "04512345");
        return ben.Got(Kind::RoomElsewhere);
    }));
    ASSERT_EQ(ben.inbox.size(), 1u);
    EXPECT_EQ(ben.inbox[0].text, LobbyNodes::kAddresses[0]);
    EXPECT_EQ(ben.inbox[0].room.name, "04512345");
    EXPECT_TRUE(watcher.Listed().empty());

    NodeProbe& benOnA = nodes.Online(0, "ben");
    ASSERT_TRUE(nodes.Hub(0).JoinRoom(benOnA.id, "04512345"));
    EXPECT_EQ(benOnA.Last(Kind::JoinedRoom)->room.Property("pc"), RoomProperty(std::string("100")));

    // The code is taken on every node.
    NodeProbe& cara = nodes.Online(1, "cara");
    EXPECT_TRUE(nodes.Host(1, cara, std::string("04512345"), PrivateTable()).empty());
    ASSERT_NE(cara.Last(Kind::CreateRoomFailed), nullptr);
    EXPECT_EQ(cara.Last(Kind::CreateRoomFailed)->text, "A game with the specified id already exist.");

    // Full, then closed: refused on B at once, as A itself would.
    NodeProbe& dan = nodes.Online(1, "dan");
    ASSERT_TRUE(nodes.Until([&] {
        dan.inbox.clear();
        nodes.Hub(1).JoinRoom(dan.id, "04512345");
        return dan.Got(Kind::JoinRoomFailed);
    }));
    EXPECT_EQ(dan.Last(Kind::JoinRoomFailed)->text, "Game full");
    ASSERT_TRUE(nodes.Hub(0).LeaveRoom(benOnA.id));
    ASSERT_TRUE(nodes.Hub(0).SetRoomOpen(ana.id, false));
    ASSERT_TRUE(nodes.Until([&] {
        dan.inbox.clear();
        nodes.Hub(1).JoinRoom(dan.id, "04512345");
        return dan.Got(Kind::JoinRoomFailed) && dan.Last(Kind::JoinRoomFailed)->text == "Game closed";
    }));

    // Once the room is gone its code is free on the other node.
    ASSERT_TRUE(nodes.Hub(0).LeaveRoom(ana.id));
    NodeProbe& fay = nodes.Online(1, "fay");
    ASSERT_TRUE(nodes.Until([&] {
        fay.inbox.clear();
        return nodes.Host(1, fay, std::string("04512345"), PrivateTable()) == "04512345";
    }));
}

// Both nodes ask for the same code before either heard of the other's room: exactly one
// gets it. Assigned names never clash.
inline void NamesStayUniqueOverNodes(LobbyNodes& nodes) {
    for (int round = 0; round < 3; ++round) {
        const std::string code = "7000000" + std::to_string(round);
        NodeProbe& onA = nodes.Online(0, "ana");
        NodeProbe& onB = nodes.Online(1, "ben");
        nodes.Hub(0).CreateRoom(onA.id, code, PrivateTable());
        nodes.Hub(1).CreateRoom(onB.id, code, PrivateTable());
        const auto answered = [](const NodeProbe& p) { return p.Got(Kind::JoinedRoom) || p.Got(Kind::CreateRoomFailed); };
        ASSERT_TRUE(nodes.Until([&] { return answered(onA) && answered(onB); })) << code;
        EXPECT_NE(onA.Got(Kind::JoinedRoom), onB.Got(Kind::JoinedRoom)) << code;
    }

    std::vector<std::string> assigned;
    for (int i = 0; i < 6; ++i) {
        const int node = i % LobbyNodes::kNodes;
        NodeProbe& probe = nodes.Online(node, "p" + std::to_string(i));
        assigned.push_back(nodes.Host(node, probe, std::nullopt, LobbyTable("QuickTwoPlayer10", 2)));
        EXPECT_FALSE(assigned.back().empty());
    }
    std::sort(assigned.begin(), assigned.end());
    EXPECT_EQ(std::adjacent_find(assigned.begin(), assigned.end()), assigned.end());
}

// Node A dies with two rooms: every other lobby drops them, matchmaking no longer sends
// anyone there, and A's private code is free again; B's own rooms are untouched.
inline void ADeadNodeTakesOnlyItsRoomsAlong(LobbyNodes& nodes) {
    NodeProbe& watcher = nodes.InLobby(1, "eve");
    NodeProbe& ana = nodes.Online(0, "ana");
    const std::string publicOnA = nodes.Host(0, ana, std::nullopt, LobbyTable("ClassicTwoPlayer50", 2));
    NodeProbe& ben = nodes.Online(0, "ben");
    ASSERT_EQ(nodes.Host(0, ben, std::string("55555555"), PrivateTable()), "55555555");
    NodeProbe& cara = nodes.Online(1, "cara");
    const std::string publicOnB = nodes.Host(1, cara, std::nullopt, LobbyTable("ClassicTwoPlayer50", 2));
    ASSERT_TRUE(nodes.Until([&] { return watcher.Listed() == std::vector<std::string>{publicOnA, publicOnB}; }));

    nodes.Kill(0);
    ASSERT_TRUE(nodes.Until([&] { return watcher.Listed() == std::vector<std::string>{publicOnB}; }));
    NodeProbe& dan = nodes.Online(1, "dan");
    ASSERT_TRUE(nodes.Hub(1).JoinRandomRoom(dan.id, {{"m", std::string("ClassicTwoPlayer50")}}));
    EXPECT_EQ(dan.Last(Kind::JoinedRoom)->room.name, publicOnB);
    NodeProbe& fay = nodes.Online(1, "fay");
    EXPECT_FALSE(nodes.Hub(1).JoinRoom(fay.id, "55555555"));
    EXPECT_EQ(fay.Last(Kind::JoinRoomFailed)->text, "Game does not exist");
    ASSERT_TRUE(nodes.Until([&] {
        fay.inbox.clear();
        return nodes.Host(1, fay, std::string("55555555"), PrivateTable()) == "55555555";
    }));
}

}  // namespace tavorin::testing
