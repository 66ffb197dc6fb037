/*
 * Connects the start screen's buttons and fields to SignIn and chooses how a run begins. A click
 * either goes to a method here that swaps windows or goes straight to SignIn, which works on the
 * same screen through the pointer attached in the constructor. Start first puts the windows and
 * messages into a known state, then picks the splash or the choices. The busy and start-decided
 * flags it consults live in SignIn, so they outlast one showing of the screen.
 */
#include "accounts/SignInScreen.h"

#include "accounts/GuestAccount.h"
#include "accounts/PlayerSession.h"
#include "accounts/SignIn.h"
#include "config/StaticStrings.h"
#include "platform/Preferences.h"
#include "platform/Screen.h"

namespace tavorin {
namespace {

// Start hides these windows whatever an earlier visit left open; a new dialog has to be added here
// to get the same reset.
constexpr const char* kDialogs[] = {"LoginDialog", "RegisterDialog", "verify", "IDloginCanvas",
                                    "ForgetPasswordDialog"};
constexpr const char* kLines[] = {"loginInvalidEmailorPassword", "registerInvalidInput", "otpExpiredText",
                                  "resetPasswordInformationText", "signInNotice"};
// The order within a pair matters: Start shows the first panel and hides the second, so a swapped
// pair would begin with its progress panel showing.
constexpr const char* kProgressPairs[][2] = {{"MobileSubmitPanel", "MobileProgressPanel"},
                                             {"OtpSubmitPanel", "OtpProgressPanel"},
                                             {"EmailNameSubmitPanel", "EmailNameProgressPanel"}};

std::string CoinsLabel(int coins) { return std::to_string(coins) + " coins"; }

}  // namespace

// Only references are kept, so the screen, SignIn and the session must outlive this object.
FacebookManager::FacebookManager(Screen& screen, SignIn& signIn, PlayerSession& session)
    : screen_(screen), signIn_(signIn), session_(session) {
    signIn_.AttachScreen(&screen_);
    Wire();
}

// SignIn outlives this object, and an answer that arrives later must not reach a screen that is
// gone.
FacebookManager::~FacebookManager() { signIn_.AttachScreen(nullptr); }

// The handlers capture this, so they may run only while the manager exists.
void FacebookManager::Wire() {
    Screen& s = screen_;
    s.Button("GuestLoginButton").SetOnClick([this] { GuestLogin(); });
    s.Button("IDLoginButton").SetOnClick([this] { IDLoginButtonPressed(); });
    s.Button("RegisterButton").SetOnClick([this] { showRegisterDialog(); });
    s.Button("FacebookLoginButton").SetOnClick([this] { FBLoginWithoutLink(); });

    // The fields are read at the click, not when the handler is set, so SignIn gets what is typed
    // at that moment.
    s.Button("LoginSubmitButton").SetOnClick([this] {
        signIn_.LoginWithEmailAccount(screen_.Entry("loginDialogEmail").Text(),
                                      screen_.Entry("loginDialogPassword").Text());
    });
    s.Button("ForgetPasswordButton").SetOnClick([this] { showForgetPasswordDialog(); });
    s.Button("CloseLoginDialogButton").SetOnClick([this] { CloseLoginDialog(); });

    s.Button("registerMobileButton").SetOnClick([this] { signIn_.TestNumber(); });
    // Submitting the field does the same as the button; the handler's text is ignored because
    // TestNumber takes no argument.
    s.Entry("registerMobile").SetOnSubmit([this](const std::string&) { signIn_.TestNumber(); });
    s.Button("CloseRegisterDialogButton").SetOnClick([this] { CloseRegisterDialog(); });
    s.Button("verifyButton").SetOnClick([this] { signIn_.FinalRegister(); });
    s.Entry("optEnter").SetOnSubmit([this](const std::string&) { signIn_.FinalRegister(); });
    s.Button("resendOtpButton").SetOnClick([this] { signIn_.RequestNewCode(); });
    s.Button("CloseVerifyButton").SetOnClick([this] { CloseRegisterDialog(); });
    s.Button("registerAccountButton").SetOnClick([this] { signIn_.EmailandName(); });
    s.Button("CloseIDloginButton").SetOnClick([this] { CloseRegisterDialog(); });

    s.Button("resetPasswordButton").SetOnClick([this] { signIn_.resetPassword(); });
    s.Button("CloseForgetPasswordButton").SetOnClick([this] { CloseForgetPasswordDialog(); });
}

void FacebookManager::GuestLogin() {
    screen_.Button("GuestLoginButton").SetInteractable(false);
    signIn_.Login();
}

void FacebookManager::IDLoginButtonPressed() {
    screen_.Window("SignInChoices").Hide();
    screen_.Text("loginInvalidEmailorPassword").SetVisible(false);
    screen_.Window("LoginDialog").Show();
}

// Empties both fields as well, so the password does not stay behind in a hidden dialog.
void FacebookManager::CloseLoginDialog() {
    screen_.Text("loginInvalidEmailorPassword").SetVisible(false);
    screen_.Entry("loginDialogEmail").SetText("");
    screen_.Entry("loginDialogPassword").SetText("");
    screen_.Window("SignInChoices").Show();
    screen_.Window("LoginDialog").Hide();
}

void FacebookManager::showRegisterDialog() {
    screen_.Window("SignInChoices").Hide();
    screen_.Window("LoginDialog").Hide();
    screen_.Window("RegisterDialog").Show();
}

// Number, code and nickname screens are steps of one path, so their three close buttons share this
// reset, whichever step is open. It clears the screen only, not what SignIn holds.
void FacebookManager::CloseRegisterDialog() {
    for (const char* field : {"registerMobile", "optEnter", "loginEmail", "loginNickName"}) {
        screen_.Entry(field).SetText("");
    }
    screen_.Text("registerInvalidInput").SetVisible(false);
    screen_.Text("otpExpiredText").SetVisible(false);
    screen_.Window("SignInChoices").Show();
    for (const char* window : {"RegisterDialog", "verify", "IDloginCanvas"}) screen_.Window(window).Hide();
}

void FacebookManager::showForgetPasswordDialog() {
    screen_.Window("ForgetPasswordDialog").Show();
    screen_.Window("LoginDialog").Hide();
}

// Leads back to the choices, not to the e-mail dialog the player came from.
void FacebookManager::CloseForgetPasswordDialog() {
    screen_.Entry("resetPasswordEmail").SetText("");
    screen_.Text("resetPasswordInformationText").SetVisible(false);
    screen_.Window("ForgetPasswordDialog").Hide();
    screen_.Window("SignInChoices").Show();
}

void FacebookManager::showLoadingCanvas() {
    screen_.Window("SignInChoices").Hide();
    screen_.Window("LoadingCanvas").Show();
}

bool FacebookManager::initSession() { return signIn_.AutoSignIn(); }

// Whether this signs in or links is read from the session at the call, so callers set
// LinkFbAccount beforehand.
void FacebookManager::FBLogin() {
    permissions_ = {"public_profile", "email", "user_friends"};
    signIn_.FacebookLogIn(session_.LinkFbAccount);
}

// Leaves the link flag as it is, unlike the two methods below.
void FacebookManager::IDLogin() { FBLogin(); }

// The flag stays set after the call, so a later plain FBLogin links too until FBLoginWithoutLink
// clears it.
void FacebookManager::FBLinkAccount() {
    session_.LinkFbAccount = true;
    FBLogin();
}

void FacebookManager::FBLoginWithoutLink() {
    session_.LinkFbAccount = false;
    FBLogin();
}

StartScriptController::StartScriptController(Screen& screen, SignIn& signIn, FacebookManager& dialogs,
                                             Preferences& preferences)
    : screen_(screen), signIn_(signIn), dialogs_(dialogs), preferences_(preferences) {}

StartScriptController::Begins StartScriptController::Start() {
    Screen& s = screen_;
    s.Text("GuestCoinsText").SetText(CoinsLabel(StaticStrings::initCoinsCountGuest));
    const bool facebook = signIn_.FacebookAvailable();
    s.Text("FacebookCoinsText").SetText(CoinsLabel(StaticStrings::initCoinsCountFacebook));
    s.Text("FacebookCoinsText").SetVisible(facebook);
    s.Button("FacebookLoginButton").SetVisible(facebook);
    s.Text("loadingText").SetText("Signing in…");
    for (const char* window : kDialogs) s.Window(window).Hide();
    for (const char* line : kLines) s.Text(line).SetVisible(false);
    s.Button("resendOtpButton").SetVisible(false);
    for (const auto& [submit, progress] : kProgressPairs) {
        s.Window(submit).Show();
        s.Window(progress).Hide();
    }
    s.Window("LoadingCanvas").Hide();
    s.Window("SignInChoices").Show();

    // How this run begins is decided once; after that (a sign-out, a lost connection, the
    // way back from a policy page) the choices show.
    const bool first = !signIn_.StartDecided();
    // Marked only after the flag was read above; the other way round, no run would ever count as
    // first.
    signIn_.MarkStartDecided();
    // Tested before the first-start check, so a screen built again during a running sign-in shows
    // the splash, not choices whose clicks would be ignored. The result is AutomaticSignIn
    // whatever kind of sign-in is running.
    if (signIn_.Busy()) {
        dialogs_.showLoadingCanvas();
        return Begins::AutomaticSignIn;
    }
    if (!first) return Begins::Choices;
    // The guest check comes before the stored credential, so a device with both begins as a guest.
    // After a sign-out in the same run neither is reached, because the start was already decided.
    if (preferences_.GetString(kLoggedTypeKey) == kGuestLoggedType) {
        dialogs_.showLoadingCanvas();
        // Goes through the dialog method rather than SignIn directly, so the guest button is
        // disabled here too.
        dialogs_.GuestLogin();
        return Begins::ReturningGuest;
    }
    if (dialogs_.initSession()) return Begins::AutomaticSignIn;
    return Begins::Choices;
}

}  // namespace tavorin
