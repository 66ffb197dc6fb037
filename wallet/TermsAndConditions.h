#pragma once
// The two policy links of the sign-in screen: each shows its page on the web view screen
// and remembers that the web view was opened from sign-in, so that its back button returns
// there.

#include "config/ScreenNames.h"

#include <string>

namespace tavorin {

class Preferences;
class SceneLoader;

class TermsAndConditions {
public:
    static constexpr const char* kUrlKey = "url12";
    static constexpr const char* kFromSignInKey = "privecy";
    static constexpr const char* kWebViewScene = screen::kWebView;
    static constexpr const char* kPrivacyPath = "/images/Sample_Privacy_Policy.html";
    static constexpr const char* kTermsPath = "/images/Sample_Terms_and_Conditions.html";

    // `webHost` is the site of the policy pages (the deployment's webServiceHost).
    TermsAndConditions(Preferences& preferences, SceneLoader& scenes, std::string webHost);

    // The privacy policy link.
    void OpenPrivacy();
    // The terms and conditions link.
    void OpenPolicy();

private:
    void Open(const char* path);

    Preferences& preferences_;
    SceneLoader& scenes_;
    std::string webHost_;
};

}  // namespace tavorin
