#pragma once
// Every way of signing in to the player-data backend, for the session manager that owns it:
// the device's guest account, a mobile number confirmed by the registration service's code
// (an account it has: the number's one-time ticket signs in; a new one: e-mail and nickname,
// then registration), the e-mail address and password, the device credential of the last
// account sign-in (the automatic sign-in, once per run), Facebook sign-in and linking, the
// recovery e-mail, and sign-out.
//
// Trust stays with the services: the client never sees a one-time code, it only posts the
// code the player typed and gets a one-time ticket back; passwords, codes, tickets, device
// credentials and Facebook tokens are passed on and never logged or shown.
//
// Every successful sign-in ends in `finish` with the account id (the session manager fetches
// the realtime token, waits for the lobby and opens the menu). While one sign-in is on its
// way a second request is ignored, so a double click signs in once.
//
// The sign-in screen's elements this class drives (the start screen's layout declares them):
//   "SignInChoices" window, its "signInNotice" text; "LoadingCanvas" window (the splash);
//   e-mail sign-in dialog "LoginDialog": "loginInvalidEmailorPassword" text (the error mark);
//   registration dialog "RegisterDialog": "registerMobile" entry, progress pair
//   "MobileSubmitPanel" / "MobileProgressPanel";
//   code screen "verify": "optEnter" entry, progress pair "OtpSubmitPanel" /
//   "OtpProgressPanel", "otpExpiredText" text with its "resendOtpButton";
//   e-mail and nickname screen "IDloginCanvas": "loginEmail", "loginNickName" entries,
//   "registerInvalidInput" text, progress pair "EmailNameSubmitPanel" / "EmailNameProgressPanel";
//   forgotten-password dialog "ForgetPasswordDialog": "resetPasswordEmail" entry,
//   "resetPasswordInformationText" text.

#include "platform/FacebookAuth.h"
#include "platform/PlayerBackend.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tavorin {

class DurableText;
class HttpClient;
class Log;
class PlayerDataService;
class PlayerSession;
class Preferences;
class Random;
class Screen;

inline constexpr std::string_view kEmailAccountKey = "email_account";
inline constexpr std::string_view kLoggedKey = "logged";
inline constexpr std::string_view kEmailLoggedType = "EmailAccount";
inline constexpr std::string_view kFacebookLoggedType = "Facebook";

// Who the wallet is for after a sign-in: the wallet state of the client (a guest or Facebook
// account has no e-mail and no number).
struct SignInWalletState {
    std::string playFabId;
    std::string nickname;
    std::string email;
    std::string mobile;
};

class SignIn {
public:
    struct Ports {
        PlayerSession& session;
        PlayerBackend& backend;
        PlayerDataService& playerData;
        Preferences& preferences;
        Log& log;
        Random& random;        // guest names
        Random& systemRandom;  // the device's custom id
        HttpClient* http = nullptr;     // the registration service; none: every request fails
        std::string webServiceHost;     // its base address
        DurableText* credentialFile = nullptr;  // the device credential; none: no automatic sign-in
        FacebookAuth* facebook = nullptr;       // none: no Facebook choices
        // The session manager's last step of every sign-in: token, lobby, menu.
        std::function<void(const std::string& playFabId)> finish;
        std::function<void()> showNoConnection;
        std::function<void(const SignInWalletState&)> walletState;
        // The wallet's change of the balance (the session manager's AddCoinsRequest).
        std::function<bool(int)> addCoins;
        int facebookLinkReward = 0;
    };

    static constexpr std::string_view kInvalidInputText = "Invalid input specified";
    static constexpr std::string_view kResetSentText = "Email sent to your address. Check your inbox";
    static constexpr std::string_view kResetUnknownText = "Account with specified email doesn't exist";
    static constexpr std::string_view kInvalidLoginText = "Invalid email address or password";
    static constexpr std::string_view kSignInAgainText = "Please sign in again.";
    static constexpr std::string_view kFacebookFailedText = "Facebook sign-in did not finish.";
    static constexpr std::string_view kCodeExpiredText = "This code can no longer be used. Ask for a new code.";

    explicit SignIn(Ports ports);
    ~SignIn();
    SignIn(const SignIn&) = delete;
    SignIn& operator=(const SignIn&) = delete;

    // The sign-in screen while it is shown; nullptr when it goes.
    void AttachScreen(Screen* screen) { screen_ = screen; }

    // Guest sign-in with the device's custom id.
    void Login();

    // The number path: the number field's text is checked with the registration service.
    void TestNumber();
    void CheckLogin(const std::string& number);
    void Switchtoverify(const std::string& number);
    void SwitchLoginVerify(const std::string& number);
    void getOpt(const std::string& number);
    // The code field's text to the registration service; a ticket goes on, a wrong code stays.
    void FinalRegister();
    // A new code for the number, after the service said the old one can no longer be used.
    void RequestNewCode();
    // The registered number's e-mail address, then the ticket sign-in.
    void GetEmail();
    // The e-mail and nickname fields, then RegisterNewAccountWithID.
    void EmailandName();
    void RegisterNewAccountWithID(const std::string& email, const std::string& nickname, const std::string& mobile);

    void LoginWithEmailAccount(const std::string& email, const std::string& password);
    // The recovery e-mail for the address in the reset field.
    void resetPassword();

    // The automatic sign-in with the stored device credential; false (nothing asked) when none
    // is stored or it was tried in this run already.
    bool AutoSignIn();
    bool HasStoredCredential() const;
    // Whether the start screen already chose how to begin in this run.
    bool StartDecided() const { return startDecided_; }
    void MarkStartDecided() { startDecided_ = true; }

    // Facebook: the facility's identity, then the backend's sign-in or link.
    bool FacebookAvailable() const { return ports_.facebook != nullptr; }
    void FacebookLogIn(bool link);
    void LoginWithFacebook(const FacebookIdentity& identity);
    void LinkFacebookAccount(const FacebookIdentity& identity);

    // Withdraws the device credential at the backend and forgets it here, and deletes the
    // device's preferences; the session manager then leaves the signed-in state.
    void SignOut();

    // The state of the number path (not secrets).
    const std::string& mobile() const { return mobile_; }
    const std::string& email() const { return email_; }
    bool isregisterted() const { return isregisterted_; }
    bool Busy() const { return busy_; }

private:
    struct Account {
        std::string email;
        std::string mobile;
    };
    bool Begin();
    void Done() { busy_ = false; }
    void ShowSplash();
    void ShowChoices(std::string_view notice);
    void SetShown(std::string_view window, bool shown);
    void SetLine(std::string_view line, std::string_view text, bool shown);
    void SwapProgress(std::string_view submit, std::string_view progress, bool working);
    std::string EntryText(std::string_view name) const;
    void Post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields,
              std::function<void(bool ok, const std::string& body)> onDone);
    void SignInWithTicket();
    // The common end of the e-mail, ticket and device sign-ins.
    void AccountSignedIn(const LoginResult& result, Account account);
    void KeepCredential(const std::string& credential);
    void ForgetCredential();
    void UpdateWallet(const std::string& playFabId, const std::string& nickname, const std::string& email,
                      const std::string& mobile);
    void SetDisplayName(const std::string& playFabId);
    void Finish(const std::string& playFabId);
    bool Alive(const std::weak_ptr<int>& alive) const { return !alive.expired(); }

    Ports ports_;
    Screen* screen_ = nullptr;
    std::string mobile_;
    std::string email_;
    std::string nickname_;
    std::string ticket_;  // a secret: the registration service's one-time ticket
    bool isregisterted_ = false;
    bool busy_ = false;
    bool autoTried_ = false;
    bool startDecided_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
