/*
 * Plays the account services for tests by keeping accounts in a list and using the position in it
 * as the account's identity. A posted form can draw a code, a confirmed code becomes a ticket for
 * that number, and a ticket sign-in or registration spends it. The successful scripted sign-ins
 * meet in SignInAs, which signs in to the inner backend with the account's own custom id and adds
 * the scripted fields to its result. State changes when a request is made, while the answer waits
 * for the clock. Tests steer refusals through the public fields and read what was asked from the
 * recorded lists.
 */
#pragma once
// The accounts side of the tests: a player backend and a registration service with scripted
// accounts, over a real backend's custom-id sign-in (so tokens, user data and the room service
// work as in the client). It plays the services' part of the trust model: it draws and keeps
// the one-time codes (the tests read them from `sentCodes`, as a player reads the SMS), hands
// out tickets for confirmed codes, issues and revokes device credentials, and refuses what the
// services refuse. Every answer comes on a later step of the clock.

#include "platform/HttpClient.h"
#include "platform/PlayerBackend.h"
#include "platform/Scheduler.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavorin::testing {

// One object implements both interfaces because they share state: a ticket handed out over HTTP is
// later spent by a backend sign-in.
class ScriptedAccounts final : public PlayerBackend, public HttpClient {
public:
    struct Account {
        std::string email;
        std::string password;  // empty: a secret nobody knows
        std::string mobile;
        std::string facebook;  // the access token that is this account's Facebook identity
        // Filled in by AddAccount, which replaces whatever the caller put here.
        std::string customId;
    };
    static constexpr const char* kHost = "http://registration.test";

    // Both arguments are kept as references and have to outlive this object.
    ScriptedAccounts(PlayerBackend& inner, Scheduler& clock) : inner_(inner), clock_(clock) {}

    // An account the services already have.
    int AddAccount(Account account) {
        // The size before the insertion is the new account's index, so the first account gets
        // scripted-account-0 and index 0.
        account.customId = "scripted-account-" + std::to_string(accounts_.size());
        accounts_.push_back(std::move(account));
        // Grows together with accounts_, since SignInAs uses one index for both.
        known_.push_back(false);
        return static_cast<int>(accounts_.size()) - 1;
    }
    // The reference points into a vector, so adding an account can invalidate it. An index out of
    // range throws.
    const Account& AccountAt(int index) const { return accounts_.at(index); }
    // An empty number matches nobody, as email and Facebook accounts store an empty one. If two
    // accounts share a number, the first is returned.
    std::optional<int> ByMobile(const std::string& mobile) const {
        for (std::size_t i = 0; i < accounts_.size(); ++i) {
            if (!mobile.empty() && accounts_[i].mobile == mobile) return static_cast<int>(i);
        }
        return std::nullopt;
    }
    std::size_t AccountCount() const { return accounts_.size(); }
    // The value is -1 before a scripted sign-in succeeds and again after a guest sign-in is
    // requested.
    int SignedInAccount() const { return signedIn_; }
    bool IsCredentialValid(const std::string& credential) const { return credentials_.count(credential) != 0; }

    // What the player reads from the SMS, per number.
    std::map<std::string, std::string> sentCodes;
    // The numbers whose code can no longer be used (too many tries, expired).
    std::set<std::string> expired;
    // The registration service cannot be reached, or not on these paths.
    bool webDown = false;
    // Paths are written as they follow kHost, such as /check-otp.php. A listed path answers with
    // status 500, while webDown answers with status 0.
    std::set<std::string> failingPaths;
    // A refusal of the guest sign-in, with this message.
    std::string refuseGuest;
    // A refusal of the registration by the backend, with this message.
    std::string refuseRegistration;
    // Operations asked for, by name, in order.
    std::vector<std::string> calls;
    // Full addresses with their fields, recorded even when the service is down or the path fails.
    std::vector<std::pair<std::string, FormFields>> posts;
    // Includes credentials that were not valid when the revocation was asked for.
    std::vector<std::string> revoked;
    // When set, the device sign-in fails with this message without looking at the credential
    // (the services could not be reached).
    std::string unreachable;
    std::vector<std::string> linked;  // the tokens linked to the signed-in account
    // Includes registrations that were then refused.
    std::vector<RegisterUserRequest> registrations;

    // --- HttpClient: the registration service.
    void Get(const std::string&, ResponseCallback onDone) override {
        Later([onDone] { onDone(HttpResponse{false, 404, ""}); });
    }

    void PostForm(const std::string& address, const FormFields& fields, ResponseCallback onDone) override {
        posts.emplace_back(address, fields);
        const std::string prefix = kHost;
        // A match at position 0 means the address starts with the host. Any other address behaves
        // like an unreachable one.
        if (webDown || address.rfind(prefix, 0) != 0) {
            Later([onDone] { onDone(HttpResponse{false, 0, ""}); });
            return;
        }
        const std::string path = address.substr(prefix.size());
        // Leaves before Serve runs, so a failing path draws no code and issues no ticket.
        if (failingPaths.count(path)) {
            Later([onDone] { onDone(HttpResponse{false, 500, ""}); });
            return;
        }
        // The request takes effect now and just the answer is delayed, so a code can be read from
        // sentCodes as soon as this call returns. A refusal by the service is still status 200,
        // with the reason in the body.
        const std::string body = Serve(path, Field(fields, "mobilePost"), fields);
        Later([onDone, body] { onDone(HttpResponse{true, 200, body}); });
    }

    // --- PlayerBackend.
    void LoginWithCustomID(const std::string& customId, bool create, LoginCallback ok, ErrorCallback err) override {
        calls.push_back("LoginWithCustomID");
        // A guest is not one of the scripted accounts. The index is cleared before the refusal
        // check, so a refused guest sign-in clears it too.
        signedIn_ = -1;
        if (!refuseGuest.empty()) return Fail(std::move(err), refuseGuest);
        inner_.LoginWithCustomID(customId, create, std::move(ok), std::move(err));
    }
    void LoginWithEmailAddress(const std::string& email, const std::string& password, LoginCallback ok,
                               ErrorCallback err) override {
        calls.push_back("LoginWithEmailAddress");
        for (std::size_t i = 0; i < accounts_.size(); ++i) {
            const Account& a = accounts_[i];
            // An empty stored password never matches, so an account made by RegisterPlayFabUser
            // cannot be entered by email and password.
            if (!email.empty() && a.email == email && !a.password.empty() && a.password == password) {
                return SignInAs(static_cast<int>(i), true, std::move(ok), std::move(err));
            }
        }
        Fail(std::move(err), "Invalid email address or password");
    }
    void LoginWithMobileTicket(const std::string& mobile, const std::string& ticket, LoginCallback ok,
                               ErrorCallback err) override {
        calls.push_back("LoginWithMobileTicket");
        const auto account = ByMobile(mobile);
        // SpendTicket is evaluated first, so a valid ticket is used up even when no account has
        // the number. Both failures give the same message.
        if (!SpendTicket(mobile, ticket) || !account) return Fail(std::move(err), "The registration ticket is not valid");
        SignInAs(*account, true, std::move(ok), std::move(err));
    }
    void RegisterPlayFabUser(const RegisterUserRequest& request, LoginCallback ok, ErrorCallback err) override {
        calls.push_back("RegisterPlayFabUser");
        registrations.push_back(request);
        if (!refuseRegistration.empty()) return Fail(std::move(err), refuseRegistration);
        if (!SpendTicket(request.MobileNumber, request.RegistrationTicket)) {
            return Fail(std::move(err), "The registration ticket is not valid");
        }
        int index = 0;
        // A number that already has an account signs in to that account and keeps its stored
        // email. Adding a second one would leave it unreachable, as ByMobile returns the first
        // match.
        if (const auto existing = ByMobile(request.MobileNumber)) {
            index = *existing;
        } else {
            index = AddAccount({request.Email, "", request.MobileNumber, "", ""});
        }
        SignInAs(index, true, std::move(ok), std::move(err));
    }
    void LoginWithDeviceCredential(const std::string& credential, LoginCallback ok, ErrorCallback err) override {
        calls.push_back("LoginWithDeviceCredential");
        // Comes before the lookup, so the credential is not spent and works again once the
        // services can be reached.
        if (!unreachable.empty()) return Fail(std::move(err), unreachable);
        const auto it = credentials_.find(credential);
        if (it == credentials_.end()) return Fail(std::move(err), std::string(kDeviceCredentialRefused));
        // The index is copied out first because erasing the entry invalidates the iterator.
        const int index = it->second;
        credentials_.erase(it);  // one use: the sign-in issues the next one
        SignInAs(index, true, std::move(ok), std::move(err));
    }
    void RevokeDeviceCredential(const std::string& credential, DoneCallback ok, ErrorCallback) override {
        calls.push_back("RevokeDeviceCredential");
        revoked.push_back(credential);
        // Erasing an unknown credential does nothing, so the revocation reports success either
        // way.
        credentials_.erase(credential);
        Later([ok] { ok(); });
    }
    void LoginWithFacebook(const std::string& token, bool, LoginCallback ok, ErrorCallback err) override {
        calls.push_back("LoginWithFacebook");
        if (token == "refused-token") return Fail(std::move(err), "Facebook sign-in is not available");
        for (std::size_t i = 0; i < accounts_.size(); ++i) {
            if (accounts_[i].facebook == token) return SignInAs(static_cast<int>(i), false, std::move(ok), std::move(err));
        }
        // An unknown token creates an account that holds it, so the next sign-in with that token
        // finds the same one. Facebook sign-ins issue no device credential.
        SignInAs(AddAccount({"", "", "", token, ""}), false, std::move(ok), std::move(err));
    }
    void LinkFacebookAccount(const std::string& token, bool, DoneCallback ok, ErrorCallback err) override {
        calls.push_back("LinkFacebookAccount");
        if (token == "refused-token") return Fail(std::move(err), "Facebook sign-in is not available");
        // Takes the token away from its current holder first. One account then holds it, and
        // LoginWithFacebook cannot stop at the old one.
        for (Account& a : accounts_) {
            if (a.facebook == token) a.facebook.clear();
        }
        linked.push_back(token);
        // With no scripted account signed in, the token is listed in linked but attached to
        // nobody.
        if (signedIn_ >= 0) accounts_[signedIn_].facebook = token;
        Later([ok] { ok(); });
    }
    void SendAccountRecoveryEmail(const std::string& email, DoneCallback ok, ErrorCallback err) override {
        calls.push_back("SendAccountRecoveryEmail");
        for (const Account& a : accounts_) {
            if (!email.empty() && a.email == email) return Later([ok] { ok(); });
        }
        Fail(std::move(err), "Account with specified email doesn't exist");
    }
    // This call and the ones down to the token request go straight to the inner backend and are
    // not added to calls.
    void GetFriendsList(FriendsCallback ok, ErrorCallback err) override { inner_.GetFriendsList(std::move(ok), std::move(err)); }
    void AddFriend(const std::string& id, DoneCallback ok, ErrorCallback err) override {
        inner_.AddFriend(id, std::move(ok), std::move(err));
    }
    void RemoveFriend(const std::string& id, DoneCallback ok, ErrorCallback err) override {
        inner_.RemoveFriend(id, std::move(ok), std::move(err));
    }
    void UpdateUserTitleDisplayName(const std::string& name, DoneCallback ok, ErrorCallback err) override {
        inner_.UpdateUserTitleDisplayName(name, std::move(ok), std::move(err));
    }
    void GetUserData(const std::string& id, UserDataCallback ok, ErrorCallback err) override {
        inner_.GetUserData(id, std::move(ok), std::move(err));
    }
    void UpdateUserData(const UserDataEntries& entries, UserDataPermission permission, DoneCallback ok,
                        ErrorCallback err) override {
        inner_.UpdateUserData(entries, permission, std::move(ok), std::move(err));
    }
    void GetPhotonAuthenticationToken(const std::string& app, TokenCallback ok, ErrorCallback err) override {
        inner_.GetPhotonAuthenticationToken(app, std::move(ok), std::move(err));
    }

private:
    // A missing field reads as an empty string, the same as a field sent empty.
    static std::string Field(const FormFields& fields, const std::string& name) {
        for (const auto& [key, value] : fields) {
            if (key == name) return value;
        }
        return "";
    }

    // Returns the body of the answer. An unknown path gives an empty body, as does a refused email
    // lookup.
    std::string Serve(const std::string& path, const std::string& mobile, const FormFields& fields) {
        if (path == "/ziro-register.php") return ByMobile(mobile) ? "1" : "0";
        if (path == "/Insert_User.php") {
            // The number has to be ten characters long, otherwise no code is drawn.
            if (mobile.size() != 10) return "0";
            // Gives repeatable four-digit codes from 1000 to 9998. The first draw is 4321 + 1000 =
            // 5321; the second is 12240 % 8999 = 3241, plus 1000 = 4241. A new code replaces the
            // number's earlier one.
            sentCodes[mobile] = std::to_string(1000 + static_cast<int>((codesDrawn_++ * 7919 + 4321) % 8999));
            // Asking for a new code makes an expired number usable again.
            expired.erase(mobile);
            return "1";
        }
        if (path == "/check-otp.php") {
            // Checked before the code, so even the right code is answered with "expired".
            if (expired.count(mobile)) return "expired";
            const auto code = sentCodes.find(mobile);
            // A wrong code leaves the stored one in place, so the player can try again. An
            // accepted code is removed below and works once.
            if (code == sentCodes.end() || code->second != Field(fields, "otpPost")) return "0";
            sentCodes.erase(code);
            std::string ticket;
            // Eight repeats of eight characters make a ticket of 64. Its first character then runs
            // through a to f with each ticket, so neighbouring tickets differ and the seventh
            // equals the first.
            for (int i = 0; i < 8; ++i) ticket += "9f3a0c7e";
            ticket[0] = static_cast<char>('a' + (ticketsIssued_++ % 6));
            tickets_[mobile] = ticket;
            return ticket;
        }
        if (path == "/getsemail.php") {
            const auto ticket = tickets_.find(mobile);
            const auto account = ByMobile(mobile);
            // The ticket is compared but not spent, so the same ticket can still be used for the
            // sign-in that follows.
            if (ticket == tickets_.end() || ticket->second != Field(fields, "ticketPost") || !account) return "";
            return accounts_[*account].email;
        }
        return "";
    }

    // A ticket belongs to one number and works once. A wrong ticket leaves the stored one usable.
    bool SpendTicket(const std::string& mobile, const std::string& ticket) {
        const auto it = tickets_.find(mobile);
        if (it == tickets_.end() || ticket.empty() || it->second != ticket) return false;
        tickets_.erase(it);
        return true;
    }

    void SignInAs(int index, bool issueCredential, LoginCallback ok, ErrorCallback err) {
        // True on the first sign-in of an account, including one put in by AddAccount. The mark is
        // set at the request, before the inner backend answers.
        const bool newly = !known_[index];
        known_[index] = true;
        std::string credential;
        if (issueCredential) {
            // The counter is in both parts, ending in 7 for the first credential and 38 for the
            // second, so no two are equal.
            credential = "c" + std::to_string(credentialsIssued_) + ".s3cr3t" + std::to_string(credentialsIssued_ * 31 + 7);
            ++credentialsIssued_;
            credentials_[credential] = index;
        }
        // Copied because the answer comes later, when the vector may have grown and moved its
        // elements.
        const std::string mobile = accounts_[index].mobile;
        inner_.LoginWithCustomID(
            accounts_[index].customId, true,
            [this, index, newly, credential, mobile, ok](const LoginResult& inner) {
                // Set when the inner sign-in succeeds. If it fails, the previous value stays.
                signedIn_ = index;
                if (!mobile.empty()) {
                    // Sent before ok runs, so it goes ahead of any request the caller makes from
                    // its callback. The outcome is ignored.
                    inner_.UpdateUserData({{"MobileNumber", mobile}}, UserDataPermission::Private, [] {},
                                          [](const std::string&) {});
                }
                // The inner session ticket and id are kept, which is what makes later calls to the
                // inner backend work. Without an issued credential that field becomes empty.
                LoginResult result = inner;
                result.NewlyCreated = newly;
                result.DeviceCredential = credential;
                ok(result);
            },
            std::move(err));
    }

    void Fail(ErrorCallback err, std::string message) {
        Later([err = std::move(err), message] { err(message); });
    }
    void Later(std::function<void()> answer) {
        // The weak pointer expires when this object is destroyed, and answers still waiting on the
        // clock are then dropped instead of calling into a finished test.
        std::weak_ptr<int> alive = alive_;
        clock_.After(0, [alive, answer = std::move(answer)] {
            if (!alive.expired()) answer();
        });
    }

    PlayerBackend& inner_;
    Scheduler& clock_;
    std::vector<Account> accounts_;
    std::vector<bool> known_;
    // One ticket per number; a newly confirmed code replaces the earlier ticket.
    std::map<std::string, std::string> tickets_;
    // Maps a credential to an account index. An account can have several valid ones, as each
    // sign-in that issues one adds to the map.
    std::map<std::string, int> credentials_;
    int signedIn_ = -1;
    int codesDrawn_ = 0;
    int ticketsIssued_ = 0;
    int credentialsIssued_ = 0;
    // The number does not matter, just how long it lives: Later watches it to learn whether this
    // object still exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin::testing
