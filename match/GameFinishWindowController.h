#pragma once
// The finish window: the placings in rows (finished seats in order, then the seats still
// playing), the local player's row highlighted, and the prize boxes.
//
// Screen elements (rows r = 0..3, row r shows place r + 1):
//   "GameFinishWindow"       window
//   "FinishRow<r>"           picture  the row
//   "FinishRow<r>Avatar"     picture
//   "FinishRow<r>Name"       text
//   "FinishRow<r>Highlight"  picture  the local player's row
//   "FinishRow<r>Place"      picture  the place badge
//   "FinishPrize<k>"         picture  prize box of place k (1, 2)
//   "FinishPrize<k>Text"     text
//   "FinishNote"             text     how the places were decided, when not by finishing

#include "platform/Screen.h"

#include <memory>
#include <string>
#include <vector>

namespace tavorin {

class PlayerObject;

class GameFinishWindowController {
public:
    static constexpr int kRows = 4;
    explicit GameFinishWindowController(ElementSet& screen);

    void ShowWindow(const std::vector<std::shared_ptr<PlayerObject>>& finished,
                    const std::vector<std::shared_ptr<PlayerObject>>& others, int firstPrize, int secondPrize,
                    const std::string& localId, const std::string& note = {});
    bool IsShown() const { return window_.IsVisible(); }

private:
    void ShowRow(int row, const PlayerObject& seat, const std::string& localId);

    ElementSet& screen_;
    WindowElement& window_;
};

}  // namespace tavorin
