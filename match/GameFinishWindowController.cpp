/*
 * Lays the final standing out in four fixed rows, hidden until needed. ShowWindow runs one row
 * counter through the finished seats and then the remaining ones, so a seat's row follows from how
 * many came before it, and it corrects the prize box and badges where a place was not really
 * earned.
 */
#include "match/GameFinishWindowController.h"

#include "ludo/PlayerObject.h"

namespace tavorin {
namespace {

std::string RowName(int row) { return "FinishRow" + std::to_string(row); }

}  // namespace

GameFinishWindowController::GameFinishWindowController(ElementSet& screen)
    : screen_(screen), window_(screen.Window("GameFinishWindow")) {
    window_.Hide();
    screen_.Text("FinishNote").SetVisible(false);
    for (int r = 0; r < kRows; ++r) {
        screen_.Image(RowName(r)).SetVisible(false);
        screen_.Image(RowName(r) + "Highlight").SetVisible(false);
    }
}

void GameFinishWindowController::ShowRow(int row, const PlayerObject& seat, const std::string& localId) {
    const std::string name = RowName(row);
    screen_.Image(name).SetVisible(true);
    screen_.Image(name + "Avatar").SetImage(seat.avatar);
    screen_.Text(name + "Name").SetText(seat.name);
    screen_.Image(name + "Highlight").SetVisible(seat.id == localId);
    // Rows count from 0 and places from 1, so row 0 shows "place/1".
    screen_.Image(name + "Place").SetImage(Picture{"place/" + std::to_string(row + 1), nullptr});
    screen_.Image(name + "Place").SetVisible(true);
}

void GameFinishWindowController::ShowWindow(const std::vector<std::shared_ptr<PlayerObject>>& finished,
                                            const std::vector<std::shared_ptr<PlayerObject>>& others,
                                            int firstPrize, int secondPrize, const std::string& localId,
                                            const std::string& note) {
    TextElement& noteText = screen_.Text("FinishNote");
    noteText.SetText(note);
    noteText.SetVisible(!note.empty());
    PictureElement& secondBox = screen_.Image("FinishPrize2");
    if (secondPrize == 0) secondBox.SetVisible(false);
    screen_.Text("FinishPrize1Text").SetText(std::to_string(firstPrize));
    screen_.Text("FinishPrize2Text").SetText(std::to_string(secondPrize));
    window_.Show();
    int row = 0;
    for (const auto& seat : finished) {
        // Seats beyond the fourth row are left out, as there are no elements to show them.
        if (row >= kRows) break;
        ShowRow(row++, *seat, localId);
    }
    for (const auto& seat : others) {
        if (row >= kRows) break;
        // Row 1 going to a seat still playing means nobody finished second, so the second prize
        // box goes.
        if (row == 1) secondBox.SetVisible(false);
        ShowRow(row, *seat, localId);
        // ShowRow has just turned the badge on. With two or more seats unfinished their order is
        // no result, so it is turned off again; a single seat left over keeps it, as with three
        // finished and one in place 4.
        if (others.size() > 1) screen_.Image(RowName(row) + "Place").SetVisible(false);
        ++row;
    }
}

}  // namespace tavorin
