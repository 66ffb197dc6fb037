#pragma once
// The player-data backend's own logic, free of any transport: accounts found by custom id
// (guests), by e-mail address and password or by a mobile number's registration ticket
// (accounts of a confirmed number), by device credential or by Facebook identity; session
// tickets, user data with Public or Private permission, display names, friends lists, and the
// tokens for the realtime services. Synchronous; it keeps everything in an SQL database through the SQL port,
// whose schema it applies when it is built. Secrets are kept only as hashes (SecretHash.h), and
// the sign-ins that check one take their time on purpose: they run on a worker.
//
// After sign-in every operation is made with a session ticket and acts for the ticket's
// player only: a player writes only their own data and reads another player's Public
// entries only. Refused requests throw PlayerStoreError with the message the caller gets;
// database failures stay sql::SqlError.

#include "platform/PlayerBackend.h"
#include "platform/Random.h"
#include "services/LoginThrottle.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavorin {

namespace sql {
class SqlConnection;
}
class AccountOutbox;
class FacebookVerifier;

class PlayerStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the accounts beyond the guest's need from outside the database. Everything given here
// must outlive the store.
struct AccountSetup {
    // Where the recovery e-mails go; none: SendAccountRecoveryEmail is refused as unavailable.
    AccountOutbox* outbox = nullptr;
    // The check of Facebook access tokens; none: Facebook sign-in and linking are refused.
    FacebookVerifier* facebook = nullptr;
    // Failed sign-ins, shared by the stores of one process; none: the store keeps its own.
    LoginThrottle* throttle = nullptr;
    // Seconds since 1970 (expiries of tickets and reset tokens); null: the system clock.
    std::function<std::int64_t()> clock;
    // The registration web service's base address, which the reset link points at.
    std::string webServiceHost;
    // The database has the schema already (a store made earlier on it applied it): the
    // constructor does not apply it again. For stores made per request.
    bool schemaApplied = false;
};

// How an account signs in, which decides its starting coins.
enum class AccountKind { Guest, Email, Facebook };

class PlayerStore {
public:
    static constexpr std::size_t kMaxCustomIdBytes = 100;
    static constexpr std::size_t kMaxDisplayNameBytes = 100;
    static constexpr std::size_t kMaxKeyBytes = 255;
    static constexpr std::size_t kMaxValueBytes = 65535;

    static constexpr std::size_t kMinPasswordBytes = 6;
    static constexpr std::size_t kMaxPasswordBytes = 128;
    static constexpr std::int64_t kRecoveryTokenSeconds = 60 * 60;
    static constexpr const char* kBadEmailLogin = "Invalid email address or password";
    static constexpr const char* kFacebookUnavailable = "Facebook sign-in is not available";
    static constexpr const char* kNoAccountForEmail = "Account with specified email doesn't exist";

    // Applies the schema (harmless when it is already there), unless the setup says it is.
    explicit PlayerStore(sql::SqlConnection& connection);
    PlayerStore(sql::SqlConnection& connection, AccountSetup setup);
    ~PlayerStore();

    // The account of `customId`; a missing one is created when `createAccount` is set and is
    // otherwise "User not found". Each sign-in gets a new session ticket.
    LoginResult LoginWithCustomID(const std::string& customId, bool createAccount);

    // --- accounts of a mobile number, device credentials, Facebook (PlayerAccounts.cpp) ---
    // Every sign-in below but Facebook's also issues a device credential (LoginResult::
    // DeviceCredential). `peer` is the address the request came from, for the throttle.

    // Refused with kBadEmailLogin whatever was wrong, or LoginThrottle::kRefusal while the
    // address or the peer has failed too often.
    LoginResult LoginWithEmailAddress(const std::string& email, const std::string& password, const std::string& peer);
    // Spends the number's registration ticket and signs in to its account.
    LoginResult LoginWithMobileTicket(const std::string& mobileNumber, const std::string& ticket);
    // Spends the ticket and makes the number's account (or signs in to the one it has).
    LoginResult RegisterPlayFabUser(const RegisterUserRequest& request);
    LoginResult LoginWithDeviceCredential(const std::string& credential, const std::string& peer);
    // Withdraws the credential when it is one (its secret matches); anything else does nothing.
    void RevokeDeviceCredential(const std::string& credential);
    LoginResult LoginWithFacebook(const std::string& accessToken, bool createAccount);
    void LinkFacebookAccount(const std::string& ticket, const std::string& accessToken, bool forceLink);
    void SendAccountRecoveryEmail(const std::string& email);
    // Sets the password of the reset token's account, spends the token and revokes the
    // account's device credentials.
    void ResetPassword(const std::string& token, const std::string& newPassword);
    // Whether the reset token can still be used (the page's form).
    bool RecoveryTokenValid(const std::string& token);

    // What the registration web service reads.
    bool NumberHasAccount(const std::string& mobileNumber);
    // The e-mail address of the number's account; empty without one.
    std::string EmailOfNumber(const std::string& mobileNumber);

    AccountKind KindOf(const std::string& playerId);
    // Who the account is to the wallet: the name it plays under (its "PlayerName" entry, else
    // its display name), and for a number's account its e-mail address and mobile number.
    struct Contact {
        std::string nickname;
        std::string email;
        std::string mobile;
    };
    Contact ContactOf(const std::string& playerId);
    // The Facebook user linked to the account, if any.
    std::optional<std::string> FacebookIdOf(const std::string& playerId);

    void UpdateUserTitleDisplayName(const std::string& ticket, const std::string& displayName);
    // Every entry of the caller's own account (an empty id means the caller), or the Public
    // entries of another account.
    UserDataRecords GetUserData(const std::string& ticket, const std::string& playFabId);
    // Sets the caller's entries, in order, all with `permission`; other keys are untouched.
    void UpdateUserData(const std::string& ticket, const UserDataEntries& entries, UserDataPermission permission);
    // A new random token bound to the caller's id.
    std::string GetPhotonAuthenticationToken(const std::string& ticket, const std::string& photonApplicationId);

    // --- the friends list (PlayerFriends.cpp) ---
    static constexpr const char* kAlreadyFriend = "The player is already your friend";
    // The longest list (well within what one answer on the wire carries).
    static constexpr std::int64_t kMaxFriends = 1000;
    // The caller's friends in the order they were added: each friend's account id and display
    // name (empty while the friend has none).
    std::vector<FriendInfo> GetFriendsList(const std::string& ticket);
    // Puts `friendId` at the end of the caller's list; refused for an unknown account, the
    // caller's own, one already in the list, or past kMaxFriends. Nothing changes in the friend's own list.
    void AddFriend(const std::string& ticket, const std::string& friendId);
    // Takes `friendId` out of the caller's list; refused when it is not in it.
    void RemoveFriend(const std::string& ticket, const std::string& friendId);

    // What the room and chat hubs call: was `token` issued for `playerId`? A database
    // failure answers no.
    bool CheckToken(const std::string& playerId, const std::string& token);

    // The account's title display name, if it has one (unknown accounts have none).
    std::optional<std::string> DisplayNameOf(const std::string& playerId);

    // The player a session ticket stands for; none for an unknown or empty ticket. What a
    // network node checks a request's ticket with before the request runs.
    std::optional<std::string> TicketPlayer(const std::string& ticket);

private:
    // The player the ticket stands for; an unknown ticket is refused.
    std::string PlayerOfTicket(const std::string& ticket);
    std::optional<std::string> FindByCustomId(const std::string& customId);
    bool AccountExists(const std::string& playerId);
    std::string NewPlayerId();
    std::string IssueTicket(const std::string& playerId);
    // A new account of `kind` (not Guest); the caller's transaction holds it.
    std::string CreateAccount(AccountKind kind, const std::optional<std::string>& displayName);
    std::string IssueDeviceCredential(const std::string& playerId);
    // The session and the device credential of a sign-in to `playerId`.
    LoginResult SignedIn(const std::string& playerId, bool newlyCreated, bool withCredential);
    std::optional<std::string> PlayerOfNumber(const std::string& mobileNumber);
    std::int64_t Now() const;

    sql::SqlConnection& db_;
    AccountSetup setup_;
    std::unique_ptr<LoginThrottle> ownThrottle_;  // when the setup gives none
    LoginThrottle* throttle_ = nullptr;
    SystemRandom random_;  // ids, tickets and tokens always come from the system's generator
};

}  // namespace tavorin
