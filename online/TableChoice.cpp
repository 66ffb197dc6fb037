/*
 * Keeps the table choice across rooms, wiping what belongs to one room and copying out what the
 * match needs.
 */
#include "online/TableChoice.h"

namespace tavorin {

void TableChoice::ResetAllData() {
    gameSceneStarted = false;
    opponentsIDs = OpponentTexts{};
    opponentsAvatars = OpponentPictures{};
    opponentsNames = OpponentTexts{};
    currentPlayersCount = 0;
    opponentDisconnected = false;
    offlineMode = false;
    refereed = false;
}

// ResetAllData leaves ownership as it is, so it is dropped here.
void TableChoice::ForgetRoom() {
    roomOwner = false;
    ResetAllData();
}

MatchTable TableChoice::ForMatch() const {
    MatchTable table;
    table.type = type;
    table.mode = mode;
    // A practice table plays for nothing whatever fee its room carries.
    table.payoutCoins = practice ? 0 : payoutCoins;
    table.requiredPlayers = requiredPlayers;
    table.firstPlayerInGame = firstPlayerInGame;
    table.offlineMode = offlineMode;
    for (int slot = 0; slot < kOpponentSlots; ++slot) {
        // Gaps close up: with slot 0 empty and slot 1 filled, slot 1's player becomes the first
        // opponent.
        if (opponentsIDs[slot].empty()) continue;
        table.opponents.push_back({opponentsIDs[slot], opponentsNames[slot], opponentsAvatars[slot]});
    }
    table.botDiceValues = botDiceValues;
    table.botDelays = botDelays;
    // An offline table is never refereed, even if the flag is still set.
    table.refereed = refereed && !offlineMode;
    return table;
}

}  // namespace tavorin
