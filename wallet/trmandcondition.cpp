/*
 * Stores the web host joined with a fixed path as the address to show, then loads the web view
 * scene.
 */
#include "wallet/trmandcondition.h"

#include "platform/Preferences.h"
#include "platform/SceneLoader.h"

namespace tavorin {

trmandcondition::trmandcondition(Preferences& preferences, SceneLoader& scenes, std::string webHost)
    : preferences_(preferences), scenes_(scenes), webHost_(std::move(webHost)) {}

void trmandcondition::OpenPrivecy() { Open(kPrivacyPath); }

void trmandcondition::OpenPolocy() { Open(kTermsPath); }

void trmandcondition::Open(const char* path) {
    preferences_.SetString(kUrlKey, webHost_ + path);
    preferences_.SetInt(kFromSignInKey, 1);
    // Saved before the scene changes, so the address and flag are already stored when it loads.
    preferences_.Save();
    scenes_.Load(kWebViewScene);
}

}  // namespace tavorin
