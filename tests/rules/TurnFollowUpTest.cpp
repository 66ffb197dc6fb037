// The turn follow-up after an arrival and the joint move order, which the pawn controller
// and the fast simulator share; and the shortcuts the fast path takes (path tables, the
// bot-list read without a division, the digest's zero bytes), each against its definition.
#include "harness/Match.h"
#include "rules/LudoRules.h"

#include <gtest/gtest.h>

namespace tavorin::rules {
namespace {

using board::MakePawnId;

ArrivalOutcome Arrival(bool responsible, bool reachedHome) {
    ArrivalOutcome out;
    out.handled = true;
    out.responsible = responsible;
    out.reachedHome = reachedHome;
    return out;
}

TEST(FollowUpTest, DecidesRollAgainHandOverOrWait) {
    const RuleSet rules = RuleSet::ForMode(MyGameMode::Classic);
    BoardState state;
    TurnState turn;

    turn.nextShotPossible = false;
    EXPECT_EQ(FollowUpAfterArrival(state, rules, Arrival(true, false), 0, true, true, turn), FollowUp::FinishTurn);
    turn.nextShotPossible = true;  // a six or a capture
    EXPECT_EQ(FollowUpAfterArrival(state, rules, Arrival(true, false), 0, true, true, turn), FollowUp::RollAgain);
    EXPECT_EQ(FollowUpAfterArrival(state, rules, Arrival(false, false), 0, true, true, turn), FollowUp::Wait)
        << "a joint dissolved: the partner's arrival decides";
    EXPECT_EQ(FollowUpAfterArrival(state, rules, Arrival(true, false), 0, false, false, turn), FollowUp::Wait)
        << "another client's move";
    EXPECT_EQ(state.seats[0].finishedPawns, 0);
}

TEST(FollowUpTest, HomeArrivalCountsEarnsARollOrFinishesTheSeat) {
    BoardState state;
    TurnState turn;
    const RuleSet classic = RuleSet::ForMode(MyGameMode::Classic);
    EXPECT_EQ(FollowUpAfterArrival(state, classic, Arrival(true, true), 2, true, true, turn), FollowUp::RollAgain);
    EXPECT_TRUE(turn.nextShotPossible);
    EXPECT_EQ(state.seats[2].finishedPawns, 1);

    // Not counted by a client that neither moved nor plays the bot; no extra roll either.
    turn.nextShotPossible = false;
    EXPECT_EQ(FollowUpAfterArrival(state, classic, Arrival(true, true), 2, false, false, turn), FollowUp::Wait);
    EXPECT_EQ(state.seats[2].finishedPawns, 1);
    EXPECT_FALSE(turn.nextShotPossible);

    // Counted but not decided here: the count and the extra roll stand, the turn waits.
    EXPECT_EQ(FollowUpAfterArrival(state, classic, Arrival(true, true), 2, true, false, turn), FollowUp::Wait);
    EXPECT_EQ(state.seats[2].finishedPawns, 2);
    EXPECT_TRUE(turn.nextShotPossible);

    state.seats[2].finishedPawns = 3;
    EXPECT_EQ(FollowUpAfterArrival(state, classic, Arrival(true, true), 2, true, true, turn), FollowUp::SeatFinished);
    EXPECT_EQ(state.seats[2].finishedPawns, 4);

    BoardState quickState;
    EXPECT_EQ(FollowUpAfterArrival(quickState, RuleSet::ForMode(MyGameMode::Quick), Arrival(true, true), 1, true, true,
                                   turn),
              FollowUp::SeatFinished)
        << "one pawn home finishes a seat in Quick";
}

TEST(MoveOrderTest, MainMemberOfAJointFirst) {
    BoardState state;
    const PawnId a = MakePawnId(0, 0);
    const PawnId b = MakePawnId(0, 1);
    EXPECT_EQ(MoveOrder(state, a), (std::array<PawnId, 2>{a, -1}));
    state.pawns[a].partner = b;
    state.pawns[b].partner = a;
    state.pawns[b].mainInJoint = true;
    EXPECT_EQ(MoveOrder(state, a), (std::array<PawnId, 2>{b, a}));
    EXPECT_EQ(MoveOrder(state, b), (std::array<PawnId, 2>{b, a}));
}

TEST(BotListTest, NextIndexFollowsTheCounter) {
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{100}}) {
        std::size_t index = BotListIndex(0, n);
        for (int counter = 1; counter < 350; ++counter) {
            index = NextBotListIndex(index, n);
            ASSERT_EQ(index, BotListIndex(counter, n)) << "n " << n << " counter " << counter;
        }
    }
}

TEST(PathTableTest, TablesAreTheBoardFunctions) {
    for (PawnId pawn = 0; pawn < board::kPawnCount; ++pawn) {
        for (int i = 0; i < board::kPathLength; ++i) {
            ASSERT_EQ(board::PathOf(pawn)[i], board::PathSquare(board::PositionOf(pawn), i));
        }
    }
    for (int square = 0; square < board::kSquareCount; ++square) {
        const auto id = static_cast<board::SquareId>(square);
        ASSERT_EQ(board::IsProtectedSquare(id), board::IsProtected(id)) << square;
    }
}

// FNV-1a over the eight bytes, as the digest is defined.
std::uint64_t ByteWise(std::uint64_t digest, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        digest ^= (value >> (8 * i)) & 0xFF;
        digest *= 1099511628211ull;
    }
    return digest;
}

TEST(DigestTest, MixIsByteWiseFnvForEveryValueSize) {
    sim::MatchRecord record;
    std::uint64_t expected = record.digest;
    const std::uint64_t values[] = {0,    1,          0x36,       0xFF,        0x100,       0x1DE,
                                    0xFFFF, 0x10000, 0x00FF00FF, 0x0100000000, 0x8000000000000001ull,
                                    ~0ull};
    for (const std::uint64_t v : values) {
        record.Mix(v);
        expected = ByteWise(expected, v);
        ASSERT_EQ(record.digest, expected) << std::hex << v;
    }
}

}  // namespace
}  // namespace tavorin::rules
