#pragma once
// One square of the board: where it is, whether it is protected, and the pawns standing on
// it in arrival order (kept in the board's state).

#include "platform/Geometry.h"
#include "rules/BoardState.h"

namespace tavorin {

class LudoPawnController;

class LudoPathObjectController {
public:
    LudoPathObjectController(BoardState& state, board::SquareId id)
        : state_(&state), id_(id), position(board::SquareCenter(id)), isProtectedPlace(board::IsProtected(id)) {}

    board::SquareId Id() const { return id_; }
    const SquarePawns& pawns() const { return state_->squares[id_]; }

    // Appends the pawn to the square's list.
    void AddPawn(const LudoPawnController& pawn);
    // Removes the pawn's first occurrence; nothing happens if it is not listed.
    void RemovePawn(const LudoPawnController& pawn);

private:
    BoardState* state_;
    board::SquareId id_;

public:
    const Vec2 position;
    const bool isProtectedPlace;
};

}  // namespace tavorin
