#pragma once
// The end of a match that the pawns can no longer bring about. With the home lock, every
// pawn left in play can come to wait at the lock for a capture that no move can make any
// more: no seat still playing can move any pawn with any value, so the board can never
// change again. Such a board ends the match at once. The seats still playing take the
// places left in this order: more pawns home first, then more squares travelled along their
// paths (leaving the base counts as one), then the lower seat index.
//
// "Any value" is any value the seat can be dealt: a person's die shows every value, but a bot
// rolls only what its room's list holds, and that list never shows a 2 (rules/BotMoves.h). A
// board that only a 2 would move can therefore never change once only bots play on it.
//
// Every client and the services look at the board at the same moment, when a turn is about
// to start, so all of them end the same match at the same turn.

#include "rules/LudoRules.h"

#include <array>
#include <cstddef>
#include <vector>

namespace tavorin::rules {

// `playing[s]`: seat s still takes turns (neither finished nor gone).
using SeatsPlaying = std::array<bool, board::kPositions>;

// The dice values each seat can be dealt: bit v for value v (1 to 6).
using SeatDice = std::array<unsigned, board::kPositions>;
inline constexpr unsigned kEveryValue = 0x7Eu;
// What a bot rolls from its room's list: the values at the read positions its `pauses` allow.
unsigned BotDiceValues(const std::vector<int>& diceValues, std::size_t pauses);

// No seat still playing can move any of its pawns with any value it can be dealt. False when
// no seat is playing.
bool BoardIsDead(const BoardState& state, const RuleSet& rules, const SeatsPlaying& playing, const SeatDice& dice);
// The same with every value for every seat.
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
