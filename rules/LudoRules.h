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
//   DecideBotMove    the movable-pawn scan and the bot's choice in one pass, for the fast path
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

// A bot's decision for a roll: FindMovable, then AutoMovePawn, then ChooseBotPawn when there
// is a choice, in one pass over the four pawns and without a branch per pawn. `seatPawns`
// are all the pawns of the moving seat. The same pawn as the three calls, for any board.
struct BotMove {
    int movableCount = 0;
    PawnId pawn = -1;     // the pawn that moves; -1 when none may
    bool chosen = false;  // chosen by ChooseBotPawn (AutoMovePawn found none): the bot pauses first
};
inline BotMove DecideBotMove(const BoardState& state, const RuleSet& rules,
                             const std::array<PawnId, board::kPawnsPerSeat>& seatPawns, int steps);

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
//
// They are written to branch on the rule set (the same for a whole match, so predicted) but
// as little as possible on the board: a branch on where a pawn stands is a coin toss for the
// processor, and a mispredicted one costs as much as the rest of a move test. Conditions are
// computed side by side and combined; values read for a pawn they do not concern come from
// indices clamped into the tables, and are then discarded.

namespace detail {
// A square holding two or more pawns whose first listed pawn is in a joint.
inline bool IsBlockade(const BoardState& state, board::SquareId square) {
    const SquarePawns& list = state.squares[square];
    return list.Count() >= 2 && state.InJoint(list[0]);
}

// The seat has opened its home lock; false for a pawn not in play (seat -1).
inline bool SeatCanEnterHome(const BoardState& state, int seat) {
    return (seat >= 0) & state.seats[static_cast<unsigned>(seat) % board::kPositions].canEnterHome;
}

constexpr int ClampToPath(int index) { return index < 0 ? 0 : (index > kHome ? kHome : index); }

// The joint rules of the move test for a pawn on the board whose destination `dest` lies on
// its path: a joint of any seat on the way blocks, a single pawn may not land on one, and a
// joint may land on another seat's joint whatever stands between.
inline bool JointsAllow(const BoardState& state, PawnId pawn, int cur, int dest) {
    const auto& path = board::PathOf(pawn);
    const PawnState& p = state.pawns[pawn];
    const SquarePawns& there = state.squares[path[dest]];
    if (there.Count() == 2 && state.InJoint(there[0])) {
        return state.InJoint(pawn) && state.pawns[there[0]].seat != p.seat;
    }
    for (int i = cur + 1; i <= dest; ++i) {
        if (IsBlockade(state, path[i])) return false;
    }
    return true;
}

// The move test with the value's squares already worked out: `e` squares (past home for a
// joint that rolled an odd value).
inline bool MoveAllowed(const BoardState& state, const RuleSet& rules, PawnId pawn, int cur, int e, int steps) {
    const int dest = cur + e;
    // No bounce at home, and home never moves (e is at least one square).
    bool allowed = dest <= kHome;
    if (rules.homeLock) {
        allowed &= (dest <= kLastSharedIndex) | SeatCanEnterHome(state, state.pawns[pawn].seat);
    }
    // Only joints block, and only rule sets with joints ever form one.
    if (rules.joints && allowed && cur >= 0) allowed = JointsAllow(state, pawn, cur, dest);
    // A pawn in its base leaves on a 6 only, whatever else holds.
    return cur < 0 ? steps == 6 : allowed;
}

// The squares a pawn moves for a value from 1 to 6: the value, half of it for a joint, and
// past home (so refused) for a joint that rolled an odd value.
inline int MoveSquares(const BoardState& state, PawnId pawn, int steps) {
    const bool joint = state.InJoint(pawn);
    const int half = (steps & 1) != 0 ? board::kPathLength : steps >> 1;
    return joint ? half : steps;
}

// The bot's preference from what it looks at, in the order it looks: leaving the base on a 6;
// in Quick, any move once the lock is open; reaching home; a move past home (never accepted);
// reaching a protected square from an open one; joining an own pawn; landing on another
// seat's; leaving a protected square; anything else. Selected from the last rule to the
// first, so the first that applies wins, without a branch.
constexpr int ScoreOf(bool base, int steps, bool quickOpen, int dest, bool protectedHere, bool protectedThere, bool own,
                   bool foreign) {
    int score = protectedHere ? -100 : 0;
    score = foreign ? 500 : score;
    score = own ? 700 : score;
    score = (!protectedHere && protectedThere) ? 400 : score;
    score = dest > kHome ? 0 : score;
    score = dest == kHome ? 1000 : score;
    score = quickOpen ? 500 : score;
    return base ? (steps == 6 ? 300 : 0) : score;
}

// What ScoreOf needs of a pawn's move, but for the pawns on the destination square.
struct ScoreInputs {
    bool base;
    bool quickOpen;
    int dest;
    bool protectedHere;
    bool protectedThere;
    board::SquareId there;
};
inline ScoreInputs ScoreInputsOf(const BoardState& state, const RuleSet& rules, PawnId pawn, int steps) {
    const PawnState& p = state.pawns[pawn];
    const int cur = p.position;
    const auto& path = board::PathOf(pawn);
    const int dest = cur + (state.InJoint(pawn) ? steps / 2 : steps);
    const board::SquareId here = path[ClampToPath(cur)];
    const board::SquareId there = path[ClampToPath(dest)];
    return ScoreInputs{cur < 0, rules.mode == MyGameMode::Quick && SeatCanEnterHome(state, p.seat), dest,
                       board::IsProtectedSquare(here), board::IsProtectedSquare(there), there};
}

// What the move test and the bot's preference read of the path for a pawn of a screen
// position at path index `cur` (-1: its base) moving `e` squares (for a pawn in its base:
// the value rolled; 0: a joint's odd value), worked out once for the board: the fast path
// reads one entry per pawn instead of walking the tests above one by one.
struct MoveEntry {
    board::SquareId there = 0;  // the destination square (clamped into the path)
    std::uint8_t flags = 0;     // kAllowed, kPastLock
    // The score by whom `there` holds (kNobody, kOwn: a pawn of the mover's seat, kForeign:
    // only other seats' pawns).
    std::array<std::int16_t, 3> score{};
    static constexpr int kNobody = 0, kOwn = 1, kForeign = 2;
    static constexpr std::uint8_t kAllowed = 1;   // within the path, or a 6 from the base
    static constexpr std::uint8_t kPastLock = 2;  // into the home column: needs an open lock
};
constexpr int kMoveSquares = 7;  // e from 0 to 6
using MoveTable = std::array<std::array<std::array<MoveEntry, kMoveSquares>, board::kPathLength + 1>, board::kPositions>;
constexpr MoveTable MakeMoveTable() {
    MoveTable table{};
    for (int position = 0; position < board::kPositions; ++position) {
        for (int cur = -1; cur < board::kPathLength; ++cur) {
            for (int e = 0; e < kMoveSquares; ++e) {
                MoveEntry& entry = table[position][cur + 1][e];
                const bool base = cur < 0;
                const int dest = cur + e;
                const board::SquareId here = board::PathSquare(position, ClampToPath(cur));
                entry.there = board::PathSquare(position, ClampToPath(dest));
                const bool allowed = base ? e == 6 : e > 0 && dest <= kHome;
                entry.flags = static_cast<std::uint8_t>((allowed ? MoveEntry::kAllowed : 0) |
                                                        (!base && dest > kLastSharedIndex ? MoveEntry::kPastLock : 0));
                const bool ph = board::IsProtected(here);
                const bool pt = board::IsProtected(entry.there);
                entry.score[MoveEntry::kNobody] = static_cast<std::int16_t>(ScoreOf(base, e, false, dest, ph, pt, false, false));
                entry.score[MoveEntry::kOwn] = static_cast<std::int16_t>(ScoreOf(base, e, false, dest, ph, pt, true, true));
                entry.score[MoveEntry::kForeign] = static_cast<std::int16_t>(ScoreOf(base, e, false, dest, ph, pt, false, true));
            }
        }
    }
    return table;
}
inline constexpr MoveTable kMoveTable = MakeMoveTable();

// The part of an arrival that meets other pawns, or a joint's, after ResolveArrival has
// listed `pawn` on `square`: captures, a joint formed or dissolved. Out of line: most
// arrivals land alone.
void ResolveContact(BoardState& state, const RuleSet& rules, PawnId pawn, board::SquareId square, TurnState& turn,
                    ArrivalOutcome& out);
}  // namespace detail


inline int EffectiveSteps(const BoardState& state, PawnId pawn, int steps) {
    if (!state.InJoint(pawn)) return steps;
    return (steps & 1) != 0 ? -1 : steps >> 1;  // odd: -1, else half (negative values too)
}

inline bool CanMove(const BoardState& state, const RuleSet& rules, PawnId pawn, int steps) {
    if (steps < 1 || steps > 6) return false;
    const int cur = state.pawns[pawn].position;
    return detail::MoveAllowed(state, rules, pawn, cur, detail::MoveSquares(state, pawn, steps), steps);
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
    // Most arrivals: a single pawn on a square of its own, with nothing to resolve.
    if (((list.Listed() & ~SquarePawns::Bit(pawn)) == 0) & !state.InJoint(pawn)) return out;
    detail::ResolveContact(state, rules, pawn, q, turn, out);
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
    // Every pawn is written and the count advances by the test's result: no branch per pawn.
    for (const PawnId pawn : seatPawns) {
        out.pawns[out.count] = pawn;
        out.count += CanMove(state, rules, pawn, steps);
    }
    for (int i = out.count; i < board::kPawnsPerSeat; ++i) out.pawns[i] = 0;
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
    const detail::ScoreInputs in = detail::ScoreInputsOf(state, rules, pawn, steps);
    const std::int8_t seat = state.pawns[pawn].seat;
    bool own = false;
    bool foreign = false;
    for (const PawnId listed : state.squares[in.there]) {
        const bool same = state.pawns[listed].seat == seat;
        own |= same;
        foreign |= !same;
    }
    return detail::ScoreOf(in.base, steps, in.quickOpen, in.dest, in.protectedHere, in.protectedThere, own, foreign);
}

inline PawnId ChooseBotPawn(const BoardState& state, const RuleSet& rules, const MovablePawns& movable, int steps) {
    PawnId best = -1;
    int bestScore = 0;
    for (int i = 0; i < movable.count; ++i) {
        const int score = MoveScore(state, rules, movable.pawns[i], steps);
        const bool better = best < 0 || score > bestScore;
        best = better ? movable.pawns[i] : best;
        bestScore = better ? score : bestScore;
    }
    return best;
}

namespace detail {
// DecideBotMove for one kind of rule set, so a match's fast path carries no test of rules it
// does not have.
template <bool kHomeLock, bool kJoints, bool kQuick>
BotMove DecideBotMoveWith(const BoardState& state, const std::array<PawnId, board::kPawnsPerSeat>& seatPawns,
                          int steps) {
    static_assert(board::kPawnsPerSeat == 4, "four bits of movable pawns, two bits of a pawn's place");
    BotMove out;
    if (steps < 1 || steps > 6) return out;
    // How many of four bits are set, and the lowest and highest of them (for none: 0).
    static constexpr std::uint8_t kCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    static constexpr std::uint8_t kLowest[16] = {0, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0};
    static constexpr std::uint8_t kHighest[16] = {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
    const int jointSquares = (steps & 1) != 0 ? 0 : steps >> 1;
    // The seat's pawns (ids of the board, 0 to 15) as a set.
    const unsigned own = (1u << seatPawns[0]) | (1u << seatPawns[1]) | (1u << seatPawns[2]) | (1u << seatPawns[3]);

    // Each movable pawn's key orders them by score, then by their place in `seatPawns` (the
    // first of equal scores wins, as in ChooseBotPawn); -1 for a pawn that may not move.
    unsigned movable = 0;
    int bestKey = -1;
#pragma GCC unroll 4
    for (int i = 0; i < board::kPawnsPerSeat; ++i) {
        const PawnId pawn = seatPawns[i];
        const PawnState& p = state.pawns[pawn];
        const int cur = p.position;
        const bool base = cur < 0;
        const int e = p.partner >= 0 && !base ? jointSquares : steps;
        const MoveEntry& entry = kMoveTable[static_cast<std::uint8_t>(pawn) >> 2][cur + 1][e];
        const bool lockOpen = SeatCanEnterHome(state, p.seat);
        bool may = (entry.flags & MoveEntry::kAllowed) != 0;
        if constexpr (kHomeLock) may &= (entry.flags & MoveEntry::kPastLock) == 0 || lockOpen;
        if (kJoints && may && !base) may = JointsAllow(state, pawn, cur, cur + e);
        const unsigned there = state.squares[entry.there].Listed();
        // Who holds the destination, as an index: computed, not branched on.
        static_assert(MoveEntry::kOwn == 1 && MoveEntry::kForeign == 2, "the holder's index in two bits");
        const unsigned ownHere = (there & own) != 0;
        const unsigned foreignHere = (there & ~own) != 0;
        int score = entry.score[ownHere | ((foreignHere & ~ownHere) << 1)];
        if constexpr (kQuick) score = lockOpen && !base ? 500 : score;
        // Scores are -100 to 1000, so a key is positive; all bits set (-1) for a pawn that may not move.
        const int key = (((score + 128) << 2) | (3 - i)) | -static_cast<int>(!may);
        bestKey = key > bestKey ? key : bestKey;
        movable |= static_cast<unsigned>(may) << i;
    }
    out.movableCount = kCount[movable];
    // AutoMovePawn: the only movable pawn, or of the only two, when they are one joint, the
    // member that is not the main one. Places in `seatPawns`, selected without a branch.
    const int first = kLowest[movable];
    const int last = kHighest[movable];
    const PawnState& l = state.pawns[seatPawns[last]];
    const bool joint = (out.movableCount == 2) & (l.partner == seatPawns[first]);
    out.chosen = (out.movableCount >= 2) & !joint;
    const int automatic = joint & !l.mainInJoint ? last : first;
    const int place = out.chosen ? 3 - (bestKey & 3) : automatic;
    out.pawn = static_cast<PawnId>(seatPawns[place] | -static_cast<int>(out.movableCount == 0));
    return out;
}
}  // namespace detail

inline BotMove DecideBotMove(const BoardState& state, const RuleSet& rules,
                             const std::array<PawnId, board::kPawnsPerSeat>& seatPawns, int steps) {
    const bool quick = rules.mode == MyGameMode::Quick;
    if (!rules.homeLock && !rules.joints && !quick) return detail::DecideBotMoveWith<false, false, false>(state, seatPawns, steps);
    if (rules.homeLock && rules.joints && !quick) return detail::DecideBotMoveWith<true, true, false>(state, seatPawns, steps);
    if (rules.homeLock && !rules.joints && quick) return detail::DecideBotMoveWith<true, false, true>(state, seatPawns, steps);
    // Any other combination a caller may make.
    if (quick) {
        return rules.joints ? (rules.homeLock ? detail::DecideBotMoveWith<true, true, true>(state, seatPawns, steps)
                                              : detail::DecideBotMoveWith<false, true, true>(state, seatPawns, steps))
                            : detail::DecideBotMoveWith<false, false, true>(state, seatPawns, steps);
    }
    return rules.joints ? detail::DecideBotMoveWith<false, true, false>(state, seatPawns, steps)
                        : detail::DecideBotMoveWith<true, false, false>(state, seatPawns, steps);
}

}  // namespace tavorin::rules
