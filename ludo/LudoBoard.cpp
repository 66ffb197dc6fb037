/*
 * Lays one match's squares and pawns over named screen elements. The constructor gives each pawn a
 * picture standing on its base place, and Start later reads those pictures back as the pawns'
 * resting place and scale, so it has to run before pawns move or are laid out. LayOutPawns then
 * redraws pawns from the board state, which squares and pawns look up rather than copy.
 */
#include "ludo/LudoBoard.h"

#include "ludo/MatchState.h"
#include "platform/Screen.h"

namespace tavorin {

std::string LudoBoard::PawnElementName(int position, int index) {
    return "Pawn" + std::to_string(position) + "_" + std::to_string(index);
}

std::string LudoBoard::SquareElementName(board::SquareId square) { return "Square" + std::to_string(square); }

LudoBoard::LudoBoard(ElementSet& screen, const MatchState& match) : screen_(screen), match_(match) {
    squares_.reserve(board::kSquareCount);
    // Ids are appended in rising order, so an id doubles as the index into the vector; the same
    // holds for the pawns below.
    for (int id = 0; id < board::kSquareCount; ++id) squares_.emplace_back(state_, static_cast<board::SquareId>(id));
    pawns_.reserve(board::kPawnCount);
    for (int id = 0; id < board::kPawnCount; ++id) {
        const int position = board::PositionOf(static_cast<board::PawnId>(id));
        const int index = board::IndexOf(static_cast<board::PawnId>(id));
        PictureElement& picture = screen_.Image(PawnElementName(position, index));
        // The base places are board data: every pawn starts out standing on its own.
        picture.SetImage(Picture{kPawnPicture, nullptr});
        picture.SetPosition(board::BasePlace(position, index));
        pawns_.emplace_back(*this, static_cast<board::PawnId>(id), picture);
    }
}

void LudoBoard::Start(float referenceWidth) {
    fittedScale_ = board::FitScale(referenceWidth);
    PictureElement& boardPicture = screen_.Image(kBoardElement);
    boardPicture.SetScale(Vec2{fittedScale_, fittedScale_});
    for (const auto& square : squares_) {
        PictureElement& marker = screen_.Image(SquareElementName(square.Id()));
        marker.SetPosition(square.position);
        marker.SetVisible(false);
    }
    // Hops, square rows and the glide home all start from these two values, so a picture moved
    // before this point changes the pawn's base.
    for (auto& pawn : pawns_) {
        const PictureElement& picture = pawn.picture();
        pawn.initPosition = picture.Position();
        pawn.initScale = picture.Scale();
    }
}

void LudoBoard::TintPositions(const std::array<Color, board::kPositions>& colors) {
    for (auto& pawn : pawns_) pawn.picture().SetTint(colors[pawn.ScreenPosition()]);
}

void LudoBoard::LayOutPawns() {
    for (auto& pawn : pawns_) pawn.ShowAtRest();
    for (const auto& square : squares_) {
        const SquarePawns& listed = state_.squares[square.Id()];
        if (listed.Empty()) continue;
        // A position is an index along the pawn's own path, so the listed pawn itself must turn it
        // back into this square.
        const LudoPawnController& first = pawns_[listed[0]];
        first.RepositionPawns(listed.Count(), first.currentPosition());
    }
}

int LudoBoard::LocalSeat() const { return match_.myIndex; }

}  // namespace tavorin
