#include "MatchTestSupport.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::Services;

constexpr int kBeforeHomeColumn = board::kPathLength - board::kHomeColumn - 1;  // path index 50

TableOptions Options(int humans, int bots, MyGameMode mode, std::uint64_t seed) {
    TableOptions o;
    o.humans = humans;
    o.bots = bots;
    o.mode = mode;
    o.type = humans + bots == 2 ? MyGameType::TwoPlayer : MyGameType::FourPlayer;
    o.seed = seed;
    return o;
}

// Every pawn in play stands on the last shared square of its path. With the home lock
// closed no roll moves any of them: the rules let such a match run on for ever.
void HoldEveryPawnBeforeHome(GameGUIController& gui) {
    BoardState& state = gui.board().State();
    for (int id = 0; id < board::kPawnCount; ++id) {
        const auto pawn = static_cast<board::PawnId>(id);
        if (state.pawns[pawn].seat < 0) continue;
        state.pawns[pawn].position = kBeforeHomeColumn;
        state.pawns[pawn].isOnBoard = true;
        state.squares[board::PathSquare(board::PositionOf(pawn), kBeforeHomeColumn)].Add(pawn);
    }
}

struct StalemateCase {
    const char* label;
    int humans;
    int bots;
    MyGameMode mode;
};

TEST(MatchOutcome, StalemateOfTheRulesStopsAtTheTurnCapWithoutFailure) {
    const std::vector<StalemateCase> cases = {
        {"one human one bot master", 1, 1, MyGameMode::Master},
        {"two humans quick", 2, 0, MyGameMode::Quick},
        {"two humans two bots master", 2, 2, MyGameMode::Master},
    };
    std::uint64_t seed = 61;
    for (const StalemateCase& c : cases) {
        Services services;
        TableOptions o = Options(c.humans, c.bots, c.mode, seed++);
        o.turnCap = 40;
        MultiClientTable& table = services.Table(o);
        ASSERT_TRUE(table.Gather()) << c.label << ": " << table.Error();
        table.StartAll();
        for (int h = 0; h < table.HumanCount(); ++h) HoldEveryPawnBeforeHome(table.gui(h));
        EXPECT_EQ(table.Play(), MatchOutcome::TurnCapReached) << c.label << ": " << table.Error();
        EXPECT_EQ(table.TurnsPlayed(), o.turnCap + 1) << c.label;
        EXPECT_EQ(table.TurnsWithoutMove(), table.TurnsPlayed()) << c.label;
        EXPECT_EQ(table.DivergedAtMove(), 0) << c.label;
        EXPECT_NE(table.Error().find("turn cap reached"), std::string::npos) << c.label << ": " << table.Error();
        for (int h = 0; h < table.HumanCount(); ++h) {
            EXPECT_FALSE(table.gui(h).FinishWindowActive) << c.label;
            EXPECT_EQ(table.gui(h).ActivePlayersInRoom, c.humans + c.bots) << c.label;
        }
    }
}

// A client that stops answering (its match screen gone, its connection kept) leaves the
// others waiting for its hand-over: the match hangs, and that is a failure, not a cap.
TEST(MatchOutcome, ClientThatStopsAnsweringIsAHang) {
    Services services;
    TableOptions o = Options(2, 2, MyGameMode::Classic, 71);
    o.stallSeconds = 120;
    MultiClientTable& table = services.Table(o);
    ASSERT_TRUE(table.Gather()) << table.Error();
    table.StartAll();
    ASSERT_TRUE(table.RunUntil([&] { return table.human(0).moves > 4; })) << table.Error();
    table.Freeze(1);
    EXPECT_EQ(table.Play(), MatchOutcome::Hung);
    EXPECT_NE(table.Error().find("no turn and no move"), std::string::npos) << table.Error();
    EXPECT_LE(table.TurnsPlayed(), o.turnCap);
}

// One client's board differs from the others' from the start: the board each client had
// as the first move started reports it.
TEST(MatchOutcome, BoardsThatDifferAreADivergence) {
    Services services;
    MultiClientTable& table = services.Table(Options(2, 0, MyGameMode::Classic, 81));
    ASSERT_TRUE(table.Gather()) << table.Error();
    table.StartAll();
    HoldEveryPawnBeforeHome(table.gui(1));
    EXPECT_EQ(table.Play(), MatchOutcome::Diverged);
    EXPECT_EQ(table.DivergedAtMove(), 1);
    EXPECT_NE(table.Error().find("boards differ before move 1"), std::string::npos) << table.Error();
}

}  // namespace
}  // namespace tavorin
