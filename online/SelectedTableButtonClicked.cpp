/*
 * Checks the player's coins against a table button's fee, then hands the choice to matchmaking
 * through the shared table choice, or opens the match screen directly when offline.
 */
#include "online/SelectedTableButtonClicked.h"

#include "accounts/PlayerSession.h"
#include "online/PlayFabManager.h"
#include "online/TableChoice.h"
#include "platform/SceneLoader.h"
#include "platform/Screen.h"

namespace tavorin {

SelectedTableButtonClicked::SelectedTableButtonClicked(PlayerSession& session, TableChoice& table, ElementSet& screen,
                                                       PlayFabManager& manager, SceneLoader& scenes,
                                                       std::string buttonName, int tableNumber_, int fee_)
    : tableNumber(tableNumber_),
      fee(fee_),
      session_(session),
      table_(table),
      screen_(screen),
      manager_(manager),
      scenes_(scenes) {
    screen_.Button(buttonName).SetOnClick([this] { StartGame(); });
}

void SelectedTableButtonClicked::StartGame() {
    table_.GameScene = std::string(PlayFabManager::kGameScene);
    table_.requiredPlayers = tableNumber;
    const auto coins = session_.myPlayerData.GetCoins();
    // A missing balance or kNoCoins is refused like one below the fee; at a fee of 500, 500 coins
    // pass and 499 open the dialog.
    if (!coins || *coins == MyPlayerData::kNoCoins || *coins < fee) {
        screen_.Window("dialog").Show();
        return;
    }
    table_.payoutCoins = fee;
    if (!table_.offlineMode) {
        table_.tableNumber = tableNumber;
        manager_.StartRandomGame();
        return;
    }
    // A second click before ResetAllData clears the flag must not load the screen again.
    if (!table_.gameSceneStarted) {
        table_.gameSceneStarted = true;
        scenes_.Load(PlayFabManager::kGameScene);
    }
}

}  // namespace tavorin
