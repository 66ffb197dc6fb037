#pragma once
// Compares the boards of the clients of one match after every move: once every client still
// playing has made the same number of moves and none has a pawn in flight, their boards, in
// the terms every client shares (SharedBoardText), must be equal. The first difference is
// kept with the move it followed and both boards.

#include <string>
#include <vector>

namespace tavorin {

class GameGUIController;

class BoardComparer {
public:
    struct Board {
        GameGUIController* gui = nullptr;
        int moves = 0;  // moves this client has seen start
    };

    // Compares the boards of the clients still playing, when they are comparable and a move
    // was made since the last comparison.
    void Compare(const std::vector<Board>& playing);

    bool Diverged() const { return divergedAt_ != 0; }
    // The first move (counted from 1) after which two boards differed, 0 when none did.
    int DivergedAtMove() const { return divergedAt_; }
    int MovesCompared() const { return lastCompared_; }
    // The two boards of the first difference; empty when none.
    const std::string& Error() const { return error_; }

private:
    int lastCompared_ = 0;
    int divergedAt_ = 0;
    std::string error_;
};

}  // namespace tavorin
