#pragma once
// The game of the open match screen, as the match controller drives it.

namespace tavorin {

class IMiniGame {
public:
    virtual ~IMiniGame() = default;
    virtual void SetMyTurn() = 0;        // the local player may roll
    virtual void SetOpponentTurn() = 0;  // the local player may not roll; clears their move choice
    virtual void CheckShot() = 0;        // not used by this game
    virtual void BotTurn(bool first) = 0;
};

}  // namespace tavorin
