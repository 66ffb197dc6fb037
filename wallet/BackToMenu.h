#pragma once
// The web view screen's back button: back to sign-in when the web view was opened from
// there (a policy page), otherwise to the main menu, asking it to check the payment table.

#include "config/ScreenNames.h"

namespace tavorin {

class Preferences;
class SceneLoader;

class BackToMenu {
public:
    static constexpr const char* kFromSignInKey = "privecy";
    static constexpr const char* kSignInScene = "LoginSplash";
    static constexpr const char* kMenuScene = screen::kMenu;

    BackToMenu(Preferences& preferences, SceneLoader& scenes);

    void ChangeToMenu();

private:
    Preferences& preferences_;
    SceneLoader& scenes_;
};

}  // namespace tavorin
