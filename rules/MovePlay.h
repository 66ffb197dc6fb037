#pragma once
// A whole move and a whole bot turn on a BoardState, for the players of a match that keep a
// board without a screen: the services' referee, load generators. The steps are the rule
// functions' (rules/LudoRules.h) in the order the pawn controllers run them, so a board kept
// this way stays the board every client shows. (The simulator's fast path runs the same
// steps inline, counting as it goes.)

#include "rules/LudoRules.h"

#include <cstddef>
#include <vector>

namespace tavorin::rules {

// Plays the move of `pawn` (one CanMove accepted for turn.steps) for `seat`: a joint moves
// half the value, its main member first; every arrival's landing rules; home arrivals are
// counted for `seat`. The turn's follow-up: SeatFinished, RollAgain or FinishTurn.
FollowUp PlayMove(BoardState& state, const RuleSet& rules, TurnState& turn, PawnId pawn, int seat);

// A bot's whole turn, from the room's dice values and the number of its pauses, reading at
// `listIndex` (rules::BotListIndex of the bots' shared counter, moved on for each pause): the
// pause and roll, the move it has no choice in or the one ChooseBotPawn picks, again after a
// six, a capture or a pawn home. True when the move finished the seat.
bool PlayBotTurn(BoardState& state, const RuleSet& rules, TurnState& turn,
                 const std::array<PawnId, board::kPawnsPerSeat>& seatPawns, int seat,
                 const std::vector<int>& diceValues, std::size_t pauses, std::size_t& listIndex);

}  // namespace tavorin::rules
