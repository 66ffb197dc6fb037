// The board's invariants as one check: what the rule functions leave behind holds them, and
// each kind of broken board is named.
#include "rules/LudoRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tavorin {
namespace {

using board::MakePawnId;
using board::PathSquare;

// Each pawn gets the number of its screen position as its seat, so seat and position agree in this
// file. Every pawn still stands in its base and no square lists anything.
BoardState SeatedBoard() {
    BoardState state;
    for (int p = 0; p < board::kPawnCount; ++p) state.pawns[p].seat = static_cast<std::int8_t>(board::PositionOf(p));
    return state;
}

// Where a pawn stands is recorded in three places that must agree: its path index, its on-board
// flag and the list of the square. Nothing is taken off an earlier square, so a pawn that already
// stands on the board would end up listed twice.
void Put(BoardState& state, board::PawnId pawn, int pathIndex) {
    state.pawns[pawn].position = static_cast<std::int8_t>(pathIndex);
    state.pawns[pawn].isOnBoard = true;
    state.squares[PathSquare(board::PositionOf(pawn), pathIndex)].Add(pawn);
}

// The link is written on both sides but only `main` gets the flag. Positions and squares stay as
// they are, so the caller decides whether the two pawns really stand together.
void Joint(BoardState& state, board::PawnId main, board::PawnId other) {
    state.pawns[main].partner = other;
    state.pawns[main].mainInJoint = true;
    state.pawns[other].partner = main;
}

TEST(BoardInvariantTest, WhatTheRulesLeaveBehindHoldsTheInvariants) {
    const rules::RuleSet master = rules::RuleSet::ForMode(MyGameMode::Master);
    rules::TurnState turn;
    BoardState state = SeatedBoard();
    EXPECT_FALSE(BoardInconsistency(state));

    // A pawn leaves its base, a second one joins it on a plain square and they form a joint.
    const board::PawnId a = MakePawnId(0, 0), b = MakePawnId(0, 1);
    Put(state, a, 2);
    // The arrival call further down is given no index, so it has to find the pawn's position
    // already set. The test writes 2 by hand here, which brings b to the square where a stands.
    rules::BeginMove(state, b, 0);
    state.pawns[b].position = 2;
    EXPECT_FALSE(BoardInconsistency(state)) << "a moving pawn is listed nowhere";
    const rules::ArrivalOutcome joined = rules::ResolveArrival(state, master, b, turn);
    ASSERT_EQ(joined.formedJointWith, a);
    EXPECT_FALSE(BoardInconsistency(state));

    // Another seat's pawn is captured on a plain square.
    const board::PawnId c = MakePawnId(0, 2), victim = MakePawnId(1, 0);
    Put(state, victim, 10);  // square 23, where position 0's path is at index 23
    // The capture below rests on this geometry: position 1's path starts 13 squares after position
    // 0's, so 10 + 13 = 23.
    ASSERT_EQ(PathSquare(0, 23), PathSquare(1, 10));
    Put(state, c, 20);
    // No position is written by hand this time: the 3 takes c from 20 to 23, where the victim
    // stands.
    rules::BeginMove(state, c, 3);
    const rules::ArrivalOutcome captured = rules::ResolveArrival(state, master, c, turn);
    ASSERT_EQ(captured.captureCount, 1);
    EXPECT_FALSE(BoardInconsistency(state));
}

TEST(BoardInvariantTest, EachBrokenBoardIsNamed) {
    struct Case {
        const char* what;
        std::function<void(BoardState&)> spoil;
        // A fragment that the message must contain, so the rest of its wording may change freely.
        const char* named;
    };
    // Pawn ids run four to a position, so 0 and 1 share a seat while 4 belongs to the next one.
    // The last valid path index is 56, which makes kPathLength the first one past home, and five
    // finished pawns is one more than a seat owns.
    const Case cases[] = {
        {"listed twice", [](BoardState& s) { Put(s, 0, 5); s.squares[PathSquare(0, 5)].Add(0); }, "listed a second time"},
        {"listed on two squares", [](BoardState& s) { Put(s, 0, 5); s.squares[PathSquare(0, 6)].Add(0); }, "listed a second time"},
        {"listed while in base", [](BoardState& s) { s.squares[7].Add(0); }, "listed while in its base"},
        {"listed away from its position", [](BoardState& s) { Put(s, 0, 5); s.pawns[0].position = 6; }, "its position is square"},
        {"position past home", [](BoardState& s) { s.pawns[0].position = board::kPathLength; }, "position 57"},
        {"one-sided joint", [](BoardState& s) { s.pawns[0].partner = 1; s.pawns[0].mainInJoint = true; }, "names another"},
        {"joint of two seats", [](BoardState& s) { Joint(s, 0, 4); }, "another seat's pawn"},
        {"joint without a main member", [](BoardState& s) { Joint(s, 0, 1); s.pawns[0].mainInJoint = false; }, "no main member"},
        {"joint with two main members", [](BoardState& s) { Joint(s, 0, 1); s.pawns[1].mainInJoint = true; }, "two main members"},
        {"main member of nothing", [](BoardState& s) { s.pawns[0].mainInJoint = true; }, "main member of no joint"},
        {"joint split over squares", [](BoardState& s) { Put(s, 0, 5); Put(s, 1, 9); Joint(s, 0, 1); }, "split over two squares"},
        {"too many finished pawns", [](BoardState& s) { s.seats[2].finishedPawns = 5; }, "seat 2: 5 finished pawns"},
    };
    for (const Case& c : cases) {
        // A fresh board for each case keeps the damage of one from hiding or causing the message
        // of the next.
        BoardState state = SeatedBoard();
        c.spoil(state);
        const std::optional<std::string> why = BoardInconsistency(state);
        // This has to stop the test, because the next line reads the text inside the optional.
        ASSERT_TRUE(why) << c.what;
        EXPECT_NE(why->find(c.named), std::string::npos) << c.what << ": " << *why;
    }
}

}  // namespace
}  // namespace tavorin
