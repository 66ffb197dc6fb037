#pragma once
// The match screen's layout: a board view filling the page, with every element the board,
// the pawns, the dice and the Ludo controller look up (see rules/LudoBoard.h,
// rules/LudoPawnController.h, rules/GameDiceController.h):
//   the board picture, the invisible markers of the 76 squares;
//   per pawn its picture, and attached to it its top, joint top and highlight ring, and its
//   tap target (a press on the pawn's picture clicks its button);
//   per screen position a die in the middle of its base's outer edge — a blank plate under the
//   face, the face, a rolling face shown while the roll animation plays, the dimming
//   shadow, the "roll now" arrow beside it, the die's button (a press on the plate) — and
//   the home-lock padlock in the middle of its base;
//   the sounds of the dice and the pawns (registered; they make no noise yet).

#include "config/ScreenNames.h"
#include "platform/Geometry.h"

#include <string>

class QBoxLayout;

namespace tavorin {

class BoardView;
class QtScreen;

class MatchLayout {
public:
    static constexpr const char* kScreenName = screen::kMatch;
    static constexpr const char* kBoardPicture = "board";
    static constexpr const char* kMarkerPicture = "square";
    static constexpr float kDiceScale = 0.8f;

    // Builds the layout into `screen`, whose page must still be empty. The board view
    // belongs to the screen's page.
    static BoardView& Build(QtScreen& screen);
    // The same board, put into `place` (a box of a larger page); with `diceBackgrounds` each
    // die stands on a picture "DiceBackground<p>" in its position's colour.
    static BoardView& BuildInto(QtScreen& screen, QBoxLayout& place, bool diceBackgrounds);

    // Where the die of a screen position stands, in board units, and the layout's own
    // element names around it.
    static Vec2 DicePlace(int position);
    static std::string DiceName(int position);
    static std::string DicePlateName(int position) { return DiceName(position) + "Plate"; }
    static std::string DiceRollingName(int position) { return DiceName(position) + "Rolling"; }
};

}  // namespace tavorin
