#pragma once
// The match screen's layout: a board view filling the page, with the board picture, the
// invisible markers of the 76 squares and the sixteen pawns under the names the board
// code looks up (see rules/LudoBoard.h).

namespace tavorin {

class BoardView;
class QtScreen;

class MatchLayout {
public:
    static constexpr const char* kScreenName = "GameScene";
    static constexpr const char* kBoardPicture = "board";
    static constexpr const char* kMarkerPicture = "square";

    // Builds the layout into `screen`, whose page must still be empty. The board view
    // belongs to the screen's page.
    static BoardView& Build(QtScreen& screen);
};

}  // namespace tavorin
