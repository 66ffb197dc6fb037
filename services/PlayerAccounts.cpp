// The player store's accounts beyond the guest's: e-mail and password accounts of confirmed
// mobile numbers, device credentials, Facebook identities and the password reset.
#include "services/PlayerStore.h"

#include "platform/EmailPattern.h"
#include "platform/sql/SqlConnection.h"
#include "services/AccountOutbox.h"
#include "services/FacebookVerifier.h"
#include "services/NumberRegistration.h"
#include "services/SecretHash.h"

#include <cctype>

namespace tavorin {
namespace {

// Two hexadecimal characters stand for one byte, so a whole credential has 16 + 1 + 64 = 81
// characters. SplitCredential insists on these lengths: changing either size makes it refuse the
// credentials already handed out.
constexpr std::size_t kCredentialIdBytes = 8;       // 16 hexadecimal characters
constexpr std::size_t kCredentialSecretBytes = 32;  // 64
constexpr std::size_t kRecoveryTokenBytes = 32;
constexpr std::size_t kMaxFacebookIdBytes = 128;
constexpr std::size_t kMaxTokenBytes = 4096;  // Facebook tokens are long, but not this long
constexpr const char* kBadTicket = "The registration ticket is not valid; request a new code";
const std::string kBadCredential(kDeviceCredentialRefused);
constexpr const char* kBadResetLink = "This link is not valid or has expired; request a new e-mail";

// These words are stored in account_kind and read back by KindOf; the two must change together, or
// stored accounts would be taken for guests.
std::string KindText(AccountKind kind) { return kind == AccountKind::Facebook ? "facebook" : "email"; }

// Lower-casing lets "ANN" and "Ann" share one failure count, so changing the case gains no fresh
// attempts. The cast to unsigned char is needed because std::tolower is undefined for negative
// values. The prefix keeps these keys apart from those of peers.
std::string ThrottleKeyOfAddress(std::string address) {
    for (char& c : address) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "account:" + address;
}
std::string ThrottleKeyOfPeer(const std::string& peer) { return "peer:" + peer; }

// "<id>.<secret>" with both halves of their exact length in lower-case hexadecimal.
bool SplitCredential(const std::string& credential, std::string& id, std::string& secret) {
    // A missing dot gives npos, which fails the same comparison as a dot in the wrong place. The
    // outputs may be filled even when the result is false, so callers use them only after true.
    const auto dot = credential.find('.');
    if (dot != kCredentialIdBytes * 2 || credential.size() != dot + 1 + kCredentialSecretBytes * 2) return false;
    id = credential.substr(0, dot);
    secret = credential.substr(dot + 1);
    auto hex = [](const std::string& text) { return text.find_first_not_of("0123456789abcdef") == std::string::npos; };
    return hex(id) && hex(secret);
}

// Taking the same time whether or not the address has an account: a refusal does not tell
// which addresses exist. The hash is made once, of nothing anyone knows.
void SpendTimeOfAVerify(std::string_view password) {
    // The static is built on the first call, under the language's guard against parallel
    // initialisation; later calls pay for the verification alone.
    static const std::string decoy = secret_hash::HashOfRandomSecret();
    (void)secret_hash::Verify(decoy, password);
}

}  // namespace

// Writes the account row only. Callers open the transaction first and add the e-mail or Facebook
// row themselves, so a failure there leaves no account without its identity. A missing display
// name is stored as NULL.
std::string PlayerStore::CreateAccount(AccountKind kind, const std::optional<std::string>& displayName) {
    const std::string id = NewPlayerId();
    db_.Execute("INSERT INTO player_accounts (player_id, custom_id, display_name, created, account_kind) "
                "VALUES (?, ?, ?, ?, ?)",
                {id, "#" + id, displayName ? sql::Value{*displayName} : sql::Value{}, Now(),
                 KindText(kind)});
    return id;
}

// The returned text is the only place where the secret appears in plain form, as the row keeps its
// hash. The id is stored readable because a salted hash cannot be searched for: the id finds the
// row, then the secret is verified against it.
std::string PlayerStore::IssueDeviceCredential(const std::string& playerId) {
    const std::string id = secret_hash::RandomHex(kCredentialIdBytes);
    const std::string secret = secret_hash::RandomHex(kCredentialSecretBytes);
    db_.Execute("INSERT INTO player_device_credentials (credential_id, player_id, secret_hash, created) "
                "VALUES (?, ?, ?, ?)",
                {id, playerId, secret_hash::Hash(secret), Now()});
    return id + "." + secret;
}

// The common end of the sign-ins here. It checks nothing itself, so a caller must have proved who
// the player is before calling it. Each call with withCredential adds another credential row;
// earlier ones stay valid.
LoginResult PlayerStore::SignedIn(const std::string& playerId, bool newlyCreated, bool withCredential) {
    LoginResult result;
    result.PlayFabId = playerId;
    result.NewlyCreated = newlyCreated;
    result.SessionTicket = IssueTicket(playerId);
    if (withCredential) result.DeviceCredential = IssueDeviceCredential(playerId);
    return result;
}

std::optional<std::string> PlayerStore::PlayerOfNumber(const std::string& mobileNumber) {
    const sql::Result found = db_.Execute("SELECT player_id FROM player_email_accounts WHERE mobile = ?", {mobileNumber});
    if (found.Empty()) return std::nullopt;
    return found.At(0).Text("player_id");
}

// The nickname is the PlayerName entry of the user data, or the display name when that entry is
// missing or empty. E-mail and mobile stay empty for a player without an e-mail account row.
PlayerStore::Contact PlayerStore::ContactOf(const std::string& playerId) {
    Contact contact;
    const sql::Result name = db_.Execute(
        "SELECT data_value FROM player_user_data WHERE player_id = ? AND data_key = 'PlayerName'", {playerId});
    if (!name.Empty()) contact.nickname = name.At(0).Text("data_value");
    if (contact.nickname.empty()) contact.nickname = DisplayNameOf(playerId).value_or("");
    const sql::Result account =
        db_.Execute("SELECT email, mobile FROM player_email_accounts WHERE player_id = ?", {playerId});
    if (!account.Empty()) {
        contact.email = account.At(0).Text("email");
        contact.mobile = account.At(0).Text("mobile");
    }
    return contact;
}

// The format is tested first, so a malformed number is answered without a query.
bool PlayerStore::NumberHasAccount(const std::string& mobileNumber) {
    return NumberRegistration::IsMobileNumber(mobileNumber) && PlayerOfNumber(mobileNumber).has_value();
}

// An empty text means that no account has this number.
std::string PlayerStore::EmailOfNumber(const std::string& mobileNumber) {
    const sql::Result found = db_.Execute("SELECT email FROM player_email_accounts WHERE mobile = ?", {mobileNumber});
    return found.Empty() ? std::string() : found.At(0).Text("email");
}

LoginResult PlayerStore::LoginWithEmailAddress(const std::string& email, const std::string& password,
                                               const std::string& peer) {
    const std::string accountKey = ThrottleKeyOfAddress(email);
    const std::string peerKey = ThrottleKeyOfPeer(peer);
    // Both keys are tested before the query and the slow password hash, so a throttled caller
    // costs neither.
    if (!throttle_->Allowed(accountKey) || !throttle_->Allowed(peerKey)) throw PlayerStoreError(LoginThrottle::kRefusal);
    std::optional<std::string> player;
    bool matches = false;
    // Empty or oversized input skips the lookup and the hashing but still ends as a failed attempt
    // below.
    if (!email.empty() && email.size() <= kMaxEmailAddressBytes && password.size() <= kMaxPasswordBytes) {
        const sql::Result found =
            db_.Execute("SELECT player_id, password_hash FROM player_email_accounts WHERE email = ?", {email});
        if (!found.Empty()) {
            player = found.At(0).Text("player_id");
            matches = secret_hash::Verify(found.At(0).Text("password_hash"), password);
        } else {
            SpendTimeOfAVerify(password);
        }
    }
    // An unknown address and a wrong password get the same message and count against both keys, so
    // the answer does not tell them apart.
    if (!player || !matches) {
        throttle_->Failed(accountKey);
        throttle_->Failed(peerKey);
        throw PlayerStoreError(kBadEmailLogin);
    }
    // Only the address is reported as succeeded. The peer is not, so signing in to one account
    // does not wipe out failures the same peer made on others.
    throttle_->Succeeded(accountKey);
    return SignedIn(*player, false, true);
}

LoginResult PlayerStore::LoginWithMobileTicket(const std::string& mobileNumber, const std::string& ticket) {
    // Opened before the ticket is spent, so that any throw before Commit undoes the spending too.
    sql::Transaction transaction(db_);
    NumberRegistration registration(db_, setup_.clock);
    if (!registration.SpendTicket(mobileNumber, ticket)) throw PlayerStoreError(kBadTicket);
    const std::optional<std::string> player = PlayerOfNumber(mobileNumber);
    // The ticket stays unspent (rolled back): the number's owner registers with it instead.
    if (!player) throw PlayerStoreError("User not found");
    LoginResult result = SignedIn(*player, false, true);
    transaction.Commit();
    return result;
}

LoginResult PlayerStore::RegisterPlayFabUser(const RegisterUserRequest& request) {
    // The cheap checks come before the slow hash and before the ticket is touched, so a typing
    // error in the form does not cost the player the ticket.
    if (!NumberRegistration::IsMobileNumber(request.MobileNumber)) throw PlayerStoreError("Invalid mobile number");
    if (!IsValidEmailAddress(request.Email)) throw PlayerStoreError("Invalid email address");
    // The limit counts bytes, not letters: in UTF-8 a name with accented letters reaches it
    // sooner.
    if (request.DisplayName.empty() || request.DisplayName.size() > kMaxDisplayNameBytes) {
        throw PlayerStoreError("Invalid display name");
    }
    // The password nobody knows is hashed before the transaction: the hash takes its time.
    const std::string passwordHash = secret_hash::HashOfRandomSecret();
    sql::Transaction transaction(db_);
    NumberRegistration registration(db_, setup_.clock);
    if (!registration.SpendTicket(request.MobileNumber, request.RegistrationTicket)) throw PlayerStoreError(kBadTicket);
    // A number that already has an account is signed in to it, with NewlyCreated false. The e-mail
    // and display name of the request are then ignored and the stored ones stay.
    if (const std::optional<std::string> existing = PlayerOfNumber(request.MobileNumber)) {
        LoginResult result = SignedIn(*existing, false, true);
        transaction.Commit();
        return result;
    }
    // Refused before anything is written; the rollback gives the ticket back.
    if (!db_.Execute("SELECT player_id FROM player_email_accounts WHERE email = ?", {request.Email}).Empty()) {
        throw PlayerStoreError("Email address already exists");
    }
    // The new account's rows, its session ticket and its device credential all come before the one
    // Commit. If a step throws, the database changes roll back, and the registration ticket can be
    // used again. Its password hash matches nothing known, so password sign-in works only after
    // ResetPassword has set one.
    const std::string player = CreateAccount(AccountKind::Email, request.DisplayName);
    db_.Execute("INSERT INTO player_email_accounts (player_id, email, mobile, password_hash) VALUES (?, ?, ?, ?)",
                {player, request.Email, request.MobileNumber, passwordHash});
    db_.Execute("INSERT INTO player_user_data (player_id, data_key, data_value, permission) VALUES (?, ?, ?, ?)",
                {player, std::string("MobileNumber"), request.MobileNumber, std::string("Private")});
    LoginResult result = SignedIn(player, true, true);
    transaction.Commit();
    return result;
}

LoginResult PlayerStore::LoginWithDeviceCredential(const std::string& credential, const std::string& peer) {
    const std::string peerKey = ThrottleKeyOfPeer(peer);
    // The throttle goes by peer alone, since the credential names no address to count against.
    if (!throttle_->Allowed(peerKey)) throw PlayerStoreError(LoginThrottle::kRefusal);
    std::string id;
    std::string secret;
    std::optional<std::string> player;
    // A malformed credential, an unknown id and a wrong secret all leave player empty, so they
    // share one refusal and each counts as a failure of the peer.
    if (SplitCredential(credential, id, secret)) {
        const sql::Result found =
            db_.Execute("SELECT player_id, secret_hash FROM player_device_credentials WHERE credential_id = ?", {id});
        if (!found.Empty() && secret_hash::Verify(found.At(0).Text("secret_hash"), secret)) {
            player = found.At(0).Text("player_id");
        }
    }
    if (!player) {
        throttle_->Failed(peerKey);
        throw PlayerStoreError(kBadCredential);
    }
    // The same credential stays this device's: one row per device, until it is revoked.
    LoginResult result = SignedIn(*player, false, false);
    // SignedIn was told to issue no credential, so the one presented is put into the result for
    // the client to keep.
    result.DeviceCredential = credential;
    return result;
}

void PlayerStore::RevokeDeviceCredential(const std::string& credential) {
    std::string id;
    std::string secret;
    // Malformed, unknown or already revoked credentials are ignored silently, so revoking twice
    // does no harm. The secret must match as well, so knowing the id alone is not enough to remove
    // a row.
    if (!SplitCredential(credential, id, secret)) return;
    const sql::Result found = db_.Execute("SELECT secret_hash FROM player_device_credentials WHERE credential_id = ?", {id});
    if (found.Empty() || !secret_hash::Verify(found.At(0).Text("secret_hash"), secret)) return;
    db_.Execute("DELETE FROM player_device_credentials WHERE credential_id = ?", {id});
}

namespace {

// The Facebook user of an access token, as the verifier checked it; refused without a
// verifier, for a token out of bounds, or one the verifier did not take.
std::optional<FacebookProfile> VerifiedFacebookUser(FacebookVerifier* verifier, const std::string& accessToken) {
    if (verifier == nullptr) throw PlayerStoreError(PlayerStore::kFacebookUnavailable);
    // The size is tested before the verifier is called, so an empty or huge token never reaches
    // it.
    if (accessToken.empty() || accessToken.size() > kMaxTokenBytes) throw PlayerStoreError("Invalid Facebook access token");
    std::optional<FacebookProfile> profile = verifier->Verify(accessToken);
    // The user id becomes the key of player_facebook_identities, so an empty or overlong one is
    // refused here. After this, callers can use the profile without testing the optional.
    if (!profile || profile->userId.empty() || profile->userId.size() > kMaxFacebookIdBytes) {
        throw PlayerStoreError("Invalid Facebook access token");
    }
    return profile;
}

}  // namespace

LoginResult PlayerStore::LoginWithFacebook(const std::string& accessToken, bool createAccount) {
    // Verified before the transaction opens, so the database is not held while the verifier works.
    const std::optional<FacebookProfile> profile = VerifiedFacebookUser(setup_.facebook, accessToken);
    sql::Transaction transaction(db_);
    const sql::Result found =
        db_.Execute("SELECT player_id FROM player_facebook_identities WHERE facebook_id = ?", {profile->userId});
    LoginResult result;
    if (!found.Empty()) {
        // Facebook sign-ins get no device credential, for a known player or a new one.
        result = SignedIn(found.At(0).Text("player_id"), false, false);
    } else if (!createAccount) {
        // Lets a client ask whether the identity is known without creating an account; nothing has
        // been written at this point.
        throw PlayerStoreError("User not found");
    } else {
        const std::string player = CreateAccount(AccountKind::Facebook, std::nullopt);
        db_.Execute("INSERT INTO player_facebook_identities (facebook_id, player_id) VALUES (?, ?)",
                    {profile->userId, player});
        result = SignedIn(player, true, false);
    }
    transaction.Commit();
    return result;
}

void PlayerStore::LinkFacebookAccount(const std::string& ticket, const std::string& accessToken, bool forceLink) {
    const std::string player = PlayerOfTicket(ticket);
    const std::optional<FacebookProfile> profile = VerifiedFacebookUser(setup_.facebook, accessToken);
    sql::Transaction transaction(db_);
    const sql::Result found =
        db_.Execute("SELECT player_id FROM player_facebook_identities WHERE facebook_id = ?", {profile->userId});
    if (!found.Empty()) {
        // Leaving without Commit is harmless here, as only a read has happened.
        if (found.At(0).Text("player_id") == player) return;  // linked already
        if (!forceLink) throw PlayerStoreError("This Facebook account is linked to another account");
    }
    // Removes both the identity's old link and the player's old link, keeping the relation one to
    // one. Say F1 belongs to A and F2 to B: linking F1 to B by force deletes both rows and inserts
    // F1 for B, which leaves A without a link and F2 free.
    db_.Execute("DELETE FROM player_facebook_identities WHERE facebook_id = ? OR player_id = ?", {profile->userId, player});
    db_.Execute("INSERT INTO player_facebook_identities (facebook_id, player_id) VALUES (?, ?)", {profile->userId, player});
    transaction.Commit();
}

void PlayerStore::SendAccountRecoveryEmail(const std::string& email) {
    if (email.empty() || email.size() > kMaxEmailAddressBytes) throw PlayerStoreError(kNoAccountForEmail);
    const sql::Result found = db_.Execute("SELECT player_id FROM player_email_accounts WHERE email = ?", {email});
    if (found.Empty()) throw PlayerStoreError(kNoAccountForEmail);
    // Tested before a token is drawn, so no row is stored for a mail that cannot go out.
    if (!setup_.outbox) throw PlayerStoreError("The mail service is unavailable");
    const std::string player = found.At(0).Text("player_id");
    const std::string token = secret_hash::RandomHex(kRecoveryTokenBytes);
    const std::int64_t now = Now();
    // Clears the expired tokens of all players, not just this one; unexpired links sent earlier
    // keep working.
    db_.Execute("DELETE FROM player_recovery_tokens WHERE expires <= ?", {now});
    // Stored before the mail is sent, so the link works as soon as it arrives. Only the digest is
    // kept; the plain token exists in the link alone.
    db_.Execute("INSERT INTO player_recovery_tokens (token_hash, player_id, expires) VALUES (?, ?, ?)",
                {secret_hash::Digest(token), player, now + kRecoveryTokenSeconds});
    // Trailing slashes are dropped, so that a host configured with one does not give a double
    // slash before the path.
    std::string host = setup_.webServiceHost;
    while (!host.empty() && host.back() == '/') host.pop_back();
    const std::string link = host + "/reset-password?token=" + token;
    try {
        setup_.outbox->SendMail(email, "Reset your Tavorin password",
                                "Someone asked to reset the password of your Tavorin account.\n"
                                "To choose a new password, open this link within an hour:\n" +
                                    link + "\nIf it was not you, ignore this e-mail.");
    } catch (const OutboxError&) {
        // The link did not go out, so its row is removed. The outbox's error is turned into the
        // store's own, the type callers of this class already handle.
        db_.Execute("DELETE FROM player_recovery_tokens WHERE token_hash = ?", {secret_hash::Digest(token)});
        throw PlayerStoreError("The mail service is unavailable");
    }
}

bool PlayerStore::RecoveryTokenValid(const std::string& token) {
    // The length limit is applied before the digest is computed, so an oversized token is refused
    // without a query.
    if (token.empty() || token.size() > kMaxTokenBytes) return false;
    return !db_.Execute("SELECT player_id FROM player_recovery_tokens WHERE token_hash = ? AND expires > ?",
                        {secret_hash::Digest(token), Now()})
                .Empty();
}

void PlayerStore::ResetPassword(const std::string& token, const std::string& newPassword) {
    // An early test, so that a bad link does not cost a slow password hash. It spends nothing, and
    // the token is read again inside the transaction.
    if (!RecoveryTokenValid(token)) throw PlayerStoreError(kBadResetLink);
    if (newPassword.size() < kMinPasswordBytes || newPassword.size() > kMaxPasswordBytes) {
        throw PlayerStoreError("The password must have 6 to 128 characters");
    }
    // Hashed before the transaction opens, which keeps the slow work out of it.
    const std::string hash = secret_hash::Hash(newPassword);
    const std::string digest = secret_hash::Digest(token);
    sql::Transaction transaction(db_);
    // The token may have expired or been spent during the hashing, so the earlier test is not
    // relied on.
    const sql::Result found =
        db_.Execute("SELECT player_id FROM player_recovery_tokens WHERE token_hash = ? AND expires > ?", {digest, Now()});
    if (found.Empty()) throw PlayerStoreError(kBadResetLink);
    const std::string player = found.At(0).Text("player_id");
    // Spent under the state it was read with: of two resets at once, one sets the password.
    if (db_.Execute("DELETE FROM player_recovery_tokens WHERE token_hash = ?", {digest}).affectedRows != 1) {
        throw PlayerStoreError(kBadResetLink);
    }
    db_.Execute("UPDATE player_email_accounts SET password_hash = ? WHERE player_id = ?", {hash, player});
    // Removes the credentials of all the player's devices, so whoever signed in with the old
    // password cannot stay signed in through one. It commits together with the new password.
    db_.Execute("DELETE FROM player_device_credentials WHERE player_id = ?", {player});
    transaction.Commit();
}

// A missing player, a NULL kind and an unknown word all count as Guest, so callers cannot tell a
// missing player from a guest.
AccountKind PlayerStore::KindOf(const std::string& playerId) {
    const sql::Result found = db_.Execute("SELECT account_kind FROM player_accounts WHERE player_id = ?", {playerId});
    if (found.Empty() || found.At(0).IsNull("account_kind")) return AccountKind::Guest;
    const std::string kind = found.At(0).Text("account_kind");
    if (kind == "facebook") return AccountKind::Facebook;
    if (kind == "email") return AccountKind::Email;
    return AccountKind::Guest;
}

// Taking the first row is enough, because LinkFacebookAccount removes a player's earlier identity
// before adding another.
std::optional<std::string> PlayerStore::FacebookIdOf(const std::string& playerId) {
    const sql::Result found =
        db_.Execute("SELECT facebook_id FROM player_facebook_identities WHERE player_id = ?", {playerId});
    if (found.Empty()) return std::nullopt;
    return found.At(0).Text("facebook_id");
}

}  // namespace tavorin
