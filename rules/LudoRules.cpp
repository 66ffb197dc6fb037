#include "rules/LudoRules.h"

namespace tavorin::rules {
namespace {

// The callers pass path indices 0..56 only, so the table lookup is PathSquare itself.
board::SquareId SquareAt(PawnId pawn, int pathIndex) { return board::PathOf(pawn)[pathIndex]; }

// A square holding two or more pawns whose first listed pawn is in a joint.
bool IsBlockade(const BoardState& state, board::SquareId square) {
    const SquarePawns& list = state.squares[square];
    return list.Count() >= 2 && state.InJoint(list[0]);
}

int SeatOf(const BoardState& state, PawnId pawn) { return state.pawns[pawn].seat; }

}  // namespace

int EffectiveSteps(const BoardState& state, PawnId pawn, int steps) {
    if (!state.InJoint(pawn)) return steps;
    return steps % 2 != 0 ? -1 : steps / 2;
}

bool CanMove(const BoardState& state, const RuleSet& rules, PawnId pawn, int steps) {
    if (steps < 1 || steps > 6) return false;
    const PawnState& p = state.pawns[pawn];
    const int cur = p.position;
    if (cur < 0) return steps == 6;

    const bool joint = state.InJoint(pawn);
    const int e = joint ? (steps % 2 != 0 ? -1 : steps / 2) : steps;  // EffectiveSteps
    if (e < 0) return false;
    // No bounce at home, and home never moves. Tested first: no square past home is
    // looked at, and none of the tests below can turn such a move into an accepted one.
    if (cur == kHome || cur + e > kHome) return false;

    // Only joints block, and only rule sets with joints ever form one.
    if (rules.joints) {
        const auto& path = board::PathOf(pawn);
        const SquarePawns& dest = state.squares[path[cur + e]];
        if (dest.Count() == 2 && state.InJoint(dest[0])) {
            if (!joint) return false;
            if (SeatOf(state, dest[0]) == p.seat) return false;
            return true;  // a joint onto another seat's joint, whatever stands between
        }
        for (int i = 1; i <= e; ++i) {
            if (IsBlockade(state, path[cur + i])) return false;
        }
    }
    if (cur + e > kLastSharedIndex && rules.homeLock) {
        if (p.seat < 0 || !state.seats[p.seat].canEnterHome) return false;
    }
    return true;
}

int BeginMove(BoardState& state, PawnId pawn, int squares) {
    PawnState& p = state.pawns[pawn];
    const int from = p.position;
    if (from < 0) {
        p.position = 0;
    } else {
        state.squares[SquareAt(pawn, from)].Remove(pawn);
        p.position = static_cast<std::int8_t>(from + squares);
    }
    p.isOnBoard = true;
    return from;
}

PawnId SendHome(BoardState& state, PawnId pawn) {
    PawnState& p = state.pawns[pawn];
    const PawnId partner = p.partner;
    p.position = -1;
    p.isOnBoard = false;
    p.partner = -1;
    p.mainInJoint = false;
    if (partner >= 0) {
        PawnState& q = state.pawns[partner];
        q.partner = -1;
        q.mainInJoint = false;
        q.position = -1;
        q.isOnBoard = false;
    }
    return partner;
}

ArrivalOutcome ResolveArrival(BoardState& state, const RuleSet& rules, PawnId pawn, TurnState& turn) {
    ArrivalOutcome out;
    PawnState& self = state.pawns[pawn];
    if (self.position < 0) return out;

    const board::SquareId q = SquareAt(pawn, self.position);
    SquarePawns& list = state.squares[q];
    list.Add(pawn);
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
    return out;
}

bool CountHomeArrival(BoardState& state, const RuleSet& rules, int seat) {
    if (seat < 0) return false;
    const int count = ++state.seats[seat].finishedPawns;
    return rules.mode == MyGameMode::Quick ? count == 1 : count == board::kPawnsPerSeat;
}

RollVerdict ApplyRoll(TurnState& turn, int value) {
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

MovablePawns FindMovable(const BoardState& state, const RuleSet& rules,
                         const std::array<PawnId, board::kPawnsPerSeat>& seatPawns, int steps) {
    MovablePawns out;
    for (const PawnId pawn : seatPawns) {
        if (CanMove(state, rules, pawn, steps)) out.pawns[out.count++] = pawn;
    }
    return out;
}

PawnId AutoMovePawn(const BoardState& state, const MovablePawns& movable) {
    if (movable.count == 1) return movable.pawns[0];
    if (movable.count != 2) return -1;
    const PawnId last = movable.pawns[1];
    if (!state.InJoint(last) || state.pawns[last].partner != movable.pawns[0]) return -1;
    return state.pawns[last].mainInJoint ? movable.pawns[0] : last;
}

int MoveScore(const BoardState& state, const RuleSet& rules, PawnId pawn, int steps) {
    const PawnState& p = state.pawns[pawn];
    const int cur = p.position;
    if (cur < 0) return steps == 6 ? 300 : 0;
    if (rules.mode == MyGameMode::Quick && p.seat >= 0 && state.seats[p.seat].canEnterHome) return 500;
    const int e = state.InJoint(pawn) ? steps / 2 : steps;
    const int dest = cur + e;
    if (dest == kHome) return 1000;
    if (dest > kHome) return 0;  // CanMove never accepts this; stay inside the path
    const board::SquareId here = SquareAt(pawn, cur);
    const board::SquareId there = SquareAt(pawn, dest);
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

PawnId ChooseBotPawn(const BoardState& state, const RuleSet& rules, const MovablePawns& movable, int steps) {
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
