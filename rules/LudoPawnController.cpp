/*
 * Gives one pawn's view of the shared board: seat and position are looked up in the board's state
 * by id at each call, never cached here. Changes made to that state by the rules therefore show at
 * once. Only the picture and its starting place and scale belong to this object.
 */
#include "rules/LudoPawnController.h"

#include "rules/LudoBoard.h"

namespace tavorin {

LudoPawnController::LudoPawnController(LudoBoard& board, board::PawnId id, PictureElement& picture)
    : board_(&board), id_(id), picture_(&picture) {}

int LudoPawnController::playerIndex() const { return board_->State().pawns[id_].seat; }

void LudoPawnController::setPlayerIndex(int seat) { board_->State().pawns[id_].seat = static_cast<std::int8_t>(seat); }

int LudoPawnController::currentPosition() const { return board_->State().pawns[id_].position; }

bool LudoPawnController::isOnBoard() const { return board_->State().pawns[id_].isOnBoard; }

LudoPathObjectController& LudoPawnController::path(int pathIndex) const {
    return board_->Square(board::PathSquare(ScreenPosition(), pathIndex));
}

// A pawn in its base has position -1 and no square to lay out, hence the early return.
void LudoPawnController::RepositionPawns(int otherCount, int currentPosition) const {
    if (otherCount <= 0 || currentPosition < 0) return;
    const LudoPathObjectController& square = path(currentPosition);
    const SquareLayout layout = LayoutSquare(board_->State(), square.Id(), otherCount, board_->LocalSeat());
    // This pawn's starting scale is applied to all the pictures in the row.
    const Vec2 scale = initScale * layout.scale;
    for (int k = 0; k < layout.count; ++k) {
        PictureElement& picture = board_->Pawn(layout.order[k]).picture();
        picture.SetPosition(Vec2{square.position.x + layout.offsetX[k], square.position.y});
        picture.SetScale(scale);
        // Raising each picture in turn stacks them in layout order, the last on top.
        picture.BringToFront();
    }
}

}  // namespace tavorin
