/*
 * Settles landings that touch other pawns or split a joint. ResolveContact expects the arriving
 * pawn to be listed already; it walks the square's list, updates pawn links, seats and turn, and
 * records the result in `out`. SendHome changes pawn records only, so each capture is paired with
 * a removal from the list.
 */
#include "rules/LudoRules.h"

namespace tavorin::rules {
PawnId SendHome(BoardState& state, PawnId pawn) {
    PawnState& p = state.pawns[pawn];
    // Read before the link is cleared, since the partner has to follow.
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

namespace detail {

void ResolveContact(BoardState& state, const RuleSet& rules, PawnId pawn, board::SquareId square, TurnState& turn,
                    ArrivalOutcome& out) {
    PawnState& self = state.pawns[pawn];
    SquarePawns& list = state.squares[square];
    if (board::IsProtectedSquare(square)) {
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
        return;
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
                // The link is set on both pawns, with the arriving one as main. Walking newest
                // first pairs it with the latest unpaired own pawn.
                self.partner = other;
                self.mainInJoint = true;
                state.pawns[other].partner = pawn;
                state.pawns[other].mainInJoint = false;
                out.formedJointWith = other;
            }
            continue;
        }
        // Without joints, two pawns of one seat protect each other: a count of 2 captures neither.
        int sameSeat = 0;
        for (const PawnId listed : list) {
            if (state.pawns[listed].seat == o.seat) ++sameSeat;
        }
        if (sameSeat == 1 || rules.joints) {
            turn.nextShotPossible = true;
            if (self.seat >= 0) state.seats[self.seat].canEnterHome = true;
            // A captured joint's partner goes home here too but stays listed until the walk
            // reaches it, when it gets its own removal and `captured` entry.
            SendHome(state, other);
            list.Remove(other);
            out.captured[out.captureCount++] = other;
        }
    }
    TAVORIN_ASSERT(!BoardInconsistency(state));
}

}  // namespace detail

}  // namespace tavorin::rules
