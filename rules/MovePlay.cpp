/*
 * Plays moves on a board without a screen, from starting the pawns to deciding what the turn does
 * next. PlayMove starts the pawns, resolves their arrivals and returns the follow-up; PlayBotTurn
 * repeats roll, choice and PlayMove until that follow-up is no longer RollAgain. Both work on one
 * TurnState, whose steps must already hold the roll when PlayMove is entered.
 */
#include "rules/MovePlay.h"

namespace tavorin::rules {

FollowUp PlayMove(BoardState& state, const RuleSet& rules, TurnState& turn, PawnId pawn, int seat) {
    const std::array<PawnId, 2> order = MoveOrder(state, pawn);
    // A second member means a joint: on a 6 each pawn goes 3. The halved value stays in turn.steps
    // while the arrivals are resolved.
    if (order[1] >= 0) turn.steps /= 2;
    if (state.pawns[pawn].position < 0) {
        BeginMove(state, pawn, 0);
    } else {
        // Both members start before any arrival is resolved, so the first is not judged while its
        // partner still stands behind.
        for (const PawnId moving : order) {
            if (moving >= 0) BeginMove(state, moving, turn.steps);
        }
    }
    bool rollAgain = false;
    for (const PawnId arriving : order) {
        if (arriving < 0) continue;
        const ArrivalOutcome out = ResolveArrival(state, rules, arriving, turn);
        if (!out.handled) continue;
        switch (FollowUpAfterArrival(state, rules, out, seat, true, true, turn)) {
            case FollowUp::SeatFinished: return FollowUp::SeatFinished;
            case FollowUp::RollAgain: rollAgain = true; break;
            case FollowUp::FinishTurn: rollAgain = false; break;
            case FollowUp::Wait: break;
        }
    }
    return rollAgain ? FollowUp::RollAgain : FollowUp::FinishTurn;
}

bool PlayBotTurn(BoardState& state, const RuleSet& rules, TurnState& turn,
                 const std::array<PawnId, board::kPawnsPerSeat>& seatPawns, int seat,
                 const std::vector<int>& diceValues, std::size_t pauses, std::size_t& listIndex) {
    if (pauses == 0 || diceValues.empty()) return false;  // nothing to roll: the bot passes
    for (;;) {
        listIndex = NextBotListIndex(listIndex, pauses);  // the pause before the roll
        // The index can run past the dice list and wraps: with 4 values, index 6 reads element 2.
        const int value = diceValues[listIndex % diceValues.size()];
        turn.nextShotPossible = false;
        if (ApplyRoll(turn, value) == RollVerdict::ThirdSix) return false;
        const MovablePawns movable = FindMovable(state, rules, seatPawns, turn.steps);
        if (movable.count == 0) return false;
        PawnId pawn = AutoMovePawn(state, movable);
        // Negative means a real choice remains. Only then is a second pause consumed, which shifts
        // where the next roll is read.
        if (pawn < 0) {
            pawn = ChooseBotPawn(state, rules, movable, turn.steps);
            listIndex = NextBotListIndex(listIndex, pauses);  // the pause before a chosen move
        }
        switch (PlayMove(state, rules, turn, pawn, seat)) {
            case FollowUp::SeatFinished: return true;
            case FollowUp::RollAgain: continue;
            default: return false;
        }
    }
}

}  // namespace tavorin::rules
