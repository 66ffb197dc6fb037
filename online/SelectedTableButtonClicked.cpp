#include "online/SelectedTableButtonClicked.h"

#include "ludo/GameManager.h"
#include "online/PlayFabManager.h"
#include "platform/SceneLoader.h"
#include "platform/Screen.h"

namespace tavorin {

SelectedTableButtonClicked::SelectedTableButtonClicked(GameManager& session, ElementSet& screen,
                                                       PlayFabManager& manager, SceneLoader& scenes,
                                                       std::string buttonName, int tableNumber_, int fee_)
    : tableNumber(tableNumber_), fee(fee_), session_(session), screen_(screen), manager_(manager), scenes_(scenes) {
    screen_.Button(buttonName).SetOnClick([this] { StartGame(); });
}

void SelectedTableButtonClicked::StartGame() {
    session_.GameScene = std::string(PlayFabManager::kGameScene);
    session_.requiredPlayers = tableNumber;
    const auto coins = session_.myPlayerData.GetCoins();
    if (!coins || *coins == MyPlayerData::kNoCoins || *coins < fee) {
        screen_.Window("dialog").Show();
        return;
    }
    session_.payoutCoins = fee;
    if (!session_.offlineMode) {
        session_.tableNumber = tableNumber;
        manager_.StartRandomGame();
        return;
    }
    if (!session_.gameSceneStarted) {
        session_.gameSceneStarted = true;
        scenes_.Load(PlayFabManager::kGameScene);
    }
}

}  // namespace tavorin
