#include "wallet/BackToMenu.h"

#include "platform/Preferences.h"
#include "platform/SceneLoader.h"
#include "wallet/PaymentCheck.h"

namespace tavorin {

BackToMenu::BackToMenu(Preferences& preferences, SceneLoader& scenes) : preferences_(preferences), scenes_(scenes) {}

void BackToMenu::ChangeToMenu() {
    if (preferences_.GetInt(kFromSignInKey) == 1) {
        preferences_.SetInt(kFromSignInKey, 0);
        preferences_.Save();
        scenes_.Load(kSignInScene);
        return;
    }
    // Back from a payment page: the menu must look at the payment table now. The buy button
    // asked for that too, but the menu keeps running for the second before the web view opens
    // and its check, finding nothing paid yet, has already cleared the request by now.
    preferences_.SetInt(PaymentCheck::kStatusKey, 1);
    preferences_.Save();
    scenes_.Load(kMenuScene);
}

}  // namespace tavorin
