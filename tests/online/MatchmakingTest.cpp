/*
 * Checks who meets whom at a table, how empty seats turn into bots and when the match opens, in
 * several tests playing on to the last move. Clients choose a table, the shared clock runs, and
 * the results are read from the room snapshot, each client's tableChoice and match state, and the
 * timeline of timed entries per client. The order of ChooseTable calls matters: the first client
 * creates the room and is index 0 in the timeline, and later ones search after a pause so that the
 * room is there to be found.
 */
#include "OnlineTestSupport.h"

#include "rules/BotMoves.h"

#include <gtest/gtest.h>

#include <numeric>

namespace tavorin {
namespace {

using testing::CountOf;
using testing::Services;

// Gives an empty string outside a room, so two clients without rooms would compare equal. Callers
// establish that both are in a room or a match first.
std::string RoomOf(OnlineClient& c) {
    const RoomSnapshot* room = c.room->CurrentRoom();
    return room ? room->name : std::string();
}

// Lists the seats in board order, with each bot reduced to "bot". Equal lists therefore mean the
// same people in the same seats, not the same bot names. The client must be in a match.
std::vector<std::string> SeatIds(OnlineClient& c) {
    std::vector<std::string> ids;
    for (const auto& seat : c.Match()->state().playerObjects) ids.push_back(seat->isBot ? "bot" : seat->id);
    return ids;
}

TEST(OnlineMatchmaking, TwoPlayersOfTheSameTableMeetAndPlayTheMatchToTheEnd) {
    Services s;
    OnlineClient& a = s.Player();
    OnlineClient& b = s.Player();
    s.table.ChooseTable(a, MyGameType::TwoPlayer, MyGameMode::Quick, 50);
    s.table.RunFor(1);
    s.table.ChooseTable(b, MyGameType::TwoPlayer, MyGameMode::Quick, 50);
    ASSERT_TRUE(s.table.RunUntil([&] { return a.InMatch() && b.InMatch(); }, 30));
    EXPECT_EQ(RoomOf(a), RoomOf(b));
    // Slots number a client's opponents, not the seats of the table, so each player finds the
    // other in its own slot 0.
    EXPECT_EQ(a.tableChoice.opponentsIDs[0], b.manager->PlayFabId);
    EXPECT_EQ(b.tableChoice.opponentsIDs[0], a.manager->PlayFabId);
    EXPECT_EQ(SeatIds(a), SeatIds(b));
    EXPECT_EQ(a.tableChoice.firstPlayerInGame, b.tableChoice.firstPlayerInGame);
    ASSERT_TRUE(s.table.PlayToEnd()) << s.table.Error();
    // Guards against a match that ends almost at once, where agreement between the clients would
    // prove little.
    EXPECT_GT(s.table.MovesCompared(), 10);
    for (OnlineClient* c : {&a, &b}) {
        EXPECT_EQ(std::count(c->Loaded().begin(), c->Loaded().end(), "GameScene"), 1);
        EXPECT_EQ(c->session.myPlayerData.GetPlayedGamesCount(), 1);
        const std::vector<std::int64_t> changes = s.table.WalletChanges(*c);
        ASSERT_FALSE(changes.empty());
        // The table's fee is the first change to reach the wallet, ahead of any prize.
        EXPECT_EQ(changes.front(), -50);
    }
}

TEST(OnlineMatchmaking, LeavingTheFinishedMatchOpensTheMenuAgainAndTheWalletFollowedTheRecord) {
    Services s;
    OnlineClient& a = s.Player(1000);
    s.table.ChooseTable(a, MyGameType::TwoPlayer, MyGameMode::Quick, 20);
    ASSERT_TRUE(s.table.RunUntil([&] { return a.InMatch(); }, 60));
    ASSERT_TRUE(s.table.PlayToEnd()) << s.table.Error();
    ASSERT_TRUE(a.Match()->FinishWindowActive);
    a.app->CurrentScreen()->Button("FinishLeaveButton").Click();
    ASSERT_TRUE(s.table.RunUntil([&] { return a.OnMenu(); }, 5));
    EXPECT_FALSE(a.InMatch());
    EXPECT_FALSE(a.room->InRoom());
    // The whole history is compared, so a scene loaded twice or a detour on the way back to the
    // menu would fail here.
    EXPECT_EQ(a.Loaded(), (std::vector<std::string>{"StartScene", "MenuScene", "GameScene", "MenuScene"}));
    const auto coins = a.session.myPlayerData.GetCoins();
    // The balance may be absent, so it is checked before it is dereferenced below.
    ASSERT_TRUE(coins);
    s.table.RunFor(0.5);
    EXPECT_EQ(a.Menu().Text("coinsText").Text(), std::to_string(*coins) + " coins");
    // The fee, and a prize when there was one, reached the database as changes from the
    // balance set before the match.
    const std::vector<std::int64_t> changes = s.table.WalletChanges(a);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), -20);
    // With no prize the changes are just -20 and the record must hold 980; a prize raises both
    // sides alike.
    EXPECT_EQ(1000 + std::accumulate(changes.begin(), changes.end(), std::int64_t{0}), *coins);
}

// One pair of table choices. Each row differs in just the setting its label names, so a failure
// points at the part of the matchmaking value that was ignored.
struct Apart {
    const char* label;
    MyGameType typeA, typeB;
    MyGameMode modeA, modeB;
    int feeA, feeB;
};

TEST(OnlineMatchmaking, ADifferentFeeModeOrTypeNeverMeets) {
    const Apart cases[] = {
        {"fee", MyGameType::TwoPlayer, MyGameType::TwoPlayer, MyGameMode::Classic, MyGameMode::Classic, 10, 20},
        {"mode", MyGameType::FourPlayer, MyGameType::FourPlayer, MyGameMode::Classic, MyGameMode::Master, 50, 50},
        {"type", MyGameType::TwoPlayer, MyGameType::FourPlayer, MyGameMode::Quick, MyGameMode::Quick, 100, 100},
    };
    for (const Apart& c : cases) {
        Services s;
        OnlineClient& a = s.Player();
        OnlineClient& b = s.Player();
        s.table.ChooseTable(a, c.typeA, c.modeA, c.feeA);
        s.table.RunFor(1);
        s.table.ChooseTable(b, c.typeB, c.modeB, c.feeB);
        s.table.RunFor(1);
        // Needed before the names are compared, since a client outside a room would give an empty
        // name and differ for the wrong reason.
        ASSERT_TRUE(a.room->InRoom() && b.room->InRoom()) << c.label;
        EXPECT_NE(RoomOf(a), RoomOf(b)) << c.label;
        EXPECT_EQ(a.room->CurrentRoom()->PlayerCount(), 1) << c.label;
        // Client 1 is b: it found no room that fits and opened its own.
        EXPECT_EQ(CountOf(s.table, 1, "room created"), 1) << c.label;
        // Each is alone: each gets bots only, never the other player.
        ASSERT_TRUE(s.table.RunUntil([&] { return a.InMatch() && b.InMatch(); }, 30)) << c.label;
        for (OnlineClient* p : {&a, &b}) {
            for (const auto& seat : p->Match()->state().playerObjects) {
                EXPECT_TRUE(seat->isBot || seat->id == p->manager->PlayFabId) << c.label;
            }
        }
    }
}

TEST(OnlineMatchmaking, TheRoomCarriesTheMatchmakingValueTheBotListsAndTheFirstSeat) {
    Services s;
    OnlineClient& a = s.Player();
    s.table.ChooseTable(a, MyGameType::FourPlayer, MyGameMode::Master, 250);
    s.table.RunFor(0.5);
    const RoomSnapshot* room = a.room->CurrentRoom();
    ASSERT_NE(room, nullptr);
    // Mode, type and fee are joined without separators: Master, FourPlayer and 250.
    EXPECT_EQ(room->Property("m"), RoomProperty(std::string("MasterFourPlayer250")));
    EXPECT_EQ(room->maxPlayers, 4);
    EXPECT_EQ(room->lobbyProperties, (std::vector<std::string>{"m", "v"}));
    const auto* bt = std::get_if<std::string>(&room->properties.at("bt"));
    ASSERT_NE(bt, nullptr);
    const auto moves = ExtractBotMoves(*bt);
    ASSERT_TRUE(moves);
    // The client's own lists must equal what the room's text parses to, because other clients get
    // their bot turns from that same text.
    EXPECT_EQ(a.tableChoice.botDiceValues, moves->diceValues);
    EXPECT_EQ(a.tableChoice.botDelays, moves->delays);
    const auto* fp = std::get_if<std::int32_t>(&room->properties.at("fp"));
    ASSERT_NE(fp, nullptr);
    // The first seat is an index into the four seats, hence 0 to 3.
    EXPECT_GE(*fp, 0);
    EXPECT_LE(*fp, 3);
    EXPECT_EQ(a.tableChoice.firstPlayerInGame, *fp);
}

TEST(OnlineBots, ALonePlayerAtAFourSeatTableGetsThreeBotsAfterTheWaits) {
    Services s;
    OnlineClient& a = s.Player();
    s.table.ChooseTable(a, MyGameType::FourPlayer, MyGameMode::Classic, 10);
    ASSERT_TRUE(s.table.RunUntil([&] { return a.InMatch(); }, 60));
    const double created = s.table.TimeOf(0, "room created");
    const double armed = s.table.TimeOf(0, "bot timer armed");
    const double fired = s.table.TimeOf(0, "bot timer fired");
    ASSERT_GE(created, 0);
    EXPECT_NEAR(armed, created, 0.2);
    // The tolerance only absorbs rounding from adding up clock steps of 1/20 s.
    EXPECT_NEAR(fired - armed, 5.0, 1e-6);
    double last = 0;
    for (int slot = 0; slot < 3; ++slot) {
        const double added = s.table.TimeOf(0, "bot added _BOT" + std::to_string(slot));
        ASSERT_GE(added, 0) << slot;
        // Counted from the timer firing, slot 0 fills after 3.0 to 3.9 s, slot 1 after 4.0 to 4.9
        // s and slot 2 after 5.0 to 5.9 s. The ranges do not overlap, so bots arrive in slot
        // order.
        EXPECT_GE(added - fired, 3.0 + slot - 1e-6) << slot;
        EXPECT_LE(added - fired, 3.0 + slot + 0.9 + 1e-6) << slot;
        last = std::max(last, added);
        EXPECT_EQ(a.tableChoice.opponentsIDs[slot], "_BOT" + std::to_string(slot));
    }
    // The match opens 3 s after the last bot sits down, which is at most 5 + 5.9 + 3 = 13.9 s
    // after the timer was armed.
    EXPECT_NEAR(s.table.TimeOf(0, "match screen opened") - last, 3.0, 1e-6);
    EXPECT_EQ(a.Match()->state().playerObjects.size(), 4u);
    EXPECT_EQ(CountOf(s.table, 0, "match screen opened"), 1);
    ASSERT_TRUE(s.table.PlayToEnd()) << s.table.Error();
}

TEST(OnlineBots, ATwoSeatTableWithOnePlayerGetsOneBotInSlotZero) {
    Services s;
    OnlineClient& a = s.Player();
    s.table.ChooseTable(a, MyGameType::TwoPlayer, MyGameMode::Classic, 10);
    // The lobby with its bot seated, before the match screen replaces the menu.
    ASSERT_TRUE(s.table.RunUntil([&] { return CountOf(s.table, 0, "bot added") > 0; }, 60));
    EXPECT_EQ(a.Menu().Image("OppoProgressBar1").IsVisible(), false);
    ASSERT_TRUE(s.table.RunUntil([&] { return a.InMatch(); }, 60));
    EXPECT_EQ(a.tableChoice.opponentsIDs[0], "_BOT0");
    // With two seats there is only one opponent, so slot 1 must stay empty.
    EXPECT_TRUE(a.tableChoice.opponentsIDs[1].empty());
    EXPECT_EQ(CountOf(s.table, 0, "bot added"), 1);
}

TEST(OnlineBots, TwoPeopleAndTwoBotsPlayIdenticalBotTurnsOnBothClients) {
    Services s;
    OnlineClient& a = s.Player();
    OnlineClient& b = s.Player();
    s.table.ChooseTable(a, MyGameType::FourPlayer, MyGameMode::Classic, 20);
    s.table.RunFor(4);  // the joiner comes 4 s after the creator
    s.table.ChooseTable(b, MyGameType::FourPlayer, MyGameMode::Classic, 20);
    ASSERT_TRUE(s.table.RunUntil([&] { return a.InMatch() && b.InMatch(); }, 60));
    // The joiner restarted the 5 s wait once its profile was counted.
    EXPECT_GE(s.table.TimeOf(0, "bot timer fired") - s.table.TimeOf(0, "player joined"), 5.0 - 1e-6);
    // A single firing shows that the join replaced the running wait. Armed near 0 s, it would have
    // fired near 5 s; with b joining near 4 s it fires near 9 s instead.
    EXPECT_EQ(CountOf(s.table, 0, "bot timer fired"), 1);
    for (OnlineClient* c : {&a, &b}) {
        // Slot 0 holds the other person on both clients, so the bots take slots 1 and 2 on each.
        EXPECT_EQ(c->tableChoice.opponentsIDs[1], "_BOT1");
        EXPECT_EQ(c->tableChoice.opponentsIDs[2], "_BOT2");
        EXPECT_EQ(CountOf(s.table, c->index, "bot added"), 2);
        EXPECT_EQ(CountOf(s.table, c->index, "match screen opened"), 1);
    }
    // Each client plays the bots' turns from its own copy of these lists, so a difference here
    // would make the boards drift apart.
    EXPECT_EQ(a.tableChoice.botDiceValues, b.tableChoice.botDiceValues);
    EXPECT_EQ(a.tableChoice.botDelays, b.tableChoice.botDelays);
    EXPECT_EQ(SeatIds(a), SeatIds(b));
    ASSERT_TRUE(s.table.PlayToEnd()) << s.table.Error();
    // Zero stands for no divergence; the move count below shows that enough moves were compared
    // for that to mean something.
    EXPECT_EQ(s.table.DivergedAtMove(), 0);
    EXPECT_GT(s.table.MovesCompared(), 10);
}

TEST(OnlineBots, AFullFourSeatTableClosesAndStartsThreeSecondsAfterTheLastProfile) {
    Services s;
    std::vector<OnlineClient*> players;
    for (int i = 0; i < 4; ++i) players.push_back(&s.Player());
    for (OnlineClient* p : players) {
        s.table.ChooseTable(*p, MyGameType::FourPlayer, MyGameMode::Classic, 10);
        // The pause lets each player enter the room before the next one searches, so all four
        // gather at one table.
        s.table.RunFor(0.5);
    }
    ASSERT_TRUE(s.table.RunUntil(
        [&] { return std::all_of(players.begin(), players.end(), [](OnlineClient* p) { return p->InMatch(); }); }, 30));
    EXPECT_EQ(CountOf(s.table, 0, "bot added"), 0);
    // A full table is closed to further players once it starts.
    EXPECT_FALSE(players[0]->room->CurrentRoom()->isOpen);
    double lastJoin = 0;
    for (const TimelineEntry& e : s.table.Timeline()) {
        // Later entries overwrite earlier ones, so the loop ends with the third and last join that
        // client 0 saw. The 3 s before the match screen are measured from that one.
        if (e.client == 0 && e.text.starts_with("player joined")) lastJoin = e.time;
    }
    EXPECT_NEAR(s.table.TimeOf(0, "match screen opened") - lastJoin, 3.0, 1e-6);
    for (OnlineClient* p : players) EXPECT_EQ(SeatIds(*p), SeatIds(*players[0]));
}

}  // namespace
}  // namespace tavorin
