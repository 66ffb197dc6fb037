#include "rules/LudoRules.h"

namespace tavorin::rules {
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

}  // namespace tavorin::rules
