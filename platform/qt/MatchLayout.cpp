#include "platform/qt/MatchLayout.h"

#include "platform/qt/BoardView.h"
#include "platform/qt/QtScreen.h"
#include "rules/BoardData.h"
#include "rules/LudoBoard.h"

#include <QVBoxLayout>

namespace tavorin {

BoardView& MatchLayout::Build(QtScreen& screen) {
    auto* view = new BoardView(screen.Elements().Clock(), screen.Page());
    view->setObjectName("BoardView");
    screen.PageLayout()->setContentsMargins(0, 0, 0, 0);
    screen.PageLayout()->addWidget(view, 1);

    screen.DeclareBoard(LudoBoard::kBoardElement, *view).SetImage(Picture{kBoardPicture, nullptr});
    // Markers first, so pawns added later draw above them at equal draw order.
    for (int id = 0; id < board::kSquareCount; ++id) {
        const auto square = static_cast<board::SquareId>(id);
        PictureElement& marker = screen.DeclareInScene(LudoBoard::SquareElementName(square), *view);
        marker.SetImage(Picture{kMarkerPicture, nullptr});
        marker.SetPosition(board::SquareCenter(square));
    }
    for (int position = 0; position < board::kPositions; ++position) {
        for (int index = 0; index < board::kPawnsPerSeat; ++index) {
            screen.DeclareInScene(LudoBoard::PawnElementName(position, index), *view);
        }
    }
    return *view;
}

}  // namespace tavorin
