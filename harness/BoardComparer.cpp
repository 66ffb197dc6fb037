#include "harness/BoardComparer.h"

#include "match/GameGUIController.h"

#include <algorithm>

namespace tavorin {

void BoardComparer::Compare(const std::vector<Board>& playing) {
    const bool kept = std::all_of(playing.begin(), playing.end(), [](const Board& b) { return b.history != nullptr; });
    if (kept) {
        // Boards as they are now can differ for a while when one client has not received what
        // another has (a departure): the boards kept at the moves are compared instead.
        CompareHistories(playing);
        return;
    }
    if (playing.size() < 2) return;
    const int moves = playing.front().moves;
    for (const Board& b : playing) {
        if (b.moves != moves || b.gui->game().MovesInFlight() > 0 || b.gui->received().Waiting() > 0) return;
    }
    if (moves <= lastCompared_) return;
    CompareNow(playing, moves);
}

void BoardComparer::CompareFinal(const std::vector<Board>& over) {
    if (over.size() < 2) return;
    CompareHistories(over);
    int moves = 0;
    for (const Board& b : over) moves = std::max(moves, b.moves);
    CompareNow(over, moves);
}

void BoardComparer::CompareNow(const std::vector<Board>& boards, int moves) {
    lastCompared_ = std::max(lastCompared_, moves);
    GameGUIController& first = *boards.front().gui;
    const int seats = static_cast<int>(first.state().playerObjects.size());
    const std::string reference = SharedBoardText(first.board().State(), seats);
    for (const Board& b : boards) {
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
        // The board as move k started is the board after move k - 1.
        const std::string& reference = playing.front().history->front().board;
        for (const Board& b : playing) {
            const std::string& board = b.history->front().board;
            if (board == reference) continue;
            if (move == 1) {
                Differ(1, reference, board, "before");
            } else {
                Differ(move - 1, reference, board, "after");
            }
        }
        lastCompared_ = std::max(lastCompared_, move - 1);
        for (const Board& b : playing) b.history->pop_front();
    }
}

void BoardComparer::Differ(int move, const std::string& reference, const std::string& other, const char* when) {
    if (divergedAt_ != 0) return;
    divergedAt_ = move;
    error_ = std::string("boards differ ") + when + " move " + std::to_string(move) + ":\n" + reference + "---\n" +
             other;
}

}  // namespace tavorin
