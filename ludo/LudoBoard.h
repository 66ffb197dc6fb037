#pragma once
// The board of one match screen: its state, its 76 squares and 16 pawns, and the screen
// elements they draw with. Element names:
//   "Board"            the board picture (its scale fits the board to the screen)
//   "Square<id>"       the invisible marker of square <id> (0..75)
//   "Pawn<p>_<i>"      pawn <i> (0..3) of screen position <p> (0..3)

#include "ludo/LudoPathObjectController.h"
#include "ludo/LudoPawnController.h"
#include "platform/Assert.h"
#include "rules/BoardState.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {

class ElementSet;
struct MatchState;

class LudoBoard {
public:
    static std::string PawnElementName(int position, int index);
    static std::string SquareElementName(board::SquareId square);
    static constexpr const char* kBoardElement = "Board";
    static constexpr const char* kPawnPicture = "pawn";

    // Builds the squares and pawns over `screen`, with every pawn in its base. `match` (the
    // running match that owns the board) tells which seat is the local player's.
    LudoBoard(ElementSet& screen, const MatchState& match);
    LudoBoard(const LudoBoard&) = delete;
    LudoBoard& operator=(const LudoBoard&) = delete;

    // The match screen starts: the board is fitted to the reference frame's width, the
    // square markers are switched off, and each pawn takes its base place and scale from
    // where its picture stands now.
    void Start(float referenceWidth);
    // Colours each screen position's pawns.
    void TintPositions(const std::array<Color, board::kPositions>& colors);
    // Shows every pawn where the state puts it, at rest (after the state was replaced with
    // no pawn in flight): the base places, each square's row, the joints' tops.
    void LayOutPawns();

    BoardState& State() { return state_; }
    const BoardState& State() const { return state_; }
    LudoPathObjectController& Square(board::SquareId id) {
        TAVORIN_ASSERT(id >= 0 && id < board::kSquareCount);
        return squares_[id];
    }
    LudoPawnController& Pawn(board::PawnId id) {
        TAVORIN_ASSERT(id >= 0 && id < board::kPawnCount);
        return pawns_[id];
    }
    LudoPawnController& Pawn(int position, int index) {
        TAVORIN_ASSERT(position >= 0 && position < board::kPositions && index >= 0 && index < board::kPawnsPerSeat);
        return pawns_[board::MakePawnId(position, index)];
    }
    // The local player's seat index, whose pawns are drawn on top of shared squares.
    int LocalSeat() const;
    float FittedScale() const { return fittedScale_; }

private:
    ElementSet& screen_;
    const MatchState& match_;
    BoardState state_;
    std::vector<LudoPathObjectController> squares_;
    std::vector<LudoPawnController> pawns_;
    float fittedScale_ = 1.0f;
};

}  // namespace tavorin
