/*
 * Puts opponent slots, counts and match flags back to their declared defaults, so
 * readyPlayersCount returns to 1, not 0.
 */
#include "ludo/GameManager.h"

namespace tavorin {

void GameManager::ResetAllData() {
    gameSceneStarted = false;
    readyPlayersCount = 1;
    opponentsIDs = OpponentTexts{};
    opponentsAvatars = OpponentPictures{};
    opponentsNames = OpponentTexts{};
    currentPlayersCount = 0;
    opponentDisconnected = false;
    offlineMode = false;
}

}  // namespace tavorin
