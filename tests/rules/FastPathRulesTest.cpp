// The fast path's forms of the rules against their plain statement, on real mid-match boards
// of every mode: the branch-light move test and bot score, the bot's decision in one pass, and
// the square's set of listed pawns.
#include "harness/FastMatch.h"
#include "harness/Match.h"
#include "platform/Random.h"
#include "rules/LudoRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavorin::rules {
namespace {

// Boards of four-seat and two-seat bot matches stopped after 5 to 200 turns.
std::vector<BoardState> MidMatchBoards(MyGameMode mode) {
    // Two table sizes, six seeds and forty turn caps make 480 matches for each mode.
    std::vector<BoardState> boards;
    for (const int seats : {4, 2}) {
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            for (int cap = 5; cap <= 200; cap += 5) {
                sim::TableSetup setup;
                setup.mode = mode;
                setup.seats = seats;
                // The generator is seeded anew for each cap from the seed and the table size
                // alone, so all caps of one seed play with the same bot lists and differ in where
                // the match stops.
                SeededRandom random(seed * 7919 + static_cast<std::uint64_t>(seats));
                sim::MakeBotLists(random, setup.botDiceValues, setup.botDelays);
                setup.firstSeat = static_cast<int>(seed % static_cast<std::uint64_t>(seats));
                setup.turnCap = cap;
                sim::FastMatch match(setup);
                // Matches that ended before their cap are dropped, which leaves only boards on
                // which play was still going on.
                if (match.Play().turnCapReached) boards.push_back(match.State());
            }
        }
    }
    return boards;
}

// The move test as the rules say it, one condition after the other.
bool PlainCanMove(const BoardState& state, const RuleSet& rules, PawnId pawn, int steps) {
    // The comparison runs from 0 to 7 steps to reach both sides of this limit.
    if (steps < 1 || steps > 6) return false;
    const PawnState& p = state.pawns[pawn];
    if (p.position < 0) return steps == 6;
    // `e` is the number of squares really travelled. A joint goes half the value and needs an even
    // one, so a 6 takes it 3 squares on.
    int e = steps;
    if (state.InJoint(pawn)) {
        if (steps % 2 != 0) return false;
        e = steps / 2;
    }
    // This must come before the path is read: past home there is no square to look up.
    if (p.position == kHome || p.position + e > kHome) return false;
    const auto& path = board::PathOf(pawn);
    if (rules.joints) {
        const SquarePawns& dest = state.squares[path[p.position + e]];
        // A joint on the target square settles the answer at once: only a joint of another seat
        // may land there. The scan and the lock test below are then not reached.
        if (dest.Count() == 2 && state.InJoint(dest[0])) {
            return state.InJoint(pawn) && state.pawns[dest[0]].seat != p.seat;
        }
        // A joint on the way blocks the move. The target is included, since a square with more
        // than two pawns passes the exact count above and is caught here if its first pawn is in a
        // joint.
        for (int i = 1; i <= e; ++i) {
            const SquarePawns& on = state.squares[path[p.position + i]];
            if (on.Count() >= 2 && state.InJoint(on[0])) return false;
        }
    }
    if (rules.homeLock && p.position + e > kLastSharedIndex) {
        // A pawn without a seat has a negative number, which must not be used as an index into the
        // seats.
        if (p.seat < 0 || !state.seats[p.seat].canEnterHome) return false;
    }
    return true;
}

// The bot's preference as the rules say it: the first case that applies.
int PlainMoveScore(const BoardState& state, const RuleSet& rules, PawnId pawn, int steps) {
    const PawnState& p = state.pawns[pawn];
    if (p.position < 0) return steps == 6 ? 300 : 0;
    // The order of the cases matters. In Quick with an open lock this comes before the test for
    // home, so even a move that reaches home scores 500 and not 1000.
    if (rules.mode == MyGameMode::Quick && p.seat >= 0 && state.seats[p.seat].canEnterHome) return 500;
    const int dest = p.position + (state.InJoint(pawn) ? steps / 2 : steps);
    if (dest == kHome) return 1000;
    // Keeps the path lookups below within range.
    if (dest > kHome) return 0;
    const board::SquareId here = board::PathOf(pawn)[p.position];
    const board::SquareId there = board::PathOf(pawn)[dest];
    // Reaching protection is decided before looking at who stands there, so joining an own pawn on
    // a protected square scores 400 when coming from an open one, and 700 otherwise.
    if (!board::IsProtected(here) && board::IsProtected(there)) return 400;
    bool own = false, foreign = false;
    // The conditional picks which flag is set, so a mixed square sets both; an own pawn then wins
    // over a foreign one.
    for (const PawnId listed : state.squares[there]) (state.pawns[listed].seat == p.seat ? own : foreign) = true;
    if (own) return 700;
    if (foreign) return 500;
    return board::IsProtected(here) ? -100 : 0;
}

TEST(FastPathRules, MoveTestScoreAndBotDecisionAgreeWithThePlainRules) {
    for (const MyGameMode mode : {MyGameMode::Classic, MyGameMode::Master, MyGameMode::Quick}) {
        const RuleSet rules = RuleSet::ForMode(mode);
        const std::vector<BoardState> boards = MidMatchBoards(mode);
        // Without enough boards the loops below would pass while comparing little or nothing.
        ASSERT_GT(boards.size(), 100u);
        int choices = 0, joints = 0;
        for (const BoardState& state : boards) {
            for (int position = 0; position < board::kPositions; ++position) {
                std::array<PawnId, board::kPawnsPerSeat> seat{};
                for (int i = 0; i < board::kPawnsPerSeat; ++i) seat[i] = board::MakePawnId(position, i);
                if (state.pawns[seat[0]].seat < 0) continue;  // a position nobody sits at
                for (int steps = 0; steps <= 7; ++steps) {
                    SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + ", position " +
                                 std::to_string(position) + ", steps " + std::to_string(steps));
                    for (const PawnId pawn : seat) {
                        const bool may = PlainCanMove(state, rules, pawn, steps);
                        ASSERT_EQ(CanMove(state, rules, pawn, steps), may) << "pawn " << int{pawn};
                        // Scores are compared only for legal moves; the two forms need not agree
                        // on a move that may not be made.
                        if (may) ASSERT_EQ(MoveScore(state, rules, pawn, steps), PlainMoveScore(state, rules, pawn, steps));
                        joints += may && state.InJoint(pawn);
                    }
                    const MovablePawns movable = FindMovable(state, rules, seat, steps);
                    // The plain decision takes steps: list the movable pawns, take the automatic
                    // one if there is one, and otherwise let the bot choose. A negative pawn with
                    // nothing movable is not a choice.
                    PawnId expected = AutoMovePawn(state, movable);
                    const bool chosen = expected < 0 && movable.count > 0;
                    if (chosen) expected = ChooseBotPawn(state, rules, movable, steps);
                    // The single pass has to match the stepwise result in the count, the pawn and
                    // whether a choice was needed.
                    const BotMove decision = DecideBotMove(state, rules, seat, steps);
                    ASSERT_EQ(decision.movableCount, movable.count);
                    ASSERT_EQ(decision.pawn, expected);
                    ASSERT_EQ(decision.chosen, chosen);
                    choices += chosen;
                }
            }
        }
        // The boards hold real choices (and, in Master, joints that move).
        EXPECT_GT(choices, 100);
        if (mode == MyGameMode::Master) EXPECT_GT(joints, 10);
    }
}

TEST(FastPathRules, TheSquaresSetFollowsItsList) {
    SquarePawns square;
    EXPECT_EQ(square.Listed(), 0);
    square.Add(3);
    square.Add(9);
    square.Add(3);  // listed twice: the rules never do it, the list allows it
    // The set has one bit for each pawn, so the second entry of pawn 3 does not show in it.
    // Removing one entry may clear the bit only when no other entry of that pawn remains.
    EXPECT_EQ(square.Listed(), SquarePawns::Bit(3) | SquarePawns::Bit(9));
    EXPECT_TRUE(square.Remove(3));
    EXPECT_TRUE(square.Contains(3)) << "its second entry is still listed";
    EXPECT_EQ(square.Listed(), SquarePawns::Bit(3) | SquarePawns::Bit(9));
    EXPECT_TRUE(square.Remove(3));
    EXPECT_FALSE(square.Contains(3));
    EXPECT_FALSE(square.Remove(3));
    EXPECT_EQ(square.Listed(), SquarePawns::Bit(9));
    EXPECT_EQ(square.Count(), 1);
    // The list closes up after a removal, so the remaining pawn is first.
    EXPECT_EQ(square[0], 9);
    // Ids outside the pawn range have no bit, and a shift by a negative amount is undefined in
    // C++, so they have to be turned away first.
    EXPECT_FALSE(square.Remove(-1));
    EXPECT_FALSE(square.Remove(board::kPawnCount));
}

}  // namespace
}  // namespace tavorin::rules
