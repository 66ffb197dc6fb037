/*
 * Takes a player from one of several routes (guest, mobile number, e-mail, Facebook, kept device
 * credential) to a common ending in Finish. Begin claims the one attempt slot before a backend
 * login, and Done or Finish ends the attempt. The number route first runs over HTTP: check the
 * number, request a code, trade the code for a ticket, then spend that ticket on a sign-in or a
 * registration. Answers arrive in callbacks, and those that touch members first test a weak copy
 * of `alive_`, so a late answer does not reach a destroyed object.
 */
#include "accounts/SignIn.h"

#include "accounts/GuestAccount.h"
#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "platform/DurableText.h"
#include "platform/EmailPattern.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Screen.h"
#include "rules/MyPlayerData.h"

#include <cctype>
#include <utility>

namespace tavorin {
namespace {

constexpr std::size_t kMobileDigits = 10;
constexpr std::string_view kFacebookAvatar = "fb";
const std::vector<std::string> kFacebookPermissions{"public_profile", "email", "user_friends"};

// A registration ticket is hexadecimal; anything else in the answer is no ticket.
bool LooksLikeTicket(std::string_view text) {
    // An empty text would pass the loop untested. "0" counts as hexadecimal here, so FinalRegister
    // turns that answer away itself.
    if (text.empty()) return false;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Both loops only narrow the view and the copy is made once at the end; text of nothing but spaces
// becomes empty.
std::string Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

SignIn::SignIn(Ports ports) : ports_(std::move(ports)) {}

SignIn::~SignIn() = default;

// A caller that gets true holds the slot and must reach Done or Finish on every outcome, or later
// attempts stay refused. A caller that gets false must not call either, since the slot belongs to
// the attempt already running.
bool SignIn::Begin() {
    if (busy_) {
        ports_.log.Write("A sign-in is on its way already");
        return false;
    }
    busy_ = true;
    return true;
}

// ---------------------------------------------------------------------------------------
// The screen.

void SignIn::SetShown(std::string_view window, bool shown) {
    // Without a screen the flow still runs and only the display is skipped; the other screen
    // helpers follow the same rule.
    if (screen_ != nullptr) screen_->Window(window).SetVisible(shown);
}

void SignIn::SetLine(std::string_view line, std::string_view text, bool shown) {
    if (screen_ == nullptr) return;
    TextElement& element = screen_->Text(line);
    element.SetText(text);
    element.SetVisible(shown);
}

// Shows exactly one of the two panels: `working` true hides the submit panel and shows the
// progress panel, false does the reverse.
void SignIn::SwapProgress(std::string_view submit, std::string_view progress, bool working) {
    SetShown(submit, !working);
    SetShown(progress, working);
}

std::string SignIn::EntryText(std::string_view name) const {
    // No screen reads like an empty field, which TestNumber and FinalRegister take as nothing
    // typed.
    return screen_ != nullptr ? Trimmed(screen_->Entry(name).Text()) : std::string();
}

void SignIn::ShowSplash() {
    SetShown("SignInChoices", false);
    SetShown("LoadingCanvas", true);
}

void SignIn::ShowChoices(std::string_view notice) {
    // Every window a route may have opened is closed, so this can be called from any point of a
    // sign-in that failed.
    for (const char* window : {"LoadingCanvas", "LoginDialog", "RegisterDialog", "verify", "IDloginCanvas",
                               "ForgetPasswordDialog"}) {
        SetShown(window, false);
    }
    SetShown("SignInChoices", true);
    SetLine("signInNotice", notice, !notice.empty());
    // A refused guest sign-in comes back here, so the button has to accept another press.
    if (screen_ != nullptr) screen_->Button("GuestLoginButton").SetInteractable(true);
}

// ---------------------------------------------------------------------------------------
// Guest.

void SignIn::Login() {
    if (!Begin()) return;
    // The same id is sent each time the preference still holds it, which is what brings a
    // returning guest back to the same account.
    const std::string customId = DeviceCustomId(ports_.preferences, ports_.systemRandom);
    std::weak_ptr<int> alive = alive_;
    ports_.backend.LoginWithCustomID(
        customId, true,
        [this, alive](const LoginResult& result) {
            if (!Alive(alive)) return;
            const std::string id = result.PlayFabId;
            MyPlayerData::Entries entries{{std::string(MyPlayerData::LoggedTypeKey), std::string(kGuestLoggedType)}};
            if (result.NewlyCreated) {
                // The initial data is written before `entries`, so the generated name and the
                // login type are applied on top of it. For an account that existed already,
                // `entries` holds no name, so this write leaves the guest's name alone.
                ports_.playerData.SetInitNewAccountData(false);
                entries.emplace_back(std::string(MyPlayerData::PlayerName), MakeGuestName(ports_.random));
            } else {
                ports_.playerData.CheckIfFirstTitleLogin(id, false);
            }
            SetDisplayName(id);
            ports_.playerData.UpdateUserData(entries);
            ports_.preferences.SetString(kLoggedTypeKey, kGuestLoggedType);
            ports_.preferences.Save();
            // A guest has no e-mail or number to pass on, so the wallet learns just the id.
            UpdateWallet(id, "", "", "");
            ShowSplash();
            Finish(id);
        },
        [this, alive](const std::string& message) {
            if (!Alive(alive)) return;
            // The slot is released before the choices appear, so the player can try again at once.
            Done();
            ports_.log.Write("Playfab Error: " + message);
            ShowChoices({});
            if (ports_.showNoConnection) ports_.showNoConnection();
        });
}

// ---------------------------------------------------------------------------------------
// The registration service.

void SignIn::Post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields,
                  std::function<void(bool ok, const std::string& body)> onDone) {
    // Here `onDone` runs before Post returns. Callers get the same false and empty body as for a
    // failed request, so their progress panels are put back by one path.
    if (ports_.http == nullptr) {
        ports_.log.Write("The registration service cannot be reached: no HTTP client");
        onDone(false, "");
        return;
    }
    std::weak_ptr<int> alive = alive_;
    ports_.http->PostForm(ports_.webServiceHost + path, fields,
                          [this, alive, path, onDone = std::move(onDone)](const HttpResponse& response) {
                              // This test covers `onDone` as well, which is why the callbacks
                              // handed to Post capture `this` without a check of their own.
                              if (!Alive(alive)) return;
                              if (!response.ok) {
                                  ports_.log.Write("Registration service request " + path + " failed, status " +
                                                   std::to_string(response.status));
                              }
                              // Trimming lets callers compare whole answers: "1" followed by a
                              // line break still equals "1". A failed request passes no body on,
                              // whatever the server sent.
                              onDone(response.ok, response.ok ? Trimmed(response.body) : std::string());
                          });
}

void SignIn::TestNumber() {
    mobile_ = EntryText("registerMobile");
    if (mobile_.empty()) return;
    // CheckLogin's answer swaps the panels back, for a failed request too.
    SwapProgress("MobileSubmitPanel", "MobileProgressPanel", true);
    CheckLogin(mobile_);
}

void SignIn::CheckLogin(const std::string& number) {
    // The later steps of this route read the number from here, so it is set even when CheckLogin
    // is called without TestNumber.
    mobile_ = number;
    isregisterted_ = false;
    // The answer "1" marks a number that is registered already. Both branches ask for a code; they
    // differ in where a right code leads, to a sign-in or to the registration form.
    Post("/ziro-register.php", {{"mobilePost", number}}, [this, number](bool ok, const std::string& body) {
        SwapProgress("MobileSubmitPanel", "MobileProgressPanel", false);
        // A failed check counts as a new number: the code confirms it either way.
        if (ok && body == "1") {
            SwitchLoginVerify(number);
        } else {
            Switchtoverify(number);
        }
    });
}

// Common entry to the code screen: it removes the traces of an earlier expired code and requests a
// new one at once.
void SignIn::Switchtoverify(const std::string& number) {
    isregisterted_ = false;
    SetShown("RegisterDialog", false);
    SetShown("verify", true);
    SetLine("otpExpiredText", "", false);
    if (screen_ != nullptr) screen_->Button("resendOtpButton").SetVisible(false);
    getOpt(number);
}

void SignIn::SwitchLoginVerify(const std::string& number) {
    // This call clears `isregisterted_`, so the flag has to be set after it. In the other order a
    // registered number would be led to the registration form.
    Switchtoverify(number);
    isregisterted_ = true;
}

void SignIn::getOpt(const std::string& number) {
    // A ticket from an earlier code is dropped before a new code is requested. The answer changes
    // only the log; the code screen stays as it is whether or not a code was sent.
    ticket_.clear();
    Post("/Insert_User.php", {{"mobilePost", number}}, [this](bool ok, const std::string& body) {
        ports_.log.Write(ok && body == "1" ? "A code was sent to the number" : "No code was sent to the number");
    });
}

// Leaves `isregisterted_` as it was, so a registered number still leads to a sign-in after the
// second code. The old input is emptied because it belongs to the expired code.
void SignIn::RequestNewCode() {
    SetLine("otpExpiredText", "", false);
    if (screen_ != nullptr) {
        screen_->Button("resendOtpButton").SetVisible(false);
        screen_->Entry("optEnter").SetText("");
    }
    getOpt(mobile_);
}

void SignIn::FinalRegister() {
    const std::string typed = EntryText("optEnter");
    if (typed.empty()) return;
    SwapProgress("OtpSubmitPanel", "OtpProgressPanel", true);
    Post("/check-otp.php", {{"mobilePost", mobile_}, {"otpPost", typed}}, [this](bool ok, const std::string& body) {
        SwapProgress("OtpSubmitPanel", "OtpProgressPanel", false);
        // Tested before the ticket check: "expired" is not hexadecimal, so it would otherwise pass
        // for a wrong code and the resend button would stay hidden.
        if (ok && body == "expired") {
            SetLine("otpExpiredText", kCodeExpiredText, true);
            if (screen_ != nullptr) screen_->Button("resendOtpButton").SetVisible(true);
            return;
        }
        // A wrong code (or no answer): the player stays on the code screen.
        if (!ok || !LooksLikeTicket(body) || body == "0") return;
        // Kept for the next step only. GetEmail sends it along with the number, and the sign-in or
        // registration request then takes it out of the member.
        ticket_ = body;
        if (isregisterted_) {
            GetEmail();
        } else {
            SetShown("verify", false);
            SetShown("IDloginCanvas", true);
            SetLine("registerInvalidInput", "", false);
        }
    });
}

void SignIn::GetEmail() {
    Post("/getsemail.php", {{"mobilePost", mobile_}, {"ticketPost", ticket_}},
         [this](bool ok, const std::string& body) {
             // A failed request and an empty answer end alike, with no address and the e-mail
             // dialog shown instead of a ticket sign-in.
             email_ = ok ? body : std::string();
             ports_.preferences.SetString(kEmailAccountKey, email_);
             if (email_.empty()) {
                 // No account to sign in to: the e-mail sign-in dialog, with its error mark.
                 ticket_.clear();
                 SetShown("verify", false);
                 SetShown("LoginDialog", true);
                 SetLine("loginInvalidEmailorPassword", kInvalidLoginText, true);
                 return;
             }
             SignInWithTicket();
         });
}

void SignIn::SignInWithTicket() {
    if (!Begin()) return;
    // The exchange empties the member, so a ticket goes out with one login request and a refusal
    // calls for a new code. Begin stands before it so that a busy slot does not use the ticket up.
    const std::string ticket = std::exchange(ticket_, std::string());
    std::weak_ptr<int> alive = alive_;
    ports_.backend.LoginWithMobileTicket(
        mobile_, ticket,
        [this, alive](const LoginResult& result) {
            if (Alive(alive)) AccountSignedIn(result, {email_, mobile_});
        },
        [this, alive](const std::string& message) {
            // The player is moved to the e-mail dialog, as the ticket is spent and the code screen
            // could not repeat the request.
            if (!Alive(alive)) return;
            Done();
            ports_.log.Write("Number sign-in refused: " + message);
            SetShown("verify", false);
            SetShown("LoginDialog", true);
            SetLine("loginInvalidEmailorPassword", message, true);
        });
}

// ---------------------------------------------------------------------------------------
// Registration.

void SignIn::EmailandName() {
    SetShown("verify", false);
    // RegisterNewAccountWithID hides the progress panel again on each way out: bad input, a busy
    // slot, success and refusal.
    SwapProgress("EmailNameSubmitPanel", "EmailNameProgressPanel", true);
    // The number comes from the confirmed `mobile_`, not from the form, because the ticket was
    // issued for that number.
    RegisterNewAccountWithID(EntryText("loginEmail"), EntryText("loginNickName"), mobile_);
}

void SignIn::RegisterNewAccountWithID(const std::string& email, const std::string& nickname,
                                      const std::string& mobile) {
    SetLine("registerInvalidInput", "", false);
    email_ = email;
    nickname_ = nickname;
    // Checked before Begin and before the ticket is taken, so a typing mistake blocks no other
    // attempt and can be corrected without a new code. The number must have exactly 10 characters:
    // 9 or 11 are refused.
    if (!IsValidEmailAddress(email) || nickname.empty() || mobile.size() != kMobileDigits) {
        SetLine("registerInvalidInput", kInvalidInputText, true);
        SwapProgress("EmailNameSubmitPanel", "EmailNameProgressPanel", false);
        return;
    }
    // No request goes out, so the form becomes usable again and the ticket stays in place.
    if (!Begin()) {
        SwapProgress("EmailNameSubmitPanel", "EmailNameProgressPanel", false);
        return;
    }
    std::weak_ptr<int> alive = alive_;
    // The ticket leaves the member as the request is built. The typed values are captured by copy,
    // so the answer is handled with what was sent, even if the members have changed by then.
    ports_.backend.RegisterPlayFabUser(
        RegisterUserRequest{email, mobile, std::exchange(ticket_, std::string()), nickname},
        [this, alive, email, nickname, mobile](const LoginResult& result) {
            if (!Alive(alive)) return;
            const std::string id = result.PlayFabId;
            SetShown("IDloginCanvas", false);
            SwapProgress("EmailNameSubmitPanel", "EmailNameProgressPanel", false);
            ports_.preferences.SetString(kEmailAccountKey, email);
            ports_.preferences.SetString(kLoggedTypeKey, kEmailLoggedType);
            ports_.preferences.SetString(kLoggedKey, "true");
            ports_.preferences.Save();
            // Set at once, so the name can be shown without waiting for a fetch of the record.
            ports_.session.nameMy = nickname;
            if (result.NewlyCreated) {
                ports_.playerData.SetInitNewAccountData(false);
            } else {
                ports_.playerData.CheckIfFirstTitleLogin(id, false);
            }
            SetDisplayName(id);
            // Follows the initial data, so the nickname and the e-mail login type are applied over
            // what SetInitNewAccountData wrote to the session.
            ports_.playerData.UpdateUserData({{std::string(MyPlayerData::LoggedTypeKey), std::string(kEmailLoggedType)},
                                              {std::string(MyPlayerData::PlayerName), nickname}});
            KeepCredential(result.DeviceCredential);
            UpdateWallet(id, nickname, email, mobile);
            ShowSplash();
            Finish(id);
        },
        [this, alive](const std::string& message) {
            if (!Alive(alive)) return;
            // Frees the slot before the form returns with the backend's message, so a corrected
            // form can be sent.
            Done();
            ports_.log.Write("Registration refused: " + message);
            SwapProgress("EmailNameSubmitPanel", "EmailNameProgressPanel", false);
            SetShown("IDloginCanvas", true);
            SetLine("registerInvalidInput", message, true);
        });
}

// ---------------------------------------------------------------------------------------
// E-mail and device credential.

void SignIn::LoginWithEmailAccount(const std::string& email, const std::string& password) {
    // Cleared before Begin, so an old error disappears even when another attempt is running.
    SetLine("loginInvalidEmailorPassword", "", false);
    if (!Begin()) return;
    std::weak_ptr<int> alive = alive_;
    ports_.backend.LoginWithEmailAddress(
        email, password,
        [this, alive, email](const LoginResult& result) {
            if (Alive(alive)) AccountSignedIn(result, {email, ""});
        },
        [this, alive](const std::string& message) {
            if (!Alive(alive)) return;
            Done();
            ports_.log.Write("E-mail sign-in refused: " + message);
            // An empty message would show a blank error line, so the fixed text stands in for it.
            SetLine("loginInvalidEmailorPassword", message.empty() ? kInvalidLoginText : message, true);
        });
}

// Shared ending of the ticket, e-mail and device credential sign-ins. It expects the caller to
// hold the slot, which Finish gives up at the end. The account's e-mail and number may be empty
// when a route does not know them.
void SignIn::AccountSignedIn(const LoginResult& result, Account account) {
    const std::string id = result.PlayFabId;
    SetShown("verify", false);
    SetShown("LoginDialog", false);
    // An unknown address must not wipe the stored one, which AutoSignIn reads at the next start.
    if (!account.email.empty()) ports_.preferences.SetString(kEmailAccountKey, account.email);
    ports_.preferences.SetString(kLoggedTypeKey, kEmailLoggedType);
    ports_.preferences.SetString(kLoggedKey, "true");
    ports_.preferences.Save();
    KeepCredential(result.DeviceCredential);
    if (result.NewlyCreated) {
        ports_.playerData.SetInitNewAccountData(false);
    } else {
        ports_.playerData.CheckIfFirstTitleLogin(id, false);
    }
    // The wallet is told twice: now, with an empty nickname, and again with the name and number
    // once the record arrives. If that fetch fails, this first state stands.
    UpdateWallet(id, "", account.email, account.mobile);
    std::weak_ptr<int> alive = alive_;
    ports_.backend.GetUserData(
        id,
        [this, alive, id, account](const UserDataRecords& data) {
            if (!Alive(alive)) return;
            std::string name;
            // The stored name wins. Without one, a name the session already has is used and
            // written back, so the next fetch finds it; with neither, the wallet gets an empty
            // name.
            if (const auto it = data.find(MyPlayerData::PlayerName); it != data.end()) {
                name = it->second.Value;
                ports_.session.nameMy = name;
            } else if (ports_.session.nameMy) {
                name = *ports_.session.nameMy;
                ports_.playerData.UpdateUserData({{std::string(MyPlayerData::PlayerName), name}});
            }
            std::string mobile = account.mobile;
            // A number in the record takes precedence over the one used to sign in, and is the
            // only source when the route passed none.
            if (const auto it = data.find("MobileNumber"); it != data.end()) mobile = it->second.Value;
            if (ports_.walletState) ports_.walletState({id, name, account.email, mobile});
        },
        [this, alive](const std::string& message) {
            if (Alive(alive)) ports_.log.Write("Data updated error " + message);
        });
    ShowSplash();
    // Does not wait for the record requested above, so whatever `finish` starts may run before the
    // name is known.
    Finish(id);
}

bool SignIn::HasStoredCredential() const {
    if (ports_.credentialFile == nullptr) return false;
    std::string text;
    // Blank content counts as no credential, matching ForgetCredential, which empties the file's
    // text.
    return ports_.credentialFile->Read(text) && !Trimmed(text).empty();
}

bool SignIn::AutoSignIn() {
    if (autoTried_ || ports_.credentialFile == nullptr) return false;
    // Set before the file is read, so even an unreadable file uses up the one try this object
    // makes. The answer true means just that a request was sent; success or refusal comes later
    // through the callbacks.
    autoTried_ = true;
    std::string credential;
    if (!ports_.credentialFile->Read(credential)) {
        ports_.log.Write("The stored sign-in cannot be read");
        return false;
    }
    credential = Trimmed(credential);
    // The order matters: with nothing to send, Begin is not reached and the slot stays free for
    // the player's own choice.
    if (credential.empty() || !Begin()) return false;
    ShowSplash();
    std::weak_ptr<int> alive = alive_;
    ports_.backend.LoginWithDeviceCredential(
        credential,
        [this, alive](const LoginResult& result) {
            if (!Alive(alive)) return;
            // The credential answer brings no address along, so the one kept from the last sign-in
            // is used, or an empty one if there is none.
            AccountSignedIn(result, {ports_.preferences.GetString(kEmailAccountKey).value_or(""), ""});
        },
        [this, alive](const std::string& message) {
            if (!Alive(alive)) return;
            Done();
            ports_.log.Write("Automatic sign-in refused: " + message);
            // Only a credential the backend refused is gone for good; when the backend could
            // not be reached it stays for the next start.
            if (message == kDeviceCredentialRefused) ForgetCredential();
            ShowChoices(kSignInAgainText);
        });
    return true;
}

void SignIn::KeepCredential(const std::string& credential) {
    // An answer without a credential leaves the stored one as it is. A failed write is logged and
    // the sign-in goes on; only the automatic start next time is affected.
    if (ports_.credentialFile == nullptr || credential.empty()) return;
    if (const Outcome written = ports_.credentialFile->Write(credential); !written) {
        ports_.log.Write("The sign-in could not be kept for the next start");
    }
}

void SignIn::ForgetCredential() {
    if (ports_.credentialFile == nullptr) return;
    // Forgetting is writing an empty text, which HasStoredCredential and AutoSignIn both take as
    // nothing stored.
    if (const Outcome written = ports_.credentialFile->Write(""); !written) {
        ports_.log.Write("The stored sign-in could not be deleted");
    }
}

// Claims no slot, because nobody is signed in by it, so it can run beside a sign-in. Each failure
// shows the same fixed text, and the backend's own message goes to the log.
void SignIn::resetPassword() {
    SetLine("resetPasswordInformationText", "", false);
    const std::string address = EntryText("resetPasswordEmail");
    std::weak_ptr<int> alive = alive_;
    ports_.backend.SendAccountRecoveryEmail(
        address,
        [this, alive] {
            if (Alive(alive)) SetLine("resetPasswordInformationText", kResetSentText, true);
        },
        [this, alive](const std::string& message) {
            if (!Alive(alive)) return;
            ports_.log.Write("Recovery e-mail not sent: " + message);
            SetLine("resetPasswordInformationText", kResetUnknownText, true);
        });
}

// ---------------------------------------------------------------------------------------
// Facebook.

void SignIn::FacebookLogIn(bool link) {
    // The choice is carried in the session and not captured: the callbacks below read it when
    // Facebook answers, to pick between linking and signing in.
    ports_.session.LinkFbAccount = link;
    if (ports_.facebook == nullptr) {
        ports_.log.Write("This client has no Facebook sign-in");
        return;
    }
    std::weak_ptr<int> alive = alive_;
    ports_.facebook->LogIn(
        kFacebookPermissions,
        [this, alive](const FacebookIdentity& identity) {
            if (!Alive(alive)) return;
            if (ports_.session.LinkFbAccount) {
                LinkFacebookAccount(identity);
            } else {
                LoginWithFacebook(identity);
            }
        },
        [this, alive](const std::string& message) {
            if (!Alive(alive)) return;
            ports_.log.Write("Facebook sign-in did not finish: " + message);
            // A link that did not finish leaves the current screen alone; only a sign-in goes back
            // to the choices.
            if (!ports_.session.LinkFbAccount) ShowChoices(kFacebookFailedText);
        });
}

void SignIn::LoginWithFacebook(const FacebookIdentity& identity) {
    if (!Begin()) return;
    ports_.session.nameMy = identity.name;
    ports_.session.avatarMyUrl = identity.pictureUrl;
    std::weak_ptr<int> alive = alive_;
    ports_.backend.LoginWithFacebook(
        identity.accessToken, true,
        [this, alive, identity](const LoginResult& result) {
            if (!Alive(alive)) return;
            const std::string id = result.PlayFabId;
            // These two entries go out at every Facebook sign-in. The name and the avatar index
            // join them only for a new account, so a returning player keeps the ones chosen since.
            MyPlayerData::Entries entries{{std::string(MyPlayerData::LoggedTypeKey), std::string(kFacebookLoggedType)},
                                          {"PlayerAvatarUrl", identity.pictureUrl}};
            if (result.NewlyCreated) {
                ports_.playerData.SetInitNewAccountData(true);
                entries.emplace_back("AvatarIndex", std::string(kFacebookAvatar));
                entries.emplace_back(std::string(MyPlayerData::PlayerName), identity.name);
            } else {
                ports_.playerData.CheckIfFirstTitleLogin(id, true);
                std::weak_ptr<int> later = alive_;
                ports_.backend.GetUserData(
                    id,
                    [this, later, identity](const UserDataRecords& data) {
                        if (!Alive(later)) return;
                        // A stored name replaces the Facebook name set before the request. If the
                        // record has none, the Facebook name is written together with the "fb"
                        // avatar, as for a new account.
                        if (const auto it = data.find(MyPlayerData::PlayerName); it != data.end()) {
                            ports_.session.nameMy = it->second.Value;
                        } else {
                            ports_.playerData.UpdateUserData({{std::string(MyPlayerData::PlayerName), identity.name},
                                                              {"AvatarIndex", std::string(kFacebookAvatar)}});
                        }
                    },
                    [this, later](const std::string& message) {
                        if (Alive(later)) ports_.log.Write("Data updated error " + message);
                    });
            }
            SetDisplayName(id);
            ports_.playerData.UpdateUserData(entries);
            UpdateWallet(id, identity.name, "", "");
            ShowSplash();
            Finish(id);
        },
        [this, alive](const std::string& message) {
            if (!Alive(alive)) return;
            Done();
            ports_.log.Write("Facebook sign-in refused: " + message);
            if (ports_.showNoConnection) ports_.showNoConnection();
        });
}

// Works on the account already signed in, so it uses neither Begin nor Finish. The session takes
// the Facebook name and picture only after the backend has accepted the link, so a refusal changes
// nothing shown.
void SignIn::LinkFacebookAccount(const FacebookIdentity& identity) {
    std::weak_ptr<int> alive = alive_;
    ports_.backend.LinkFacebookAccount(
        identity.accessToken, true,
        [this, alive, identity] {
            if (!Alive(alive)) return;
            ports_.session.nameMy = identity.name;
            ports_.session.avatarMyUrl = identity.pictureUrl;
            ports_.playerData.UpdateUserData({{std::string(MyPlayerData::LoggedTypeKey), std::string(kFacebookLoggedType)},
                                              {"PlayerAvatarUrl", identity.pictureUrl},
                                              {std::string(MyPlayerData::PlayerName), identity.name},
                                              {"AvatarIndex", std::string(kFacebookAvatar)}});
            // Paid from the success callback alone; a reward of 0 makes no call at all.
            if (ports_.facebookLinkReward != 0 && ports_.addCoins) ports_.addCoins(ports_.facebookLinkReward);
        },
        [this, alive](const std::string& message) {
            if (!Alive(alive)) return;
            ports_.log.Write("Facebook link refused: " + message);
            if (ports_.showNoConnection) ports_.showNoConnection();
        });
}

// ---------------------------------------------------------------------------------------
// The end of every sign-in, and sign-out.

void SignIn::SetDisplayName(const std::string& playFabId) {
    // The account id itself serves as the display name; the name players choose is kept under
    // PlayerName. The callbacks hold only the log, so they may run after this object is gone.
    ports_.backend.UpdateUserTitleDisplayName(
        playFabId, [log = &ports_.log] { log->Write("Display name updated"); },
        [log = &ports_.log](const std::string& message) { log->Write("Playfab Error: " + message); });
}

void SignIn::UpdateWallet(const std::string& playFabId, const std::string& nickname, const std::string& email,
                          const std::string& mobile) {
    if (ports_.walletState) ports_.walletState({playFabId, nickname, email, mobile});
}

void SignIn::Finish(const std::string& playFabId) {
    // Comes before the callback, so code run by `finish` can already begin another attempt or sign
    // out.
    Done();
    if (ports_.finish) ports_.finish(playFabId);
}

void SignIn::SignOut() {
    std::string credential;
    if (ports_.credentialFile != nullptr && ports_.credentialFile->Read(credential)) credential = Trimmed(credential);
    // The credential was read before ForgetCredential empties the file, since the backend needs
    // its text to withdraw it. The callbacks hold the log alone and need no liveness check.
    if (!credential.empty()) {
        Log& log = ports_.log;
        ports_.backend.RevokeDeviceCredential(
            credential, [&log] { log.Write("The device's sign-in was withdrawn"); },
            [&log](const std::string& message) { log.Write("The device's sign-in was not withdrawn: " + message); });
    }
    // Does not wait for the backend's answer: the device drops its copy even if the withdrawal
    // fails.
    ForgetCredential();
    // The device's guest id outlives the sign-out: it is the only key to the guest account
    // and its coins, so deleting it would lose them for good.
    const std::optional<std::string> guestId = ports_.preferences.GetString(kUniqueIdentifierKey);
    // Wipes the login type, the e-mail address and the logged mark with everything else; the
    // single Save afterwards covers both the wipe and the restored id.
    ports_.preferences.DeleteAll();
    if (guestId) ports_.preferences.SetString(kUniqueIdentifierKey, *guestId);
    ports_.preferences.Save();
    // A number, ticket or registered mark left here would carry over into the next player's
    // sign-in.
    mobile_.clear();
    email_.clear();
    nickname_.clear();
    ticket_.clear();
    isregisterted_ = false;
    busy_ = false;
}

}  // namespace tavorin
