/*
 * Chooses the scene to return to: a stored flag of 1 leads to sign-in, anything else to the menu.
 */
#include "wallet/backtomenu.h"

#include "platform/Preferences.h"
#include "platform/SceneLoader.h"

namespace tavorin {

backtomenu::backtomenu(Preferences& preferences, SceneLoader& scenes) : preferences_(preferences), scenes_(scenes) {}

void backtomenu::ChangeToMenu() {
    if (preferences_.GetInt(kFromSignInKey) == 1) {
        // Cleared so the flag works once.
        preferences_.SetInt(kFromSignInKey, 0);
        preferences_.Save();
        scenes_.Load(kSignInScene);
        return;
    }
    scenes_.Load(kMenuScene);
}

}  // namespace tavorin
