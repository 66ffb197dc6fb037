#pragma once
// The rules of Ludo as pure functions over a BoardState. The pawn, dice and move
// controllers call these for every decision and only add timing, pictures and sounds; the
// headless fast simulator calls the same functions with no scheduler and no screen. So
// there is exactly one implementation of each rule:
//
//   CanMove          the move test of a pawn for a rolled value
//   BeginMove        takes a pawn off its square and puts its position on the destination
//   ResolveArrival   the landing rules: captures, joints, protected squares
//   CountHomeArrival the home square: finished pawns, a finished seat
//   ApplyRoll        the six rules
//   FindMovable      the movable-pawn scan, AutoMovePawn the move that needs no choice
//   MoveScore        the bot's preference, ChooseBotPawn the bot's choice
//   BotListIndex     where a bot reads the shared dice and pause lists

#include "rules/BoardState.h"
#include "rules/GameTypes.h"

#include <array>
#include <cstddef>

namespace tavorin::rules {

using board::PawnId;

struct RuleSet {
    MyGameMode mode = MyGameMode::Classic;
    bool homeLock = false;  // a seat must capture before it may enter its home column
    bool joints = false;    // two own pawns meeting on an unprotected square form a joint

    static constexpr RuleSet ForMode(MyGameMode mode) {
        return RuleSet{mode, mode != MyGameMode::Classic, mode == MyGameMode::Master};
    }
};

// The move state of the current turn, shared by the dice and the pawns.
struct TurnState {
    int steps = 5;                  // the value being moved; halved in place for a joint
    bool nextShotPossible = false;  // the current player rolls again when the move ends
    int SixStepsCount = 0;          // consecutive sixes of the current player this turn
};

constexpr int kHome = board::kPathLength - 1;
constexpr int kLastSharedIndex = board::kPathLength - board::kHomeColumn - 1;  // 50

// Squares a pawn moves for a roll: the value for a single pawn, half of it for a joint;
// -1 when a joint rolled an odd value.
int EffectiveSteps(const BoardState& state, PawnId pawn, int steps);

// The move test. A pawn in its base leaves on a 6 only. Joints of any seat block, and a
// single pawn may not land on one; a joint may land on another seat's joint. No bounce at
// home; with the home lock, the home column is closed until the seat has captured.
bool CanMove(const BoardState& state, const RuleSet& rules, PawnId pawn, int steps);

// Starts a move of `squares` squares (ignored for a pawn in its base, which goes to its
// start square): the pawn leaves the list of the square it stood on and its position is
// the destination at once, although it is listed there only when it arrives. Returns the
// path index it left, -1 from the base.
int BeginMove(BoardState& state, PawnId pawn, int squares);

// Sends a pawn back to its base, with its joint partner. Neither is taken off the square it
// stood on; the caller does that. Returns the partner sent along, or -1.
PawnId SendHome(BoardState& state, PawnId pawn);

struct ArrivalOutcome {
    // False when the arrival was the second member of a joint that still stands: the main
    // member's arrival handled both.
    bool handled = false;
    // This arrival takes the turn follow-up (not so when it dissolved a joint: the freed
    // partner's own arrival takes it).
    bool responsible = false;
    bool dissolvedJoint = false;
    PawnId formedJointWith = -1;
    bool reachedHome = false;
    int captureCount = 0;
    std::array<PawnId, board::kPawnCount> captured{};  // in the order they were sent home
};

// The landing rules for a pawn whose last hop has ended. A joint's main member must arrive
// before its partner (the controllers schedule it so). Captures set
// `turn.nextShotPossible` and open the moving seat's home lock.
ArrivalOutcome ResolveArrival(BoardState& state, const RuleSet& rules, PawnId pawn, TurnState& turn);

// A pawn of `seat` reached home: counts it. True when that finishes the seat (one pawn in
// Quick, four otherwise).
bool CountHomeArrival(BoardState& state, const RuleSet& rules, int seat);

enum class RollVerdict { Play, ThirdSix };
// The six rules for a rolled value: a 6 earns another roll, the third 6 in a row is not
// played and ends the turn; any other value clears the count.
RollVerdict ApplyRoll(TurnState& turn, int value);

struct MovablePawns {
    int count = 0;
    std::array<PawnId, board::kPawnsPerSeat> pawns{};
};
// The pawns of one seat (in pawn-array order) that may move by `steps`.
MovablePawns FindMovable(const BoardState& state, const RuleSet& rules,
                         const std::array<PawnId, board::kPawnsPerSeat>& seatPawns, int steps);

// The pawn that moves without a choice: the only movable pawn, or, when the only two are
// the members of one joint, the member that is not the main one. -1 when there is a choice
// (or nothing to move).
PawnId AutoMovePawn(const BoardState& state, const MovablePawns& movable);

// The bot's preference for moving `pawn` by `steps` (a pawn CanMove accepted).
int MoveScore(const BoardState& state, const RuleSet& rules, PawnId pawn, int steps);
// The first movable pawn with the highest score.
PawnId ChooseBotPawn(const BoardState& state, const RuleSet& rules, const MovablePawns& movable, int steps);

// The read position in the bot lists for a counter: (counter + 2) mod n, n from the pause
// list. 0 for an empty list.
constexpr std::size_t BotListIndex(int counter, std::size_t n) {
    return n == 0 ? 0 : static_cast<std::size_t>(counter + 2) % n;
}

// When the move ends, what the player whose client decides does next.
enum class FollowUp { RollAgain, FinishTurn };
constexpr FollowUp FollowUpAfterArrival(const TurnState& turn) {
    return turn.nextShotPossible ? FollowUp::RollAgain : FollowUp::FinishTurn;
}

}  // namespace tavorin::rules
