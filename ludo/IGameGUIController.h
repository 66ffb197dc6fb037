#pragma once
// What the pawns, the dice and the Ludo controller need from the match controller: the
// current seat, the turn clock, the turn hand-over, the end of the game for the current
// player and the own-turn sound. The match screen's controller implements it; the
// simulator's headless table does too.

namespace tavorin {

class IGameGUIController {
public:
    virtual ~IGameGUIController() = default;
    virtual int GetCurrentPlayerIndex() const = 0;
    virtual void PauseTimers() = 0;
    virtual void RestartTimer() = 0;
    // Hands the turn on from the current seat.
    virtual void SendFinishTurn() = 0;
    // The current player has finished the game (all pawns home, or one in Quick).
    virtual void FinishedGame() = 0;
    // The sound that tells the local player it is their turn to roll.
    virtual void PlayMyTurnSound() = 0;
};

}  // namespace tavorin
