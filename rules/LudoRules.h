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
//   MoveOrder        which pawns move for a chosen one, and in which order
//   FollowUpAfterArrival  what the turn does after an arrival
//   MoveScore        the bot's preference, ChooseBotPawn the bot's choice
//   BotListIndex     where a bot reads the shared dice and pause lists
//
// The functions on the simulator's hot path are defined inline at the end of this header:
// a match on the fast path calls them a few thousand times, and a call into another
// translation unit costs as much as the test itself.

#include "config/GameTypes.h"
#include "rules/BoardState.h"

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
inline int EffectiveSteps(const BoardState& state, PawnId pawn, int steps);

// The move test. A pawn in its base leaves on a 6 only. Joints of any seat block, and a
// single pawn may not land on one; a joint may land on another seat's joint. No bounce at
// home; with the home lock, the home column is closed until the seat has captured.
inline bool CanMove(const BoardState& state, const RuleSet& rules, PawnId pawn, int steps);

// Starts a move of `squares` squares (ignored for a pawn in its base, which goes to its
// start square): the pawn leaves the list of the square it stood on and its position is
// the destination at once, although it is listed there only when it arrives. Returns the
// path index it left, -1 from the base.
inline int BeginMove(BoardState& state, PawnId pawn, int squares);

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
inline ArrivalOutcome ResolveArrival(BoardState& state, const RuleSet& rules, PawnId pawn, TurnState& turn);

// A pawn of `seat` reached home: counts it. True when that finishes the seat (one pawn in
// Quick, four otherwise).
inline bool CountHomeArrival(BoardState& state, const RuleSet& rules, int seat);

enum class RollVerdict { Play, ThirdSix };
// The six rules for a rolled value: a 6 earns another roll, the third 6 in a row is not
// played and ends the turn; any other value clears the count.
inline RollVerdict ApplyRoll(TurnState& turn, int value);

struct MovablePawns {
    int count = 0;
    std::array<PawnId, board::kPawnsPerSeat> pawns{};
};
// The pawns of one seat (in pawn-array order) that may move by `steps`.
inline MovablePawns FindMovable(const BoardState& state, const RuleSet& rules,
                         const std::array<PawnId, board::kPawnsPerSeat>& seatPawns, int steps);

// The pawn that moves without a choice: the only movable pawn, or, when the only two are
// the members of one joint, the member that is not the main one. -1 when there is a choice
// (or nothing to move).
inline PawnId AutoMovePawn(const BoardState& state, const MovablePawns& movable);

// The bot's preference for moving `pawn` by `steps` (a pawn CanMove accepted).
inline int MoveScore(const BoardState& state, const RuleSet& rules, PawnId pawn, int steps);
// The first movable pawn with the highest score.
inline PawnId ChooseBotPawn(const BoardState& state, const RuleSet& rules, const MovablePawns& movable, int steps);

// The read position in the bot lists for a counter: (counter + 2) mod n, n from the pause
// list. 0 for an empty list.
constexpr std::size_t BotListIndex(int counter, std::size_t n) {
    return n == 0 ? 0 : static_cast<std::size_t>(counter + 2) % n;
}

// BotListIndex(counter + 1, n), given `index` == BotListIndex(counter, n): the next read
// position without a division.
constexpr std::size_t NextBotListIndex(std::size_t index, std::size_t n) { return index + 1 >= n ? 0 : index + 1; }

// The pawns that move when `pawn` is chosen, in the order their moves start (and so their
// arrivals end): a joint's main member first, then its partner; a single pawn alone, the
// second entry -1. The main member's arrival handles the joint, and when the joint
// dissolves on a protected square the partner's arrival that follows is handled like a
// single pawn's and takes the turn follow-up.
inline std::array<PawnId, 2> MoveOrder(const BoardState& state, PawnId pawn);

// What the turn does after a handled arrival.
enum class FollowUp {
    Wait,          // this arrival does not decide: another client's move, or a joint it dissolved
    SeatFinished,  // the pawn reached home and that finished its seat
    RollAgain,     // the player rolls again
    FinishTurn,    // the turn passes on
};
// The turn follow-up of a handled arrival, for the controllers and the fast path alike. A
// pawn reaching home is counted for `seat` when `countsHome` (this client's own move, or a
// bot's) and earns another roll unless it finishes the seat. `decides`: this client decides
// how the turn goes on; otherwise, and for an arrival that is not responsible, Wait.
inline FollowUp FollowUpAfterArrival(BoardState& state, const RuleSet& rules, const ArrivalOutcome& outcome, int seat,
                                     bool countsHome, bool decides, TurnState& turn);

// ---- Definitions of the hot-path functions declared above.

namespace detail {
// A square holding two or more pawns whose first listed pawn is in a joint.
inline bool IsBlockade(const BoardState& state, board::SquareId square) {
    const SquarePawns& list = state.squares[square];
    return list.Count() >= 2 && state.InJoint(list[0]);
}
}  // namespace detail

inline int EffectiveSteps(const BoardState& state, PawnId pawn, int steps) {
    if (!state.InJoint(pawn)) return steps;
    return (steps & 1) != 0 ? -1 : steps >> 1;  // odd: -1, else half (negative values too)
}

inline bool CanMove(const BoardState& state, const RuleSet& rules, PawnId pawn, int steps) {
    if (steps < 1 || steps > 6) return false;
    const PawnState& p = state.pawns[pawn];
    const int cur = p.position;
    if (cur < 0) return steps == 6;

    const int e = EffectiveSteps(state, pawn, steps);
    if (e < 0) return false;
    // No bounce at home, and home never moves. Tested first: no square past home is
    // looked at, and none of the tests below can turn such a move into an accepted one.
    if (cur == kHome || cur + e > kHome) return false;

    // Only joints block, and only rule sets with joints ever form one.
    if (rules.joints) {
        const auto& path = board::PathOf(pawn);
        const SquarePawns& dest = state.squares[path[cur + e]];
        if (dest.Count() == 2 && state.InJoint(dest[0])) {
            if (!state.InJoint(pawn)) return false;
            if (state.pawns[dest[0]].seat == p.seat) return false;
            return true;  // a joint onto another seat's joint, whatever stands between
        }
        for (int i = 1; i <= e; ++i) {
            if (detail::IsBlockade(state, path[cur + i])) return false;
        }
    }
    if (cur + e > kLastSharedIndex && rules.homeLock) {
        if (p.seat < 0 || !state.seats[p.seat].canEnterHome) return false;
    }
    return true;
}

inline int BeginMove(BoardState& state, PawnId pawn, int squares) {
    PawnState& p = state.pawns[pawn];
    const int from = p.position;
    if (from < 0) {
        p.position = 0;
    } else {
        state.squares[board::PathOf(pawn)[from]].Remove(pawn);
        p.position = static_cast<std::int8_t>(from + squares);
    }
    p.isOnBoard = true;
    TAVORIN_ASSERT(!BoardInconsistency(state));
    return from;
}

inline ArrivalOutcome ResolveArrival(BoardState& state, const RuleSet& rules, PawnId pawn, TurnState& turn) {
    ArrivalOutcome out;
    PawnState& self = state.pawns[pawn];
    if (self.position < 0) return out;

    const board::SquareId q = board::PathOf(pawn)[self.position];
    SquarePawns& list = state.squares[q];
    list.Add(pawn);
    TAVORIN_ASSERT(!BoardInconsistency(state));
    if (state.InJoint(pawn) && !self.mainInJoint) return out;

    out.handled = true;
    out.responsible = true;
    out.reachedHome = self.position == kHome;

    if (board::IsProtectedSquare(q)) {
        if (state.InJoint(pawn)) {
            PawnState& partner = state.pawns[self.partner];
            partner.partner = -1;
            partner.mainInJoint = false;
            self.partner = -1;
            self.mainInJoint = false;
            out.dissolvedJoint = true;
            out.responsible = false;
        }
        TAVORIN_ASSERT(!BoardInconsistency(state));
        return out;
    }

    // The other pawns, most recent first. Removing a captured pawn shifts only the entries
    // after it, which the walk has already passed.
    for (int i = list.Count() - 2; i >= 0; --i) {
        if (i >= list.Count()) continue;
        const PawnId other = list[i];
        if (other == pawn) continue;
        const PawnState& o = state.pawns[other];
        if (o.seat == self.seat) {
            // A pawn already in a joint never joins a second one: a joint is a pair.
            if (rules.joints && !state.InJoint(pawn) && !state.InJoint(other)) {
                self.partner = other;
                self.mainInJoint = true;
                state.pawns[other].partner = pawn;
                state.pawns[other].mainInJoint = false;
                out.formedJointWith = other;
            }
            continue;
        }
        int sameSeat = 0;
        for (const PawnId listed : list) {
            if (state.pawns[listed].seat == o.seat) ++sameSeat;
        }
        if (sameSeat == 1 || rules.joints) {
            turn.nextShotPossible = true;
            if (self.seat >= 0) state.seats[self.seat].canEnterHome = true;
            SendHome(state, other);
            list.Remove(other);
            out.captured[out.captureCount++] = other;
        }
    }
    TAVORIN_ASSERT(!BoardInconsistency(state));
    return out;
}

inline bool CountHomeArrival(BoardState& state, const RuleSet& rules, int seat) {
    if (seat < 0) return false;
    TAVORIN_ASSERT(seat < board::kPositions);
    const int count = ++state.seats[seat].finishedPawns;
    return rules.mode == MyGameMode::Quick ? count == 1 : count == board::kPawnsPerSeat;
}

inline RollVerdict ApplyRoll(TurnState& turn, int value) {
    turn.steps = value;
    if (value != 6) {
        turn.SixStepsCount = 0;
        turn.nextShotPossible = false;
        return RollVerdict::Play;
    }
    turn.nextShotPossible = true;
    if (++turn.SixStepsCount == 3) {
        turn.nextShotPossible = false;
        return RollVerdict::ThirdSix;
    }
    return RollVerdict::Play;
}

inline MovablePawns FindMovable(const BoardState& state, const RuleSet& rules,
                                const std::array<PawnId, board::kPawnsPerSeat>& seatPawns, int steps) {
    MovablePawns out;
    for (const PawnId pawn : seatPawns) {
        if (CanMove(state, rules, pawn, steps)) out.pawns[out.count++] = pawn;
    }
    return out;
}

inline PawnId AutoMovePawn(const BoardState& state, const MovablePawns& movable) {
    if (movable.count == 1) return movable.pawns[0];
    if (movable.count != 2) return -1;
    const PawnId last = movable.pawns[1];
    if (!state.InJoint(last) || state.pawns[last].partner != movable.pawns[0]) return -1;
    return state.pawns[last].mainInJoint ? movable.pawns[0] : last;
}

inline std::array<PawnId, 2> MoveOrder(const BoardState& state, PawnId pawn) {
    const PawnState& p = state.pawns[pawn];
    if (p.partner < 0) return {pawn, -1};
    return p.mainInJoint ? std::array<PawnId, 2>{pawn, p.partner} : std::array<PawnId, 2>{p.partner, pawn};
}

inline FollowUp FollowUpAfterArrival(BoardState& state, const RuleSet& rules, const ArrivalOutcome& outcome, int seat,
                                     bool countsHome, bool decides, TurnState& turn) {
    if (countsHome && outcome.reachedHome) {
        if (CountHomeArrival(state, rules, seat)) return FollowUp::SeatFinished;
        turn.nextShotPossible = true;
    }
    if (!decides || !outcome.responsible) return FollowUp::Wait;
    return turn.nextShotPossible ? FollowUp::RollAgain : FollowUp::FinishTurn;
}

inline int MoveScore(const BoardState& state, const RuleSet& rules, PawnId pawn, int steps) {
    const PawnState& p = state.pawns[pawn];
    const int cur = p.position;
    if (cur < 0) return steps == 6 ? 300 : 0;
    if (rules.mode == MyGameMode::Quick && p.seat >= 0 && state.seats[p.seat].canEnterHome) return 500;
    const int e = state.InJoint(pawn) ? steps / 2 : steps;
    const int dest = cur + e;
    if (dest == kHome) return 1000;
    if (dest > kHome) return 0;  // CanMove never accepts this; stay inside the path
    const auto& path = board::PathOf(pawn);
    const board::SquareId here = path[cur];
    const board::SquareId there = path[dest];
    if (!board::IsProtectedSquare(here) && board::IsProtectedSquare(there)) return 400;
    bool own = false;
    bool foreign = false;
    for (const PawnId listed : state.squares[there]) {
        if (state.pawns[listed].seat == p.seat) {
            own = true;
        } else {
            foreign = true;
        }
    }
    if (own) return 700;
    if (foreign) return 500;
    if (board::IsProtectedSquare(here)) return -100;
    return 0;
}

inline PawnId ChooseBotPawn(const BoardState& state, const RuleSet& rules, const MovablePawns& movable, int steps) {
    PawnId best = -1;
    int bestScore = 0;
    for (int i = 0; i < movable.count; ++i) {
        const int score = MoveScore(state, rules, movable.pawns[i], steps);
        if (best < 0 || score > bestScore) {
            best = movable.pawns[i];
            bestScore = score;
        }
    }
    return best;
}

}  // namespace tavorin::rules
