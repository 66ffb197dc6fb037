/*
 * Passes a policy page to the web view screen through preferences: both links store the full
 * address and the sign-in mark and save them before the scene that depends on them is loaded.
 */
#include "wallet/TermsAndConditions.h"

#include "platform/Preferences.h"
#include "platform/SceneLoader.h"

namespace tavorin {

TermsAndConditions::TermsAndConditions(Preferences& preferences, SceneLoader& scenes, std::string webHost)
    : preferences_(preferences), scenes_(scenes), webHost_(std::move(webHost)) {}

void TermsAndConditions::OpenPrivacy() { Open(kPrivacyPath); }

void TermsAndConditions::OpenPolicy() { Open(kTermsPath); }

void TermsAndConditions::Open(const char* path) {
    preferences_.SetString(kUrlKey, webHost_ + path);
    preferences_.SetInt(kFromSignInKey, 1);
    preferences_.Save();
    scenes_.Load(kWebViewScene);
}

}  // namespace tavorin
