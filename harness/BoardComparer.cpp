#include "harness/BoardComparer.h"

#include "match/GameGUIController.h"

namespace tavorin {

void BoardComparer::Compare(const std::vector<Board>& playing) {
    if (playing.size() < 2) return;
    const int moves = playing.front().moves;
    for (const Board& b : playing) {
        if (b.moves != moves || b.gui->game().MovesInFlight() > 0) return;
    }
    if (moves <= lastCompared_) return;
    lastCompared_ = moves;
    GameGUIController& first = *playing.front().gui;
    const int seats = static_cast<int>(first.state().playerObjects.size());
    const std::string reference = SharedBoardText(first.board().State(), seats);
    for (const Board& b : playing) {
        const std::string text = SharedBoardText(b.gui->board().State(), seats);
        if (text == reference || divergedAt_ != 0) continue;
        divergedAt_ = moves;
        error_ = "boards differ after move " + std::to_string(moves) + ":\n" + reference + "---\n" + text;
    }
}

}  // namespace tavorin
