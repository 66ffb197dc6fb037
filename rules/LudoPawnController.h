#pragma once
// One pawn: its place in the board's state, its picture on the match screen, and the
// layout of the pawns sharing its square.

#include "platform/Geometry.h"
#include "platform/Screen.h"
#include "rules/BoardState.h"

#include <array>

namespace tavorin {

class LudoBoard;
class LudoPathObjectController;

class LudoPawnController {
public:
    LudoPawnController(LudoBoard& board, board::PawnId id, PictureElement& picture);

    board::PawnId Id() const { return id_; }
    // The pawn's position 0 to 3 in its seat's pawn array.
    int index() const { return board::IndexOf(id_); }
    int ScreenPosition() const { return board::PositionOf(id_); }
    int playerIndex() const;
    void setPlayerIndex(int seat);

    int currentPosition() const;
    bool isOnBoard() const;
    static constexpr int pathLength() { return board::kPathLength; }
    LudoPathObjectController& path(int pathIndex) const;

    // Lays out the first `otherCount` pawns listed on the square at `currentPosition` of
    // this pawn's path: a centred row, smaller the more pawns share it, the local player's
    // pawns drawn last (on top).
    void RepositionPawns(int otherCount, int currentPosition) const;

    PictureElement& picture() const { return *picture_; }
    // Taken from the picture when the match screen starts.
    Vec2 initPosition;
    Vec2 initScale{1, 1};

private:
    LudoBoard* board_;
    board::PawnId id_;
    PictureElement* picture_;
};

}  // namespace tavorin
