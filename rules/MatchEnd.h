#pragma once
// The end of a match that the pawns can no longer bring about. With the home lock, every
// pawn left in play can come to wait at the lock for a capture that no move can make any
// more: no seat still playing can move any pawn with any value, so the board can never
// change again. Such a board ends the match at once. The seats still playing take the
// places left in this order: more pawns home first, then more squares travelled along their
// paths (leaving the base counts as one), then the lower seat index.
//
// Every client and the services look at the board at the same moment, when a turn is about
// to start, so all of them end the same match at the same turn.

#include "rules/LudoRules.h"

#include <array>

namespace tavorin::rules {

// `playing[s]`: seat s still takes turns (neither finished nor gone).
using SeatsPlaying = std::array<bool, board::kPositions>;

// No seat still playing can move any of its pawns with any value from 1 to 6. False when no
// seat is playing.
bool BoardIsDead(const BoardState& state, const RuleSet& rules, const SeatsPlaying& playing);

// The values from 1 to 6 that move some pawn of a seat still playing: bit v for value v.
// 0 exactly when the board is dead (or no seat is playing). A board that is not dead but
// moves only with values the bots' dice never show never ends at an all-bot table.
unsigned MovingValues(const BoardState& state, const RuleSet& rules, const SeatsPlaying& playing);

struct Standing {
    int count = 0;
    std::array<int, board::kPositions> seats{};  // best first
};

// The seats still playing, in the order a dead board places them.
Standing DeadBoardStanding(const BoardState& state, const SeatsPlaying& playing);

// What a dead board's order compares, for one seat: its pawns at home, and the squares its
// pawns have travelled (a pawn in its base 0, on path index i: i + 1).
struct SeatTravel {
    int pawnsHome = 0;
    int squaresTravelled = 0;
};
SeatTravel TravelOf(const BoardState& state, int seat);

}  // namespace tavorin::rules
