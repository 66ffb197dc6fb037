/*
 * Plays matches on several clients at once and lets one human leave at a different moment in each
 * test: while the others wait for it, on its own turn, after it has finished, and as the last
 * opponent. Each test gathers the table, starts clients, runs until a condition holds, makes the
 * player leave, and then reads what the remaining clients show. A seat is found by the player's
 * id, since a human's index at the table is not its seat number.
 */
#include "MatchTestSupport.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::Services;

// The fee is fixed here so that a test can work out the prize and the final balances from it.
TableOptions Options(int humans, int bots, MyGameMode mode, std::uint64_t seed) {
    TableOptions o = testing::TableOf(humans, bots, mode, seed);
    o.fee = 50;
    return o;
}

// The seat of human `h` as client `viewer` numbers it.
int SeatOf(MultiClientTable& table, int viewer, int h) {
    const auto& seats = table.gui(viewer).state().playerObjects;
    for (int s = 0; s < static_cast<int>(seats.size()); ++s) {
        if (seats[s]->id == table.human(h).id) return s;
    }
    return -1;
}

// A failed ASSERT returns from this helper only, so a missing seat skips the checks below, which
// index by it, but does not stop the calling test.
void ExpectSeatGone(MultiClientTable& table, int viewer, int h, const char* label) {
    GameGUIController& gui = table.gui(viewer);
    const int seat = SeatOf(table, viewer, h);
    ASSERT_GE(seat, 0) << label;
    EXPECT_TRUE(gui.Panel(seat).left) << label;
    EXPECT_FALSE(gui.Panel(seat).Active) << label;
    for (int i = 0; i < board::kPawnsPerSeat; ++i) {
        // A pawn still in its base also reads -1, so this holds for pawns that were never moved
        // out as well as for those taken off.
        EXPECT_EQ(gui.game().SeatPawn(seat, i)->currentPosition(), -1)
            << label << ": a departed seat's pawn stays on the board";
    }
}

TEST(LeaveMatch, PlayerGoneDuringTheReadyWaitIsSkippedAndTheOthersPlayOn) {
    Services services;
    MultiClientTable& table = services.Table(Options(3, 1, MyGameMode::Classic, 41));
    ASSERT_TRUE(table.Gather()) << table.Error();
    table.StartMatch(0);
    table.StartMatch(1);
    // Client 2 has not announced: the others wait for it.
    services.clock.Advance(2.0);
    EXPECT_FALSE(table.gui(0).AllPlayersReady);
    table.human(2).room->LeaveRoom();
    ASSERT_TRUE(table.RunUntil([&] { return table.gui(0).AllPlayersReady && table.gui(1).AllPlayersReady; }, 10));
    ExpectSeatGone(table, 0, 2, "ready wait");
    ASSERT_TRUE(table.PlayToEnd()) << table.Error();
    // Shows that the match really went on after the departure instead of ending at once, which
    // would also satisfy PlayToEnd.
    EXPECT_GT(table.MovesCompared(), 20);
}

TEST(LeaveMatch, CurrentHumanLeavesAndTheTurnGoesToTheNextSeatOnEveryClient) {
    Services services;
    MultiClientTable& table = services.Table(Options(3, 1, MyGameMode::Master, 42));
    ASSERT_TRUE(table.Gather()) << table.Error();
    table.StartAll();
    // Wait until human 1 is to move and has moved at least once before.
    ASSERT_TRUE(table.RunUntil([&] {
        GameGUIController& g = table.gui(1);
        // Read on client 1 itself, where its own seat is myIndex, so the departure happens during
        // its turn.
        return table.human(1).moves > 10 && g.state().currentPlayerIndex == g.state().myIndex && g.state().isMyTurn;
    }));
    const int seat = SeatOf(table, 0, 1);
    table.Leave(1);
    EXPECT_TRUE(table.human(1).menuOpened);
    ASSERT_TRUE(table.RunUntil([&] { return table.gui(0).Panel(seat).left && table.gui(2).Panel(seat).left; }, 5));
    for (const int viewer : {0, 2}) {
        ExpectSeatGone(table, viewer, 1, "current leaves");
        EXPECT_NE(table.gui(viewer).state().currentPlayerIndex, seat);
    }
    ASSERT_TRUE(table.PlayToEnd()) << table.Error();
}

TEST(LeaveMatch, FinishedPlayerLeavingKeepsPlaceAndCountOfPlayingSeats) {
    Services services;
    MultiClientTable& table = services.Table(Options(4, 0, MyGameMode::Quick, 43));
    ASSERT_TRUE(table.Gather()) << table.Error();
    table.StartAll();
    int finished = -1;
    ASSERT_TRUE(table.RunUntil([&] {
        for (int h = 0; h < 4; ++h) {
            if (table.gui(h).iFinished) finished = h;
        }
        return finished >= 0;
    }, 20000));
    // Any human but the finished one will do: with four humans, finished 3 gives viewer 0.
    const int viewer = (finished + 1) % 4;
    const int seat = SeatOf(table, viewer, finished);
    // The count below must be taken after the viewer has learned of the finish, because a finish
    // already lowers ActivePlayersInRoom.
    ASSERT_TRUE(table.RunUntil([&] { return table.gui(viewer).Panel(seat).finished; }, 5));
    const int playing = table.gui(viewer).ActivePlayersInRoom;
    table.Leave(finished);  // opens the finish window first
    EXPECT_TRUE(table.gui(finished).FinishWindowActive);
    EXPECT_FALSE(table.gui(finished).HasLeft());
    // For a finished player the first request only opened the window; this second call is the one
    // that departs.
    table.gui(finished).LeaveGame(true);
    ASSERT_TRUE(table.gui(finished).HasLeft());
    services.clock.Advance(0.5);
    // The seat left the count when it finished. Lowering it again for the departure would make the
    // viewer believe one player fewer is still playing.
    EXPECT_EQ(table.gui(viewer).ActivePlayersInRoom, playing);
    EXPECT_FALSE(table.gui(viewer).Panel(seat).left);
    EXPECT_TRUE(table.human(viewer).MatchScreen()->Image("Player" + std::to_string(table.gui(viewer).PositionOfSeat(seat)) + "Position").IsVisible());
    ASSERT_TRUE(table.PlayToEnd()) << table.Error();
}

TEST(LeaveMatch, LastOpponentLeavingGivesFirstPlaceAndThePrize) {
    Services services;
    const TableOptions o = Options(2, 0, MyGameMode::Classic, 44);
    MultiClientTable& table = services.Table(o);
    ASSERT_TRUE(table.Gather()) << table.Error();
    table.StartAll();
    ASSERT_TRUE(table.RunUntil([&] { return table.human(0).moves > 6; }));
    table.Leave(1);
    ASSERT_TRUE(table.RunUntil([&] { return table.gui(0).FinishWindowActive; }, 5));
    GameGUIController& gui = table.gui(0);
    ASSERT_FALSE(gui.playersFinished.empty());
    EXPECT_EQ(gui.playersFinished.front()->id, gui.myId);
    // Integer arithmetic: a fee of 50 loses a tenth, 5, and the remaining 45 from each of two
    // players makes 90. The winner therefore ends 40 above the starting coins and the leaver 50
    // below.
    const int prize = (o.fee - o.fee / 10) * 2;
    EXPECT_EQ(table.human(0).session.myPlayerData.GetCoins(), o.startingCoins - o.fee + prize);
    EXPECT_EQ(table.human(0).session.myPlayerData.GetTwoPlayerWins(), 1);
    // The one who left paid the fee and won nothing.
    EXPECT_EQ(table.human(1).session.myPlayerData.GetCoins(), o.startingCoins - o.fee);
}

}  // namespace
}  // namespace tavorin
