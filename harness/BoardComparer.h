#pragma once
// Compares the boards of the clients of one match after every move, in the terms every
// client shares (SharedBoardText). Each client keeps its board as each move of the match
// started (the board after the move before), and the k-th of every client must be equal,
// however far apart in time the clients played move k: a client that receives the moves late,
// in bursts, is compared move by move all the same. When the match is over on every client,
// their last boards must be equal too. Clients that keep no boards are compared as they are
// now, once every one of them has made the same number of moves and none has a pawn in
// flight or a received event waiting. The first difference is kept with the move it followed
// and both boards.

#include <deque>
#include <string>
#include <vector>

namespace tavorin {

class GameGUIController;

// A client's board as move `move` (counted from 1 in its match) started.
struct BoardAtMove {
    int move = 0;
    std::string board;
};

class BoardComparer {
public:
    struct Board {
        GameGUIController* gui = nullptr;
        int moves = 0;  // moves this client has seen start
        // The client's boards at the starts of its latest moves, oldest first, not compared
        // yet; the comparer takes the ones it has compared. None: compared now only.
        std::deque<BoardAtMove>* history = nullptr;
    };

    // Compares the boards of the clients still playing, when they are comparable and a move
    // was made since the last comparison.
    void Compare(const std::vector<Board>& playing);
    // The match is over on every client of `over`: compares their boards as they end.
    void CompareFinal(const std::vector<Board>& over);

    bool Diverged() const { return divergedAt_ != 0; }
    // The first move (counted from 1) after which two boards differed, 0 when none did.
    int DivergedAtMove() const { return divergedAt_; }
    int MovesCompared() const { return lastCompared_; }
    // The two boards of the first difference; empty when none.
    const std::string& Error() const { return error_; }

private:
    void CompareHistories(const std::vector<Board>& playing);
    void CompareNow(const std::vector<Board>& boards, int moves);
    void Differ(int move, const std::string& reference, const std::string& other, const char* when);

    int lastCompared_ = 0;
    int divergedAt_ = 0;
    std::string error_;
};

}  // namespace tavorin
