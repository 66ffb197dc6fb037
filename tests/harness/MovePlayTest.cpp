// The board keepers without a screen (the services' referee) play bots through
// rules::PlayBotTurn: from the same lists it plays the match controller's matches to the same
// places and the same board, dead boards included.
#include "harness/HeadlessMatch.h"
#include "platform/Random.h"
#include "rules/BoardDigest.h"
#include "rules/MatchEnd.h"
#include "rules/MovePlay.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavorin::sim {
namespace {

// Plays a whole match with a bare loop over the rules functions and holds the outcome against
// HeadlessMatch. PlayWithMovePlay sets up the pawns, then before each turn looks for a dead board,
// plays the current seat, records a finish and passes on to the next seat. Played carries the
// places and the last board back. The test feeds both sides one TableSetup and compares only
// matches that ended before the turn cap.
struct Played {
    std::vector<int> placings;
    BoardState state;
};

Played PlayWithMovePlay(const TableSetup& setup) {
    Played played;
    const rules::RuleSet rules = rules::RuleSet::ForMode(setup.mode);
    std::array<std::array<board::PawnId, board::kPawnsPerSeat>, board::kPositions> pawns{};
    for (int seat = 0; seat < setup.seats; ++seat) {
        for (int i = 0; i < board::kPawnsPerSeat; ++i) {
            pawns[seat][i] = board::MakePawnId(PositionOfSeat(seat, setup.seats, 0), i);
            played.state.pawns[pawns[seat][i]].seat = static_cast<std::int8_t>(seat);
        }
    }
    rules::TurnState turn;
    std::vector<bool> finished(static_cast<std::size_t>(setup.seats), false);
    std::size_t listIndex = rules::BotListIndex(0, setup.botDelays.size());
    // The remainder keeps the seat a valid index into pawns and finished: with two seats, a
    // firstSeat of 3 starts seat 1.
    int current = setup.firstSeat % setup.seats;
    MatchRecord record;
    for (int turns = 0; turns < setup.turnCap; ++turns) {
        rules::SeatsPlaying playing{};
        for (int s = 0; s < setup.seats; ++s) playing[s] = !finished[s];
        // Checked before the turn, so no seat plays on a dead board. Seats that finished earlier
        // already stand in record.placings, and the standing's seats go in behind them.
        if (rules::BoardIsDead(played.state, rules, playing)) {
            const rules::Standing standing = rules::DeadBoardStanding(played.state, playing);
            for (int i = 0; i < standing.count; ++i) record.placings.push_back(standing.seats[i]);
            break;
        }
        turn.SixStepsCount = 0;
        // RecordFinish runs only when PlayBotTurn returns true, and its own true ends the match.
        if (rules::PlayBotTurn(played.state, rules, turn, pawns[current], current, setup.botDiceValues,
                               setup.botDelays.size(), listIndex) &&
            RecordFinish(record, finished, current, setup.seats)) {
            break;
        }
        current = NextSeat(current, setup.seats, finished);
    }
    played.placings = record.placings;
    return played;
}

TEST(MovePlay, BotTurnsPlayTheMatchControllersMatches) {
    int compared = 0;
    for (const MyGameMode mode : {MyGameMode::Classic, MyGameMode::Master, MyGameMode::Quick}) {
        for (const int seats : {2, 4}) {
            for (std::uint64_t seed = 1; seed <= 12; ++seed) {
                SCOPED_TRACE(std::string(ToString(mode)) + ", " + std::to_string(seats) + " seats, seed " +
                             std::to_string(seed));
                TableSetup setup;
                setup.mode = mode;
                setup.seats = seats;
                SeededRandom random(seed * 7919);
                MakeBotLists(random, setup.botDiceValues, setup.botDelays);
                setup.firstSeat = static_cast<int>(seed) % seats;
                HeadlessMatch match(setup);
                const MatchRecord slow = match.Play();
                ASSERT_EQ(slow.error, "");
                if (slow.turnCapReached) continue;
                const Played fast = PlayWithMovePlay(setup);
                EXPECT_EQ(fast.placings, slow.placings);
                EXPECT_EQ(SharedBoardText(fast.state, seats), SharedBoardText(match.State(), seats));
                ++compared;
            }
        }
    }
    // Three modes, two seat counts and twelve seeds make 72 matches, so the test fails once twelve
    // or more hit the cap and are skipped.
    EXPECT_GT(compared, 60) << "most matches end before the turn cap";
}

}  // namespace
}  // namespace tavorin::sim
