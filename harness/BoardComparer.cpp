#include "harness/BoardComparer.h"

#include "match/GameGUIController.h"

#include <algorithm>

namespace tavorin {

void BoardComparer::Compare(const std::vector<Board>& playing) {
    CompareHistories(playing);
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
        if (text != reference) Differ(moves, reference, text, "after");
    }
}

void BoardComparer::CompareHistories(const std::vector<Board>& playing) {
    const bool all = std::all_of(playing.begin(), playing.end(), [](const Board& b) { return b.history != nullptr; });
    if (!all) return;
    if (playing.size() < 2) {
        // Nobody to compare with any more.
        for (const Board& b : playing) b.history->clear();
        return;
    }
    for (;;) {
        int move = 0;
        for (const Board& b : playing) {
            if (b.history->empty()) return;
            move = std::max(move, b.history->front().move);
        }
        // A move some client has no board for (it followed the match from later on) is
        // not compared.
        for (const Board& b : playing) {
            while (!b.history->empty() && b.history->front().move < move) b.history->pop_front();
            if (b.history->empty()) return;
        }
        const std::string& reference = playing.front().history->front().board;
        for (const Board& b : playing) {
            if (b.history->front().board != reference) Differ(std::max(move - 1, 1), reference, b.history->front().board, move == 1 ? "before" : "after");
        }
        lastCompared_ = std::max(lastCompared_, move - 1);
        for (const Board& b : playing) b.history->pop_front();
    }
}

void BoardComparer::Differ(int move, const std::string& reference, const std::string& other, const char* when) {
    if (divergedAt_ != 0) return;
    divergedAt_ = move;
    error_ = std::string("boards differ ") + when + " move " + std::to_string(move) + ":\n" + reference + "---\n" + other;
}

}  // namespace tavorin
