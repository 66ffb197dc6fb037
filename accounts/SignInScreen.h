#pragma once
// The start screen's components: FacebookManager (the sign-in dialogs: their buttons, their
// show and hide operations, and the Facebook steps) and StartScriptController (how the screen
// begins: the coin labels of the choices, and the start decision). Both drive the elements
// SignIn names (accounts/SignIn.h) and these:
//   choices  "GuestLoginButton", "GuestCoinsText", "IDLoginButton", "RegisterButton",
//            "FacebookLoginButton", "FacebookCoinsText"
//   e-mail   "loginDialogEmail", "loginDialogPassword" entries, "LoginSubmitButton",
//            "ForgetPasswordButton", "CloseLoginDialogButton"
//   number   "registerMobileButton", "CloseRegisterDialogButton"; code screen "verifyButton",
//            "CloseVerifyButton"; e-mail and nickname "registerAccountButton", "CloseIDloginButton"
//   reset    "resetPasswordButton", "CloseForgetPasswordButton"
//   splash   "loadingText"

#include <string>
#include <vector>

namespace tavorin {

class PlayerSession;
class Preferences;
class Screen;
class SignIn;

class FacebookManager {
public:
    FacebookManager(Screen& screen, SignIn& signIn, PlayerSession& session);
    ~FacebookManager();
    FacebookManager(const FacebookManager&) = delete;
    FacebookManager& operator=(const FacebookManager&) = delete;

    void GuestLogin();
    void IDLoginButtonPressed();
    void CloseLoginDialog();
    void showRegisterDialog();
    void CloseRegisterDialog();
    void showForgetPasswordDialog();
    void CloseForgetPasswordDialog();
    void showLoadingCanvas();
    // The automatic sign-in; false when there is none to run in this run.
    bool initSession();
    void FBLogin();
    void IDLogin();
    void FBLinkAccount();
    void FBLoginWithoutLink();

    // The permissions the Facebook sign-in asks for.
    const std::vector<std::string>& Permissions() const { return permissions_; }

private:
    void Wire();

    Screen& screen_;
    SignIn& signIn_;
    PlayerSession& session_;
    std::vector<std::string> permissions_;
};

class StartScriptController {
public:
    enum class Begins { Choices, ReturningGuest, AutomaticSignIn };

    StartScriptController(Screen& screen, SignIn& signIn, FacebookManager& dialogs, Preferences& preferences);

    // Fills the choices' coin labels and begins: the first time in a run a returning guest
    // signs in again from the splash, a stored device credential signs in automatically;
    // otherwise (and always after a sign-out) the sign-in choices show.
    Begins Start();

private:
    Screen& screen_;
    SignIn& signIn_;
    FacebookManager& dialogs_;
    Preferences& preferences_;
};

}  // namespace tavorin
