#pragma once
// An all-bot match at full speed: the same rule functions the controllers call
// (rules/LudoRules.h) over one BoardState, with no scheduler, no screen and no allocation
// per move; the bot's choice is rules::DecideBotMove, the one-pass form of the three calls
// the controller makes, held to them by the rules' tests. It is a measured copy of the match
// controller's turn flow (HeadlessMatch): it plays the match the match controller plays from
// the same set-up, move for move (the bot lists read at the same moments, the arrivals
// handled in the same order, a dead board ended as the same turn is about to start), and a
// test holds it to that.

#include "harness/Match.h"
#include "rules/LudoRules.h"

namespace tavorin::sim {

class FastMatch {
public:
    explicit FastMatch(const TableSetup& setup);
    // Plays to the end (a dead board's included, or the turn cap) and returns the record.
    MatchRecord Play();
    const BoardState& State() const { return state_; }

private:
    // One bot turn; sets ended_ when the match ended during it.
    void PlayTurn();
    // One pawn's arrival and the turn's follow-up (a roll again, the seat finished).
    void Arrive(board::PawnId pawn, bool& rollAgain, bool& finishedNow);
    // The board is dead for the seats still playing (rules::BoardIsDead), tested only when
    // it can be: every pawn in play out of its base, and a rule set that can block a pawn.
    bool BoardDead() const;
    // The pawns waiting in each seat's base against the board's own (for the checks);
    // empty when they agree.
    std::string CheckBasePawns() const;

    const TableSetup& setup_;
    rules::RuleSet rules_;
    BoardState state_;
    rules::TurnState turn_;
    std::array<std::array<board::PawnId, board::kPawnsPerSeat>, board::kPositions> seatPawns_{};
    std::array<bool, board::kPositions> finished_{};
    int current_ = 0;
    // BotListIndex of the bot counter (which counts the pauses before rolls and chosen
    // moves), advanced with each pause; the counter itself is not needed.
    std::size_t listIndex_ = 0;
    // Each seat's pawns in its base: one leaves with each move from a base, each capture
    // sends one back.
    std::array<int, board::kPositions> basePawns_{};
    unsigned botDice_ = 0;  // the values the bots roll from their list (rules::BotDiceValues)
    bool ended_ = false;
    MatchRecord record_;
};

}  // namespace tavorin::sim
