#pragma once
// The player-data backend as the game uses it: the sign-ins (guest, e-mail and password, a
// mobile number confirmed by the registration service, this device's credential, Facebook),
// registration, the account-recovery e-mail, the display name, reading and writing user data,
// and the token for the realtime services.
//
// Every operation answers through exactly one of its two callbacks, on a later step of the
// main loop (never inside the call), and answers arrive in call order. A failure carries
// the backend's error message. The backend remembers the session of the last sign-in; the
// operations after it act for that player.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavorin {

// Who may read an entry: Public entries are readable by every signed-in player (opponents'
// clients read names and avatars), Private ones only by their owner.
enum class UserDataPermission { Public, Private };

struct UserDataRecord {
    std::string Value;
    UserDataPermission Permission = UserDataPermission::Public;
};

using UserDataRecords = std::map<std::string, UserDataRecord, std::less<>>;
// Key and new value, sent in this order.
using UserDataEntries = std::vector<std::pair<std::string, std::string>>;

struct LoginResult {
    std::string PlayFabId;
    std::string SessionTicket;
    bool NewlyCreated = false;
    // The credential of this device for the automatic sign-in of later starts, issued by the
    // e-mail, number, registration and device sign-ins (empty for the others). A secret: it is
    // kept in the client's data folder, never logged, and revoked at sign-out.
    std::string DeviceCredential;
};

// A new account for a mobile number the registration service confirmed. There is no password
// here: the account's password is a random secret until the player sets one through the
// recovery e-mail.
struct RegisterUserRequest {
    std::string Email;
    std::string MobileNumber;
    std::string RegistrationTicket;  // the one-time ticket of the confirmed code
    std::string DisplayName;         // the nickname typed at registration
};

// The failure of LoginWithDeviceCredential when the credential itself is refused.
inline constexpr std::string_view kDeviceCredentialRefused = "The device credential is not valid";

// One entry of the player's friends list: the friend's account id and display name.
struct FriendInfo {
    std::string FriendPlayFabId;
    std::string TitleDisplayName;
};

class PlayerBackend {
public:
    using ErrorCallback = std::function<void(const std::string& errorMessage)>;
    using LoginCallback = std::function<void(const LoginResult& result)>;
    using DoneCallback = std::function<void()>;
    using UserDataCallback = std::function<void(const UserDataRecords& data)>;
    using TokenCallback = std::function<void(const std::string& token)>;
    using FriendsCallback = std::function<void(const std::vector<FriendInfo>& friends)>;

    virtual ~PlayerBackend() = default;

    // Signs in with a device-bound custom id; with `createAccount` a missing account is made.
    virtual void LoginWithCustomID(const std::string& customId, bool createAccount, LoginCallback onSuccess,
                                   ErrorCallback onError) = 0;
    // Signs in with the account's e-mail address and password. A refusal never says which of
    // the two was wrong; repeated failures are slowed down by the backend.
    virtual void LoginWithEmailAddress(const std::string& email, const std::string& password,
                                       LoginCallback onSuccess, ErrorCallback onError) = 0;
    // Signs in to the account of a mobile number with the one-time ticket the registration
    // service gave for its confirmed code (the ticket is spent).
    virtual void LoginWithMobileTicket(const std::string& mobileNumber, const std::string& registrationTicket,
                                       LoginCallback onSuccess, ErrorCallback onError) = 0;
    // Makes the number's account (the ticket is spent); a number that has an account already
    // signs in to it instead (NewlyCreated false).
    virtual void RegisterPlayFabUser(const RegisterUserRequest& request, LoginCallback onSuccess,
                                     ErrorCallback onError) = 0;
    // The automatic sign-in with the credential an earlier sign-in issued to this device. A
    // credential the backend no longer takes (revoked, unknown) fails with
    // kDeviceCredentialRefused; any other failure says nothing about the credential.
    virtual void LoginWithDeviceCredential(const std::string& credential, LoginCallback onSuccess,
                                           ErrorCallback onError) = 0;
    // Withdraws a device credential, so it never signs in again (sign-out).
    virtual void RevokeDeviceCredential(const std::string& credential, DoneCallback onSuccess,
                                        ErrorCallback onError) = 0;
    // Signs in with a Facebook access token, which the backend checks with Facebook.
    virtual void LoginWithFacebook(const std::string& accessToken, bool createAccount, LoginCallback onSuccess,
                                   ErrorCallback onError) = 0;
    // Links the Facebook identity of the token to the signed-in account; with `forceLink` it
    // is moved here from another account that had it.
    virtual void LinkFacebookAccount(const std::string& accessToken, bool forceLink, DoneCallback onSuccess,
                                     ErrorCallback onError) = 0;
    // Sends the account-recovery e-mail whose link lets the player set a new password. Fails
    // when no account has the address.
    virtual void SendAccountRecoveryEmail(const std::string& email, DoneCallback onSuccess,
                                          ErrorCallback onError) = 0;
    virtual void UpdateUserTitleDisplayName(const std::string& displayName, DoneCallback onSuccess,
                                            ErrorCallback onError) = 0;
    // The signed-in player's own id gives every entry; another player's id its Public ones.
    virtual void GetUserData(const std::string& playFabId, UserDataCallback onSuccess, ErrorCallback onError) = 0;
    // Writes the signed-in player's entries with `permission`; other keys stay as they are.
    virtual void UpdateUserData(const UserDataEntries& entries, UserDataPermission permission,
                                DoneCallback onSuccess, ErrorCallback onError) = 0;
    // The signed-in player's friends, in the order they were added (Facebook friends included
    // where the backend knows them).
    virtual void GetFriendsList(FriendsCallback onSuccess, ErrorCallback onError) = 0;
    // Adds the account `friendPlayFabId` to the signed-in player's friends (not the other
    // way round); fails for an unknown account, the player's own, or one already a friend.
    virtual void AddFriend(const std::string& friendPlayFabId, DoneCallback onSuccess, ErrorCallback onError) = 0;
    virtual void RemoveFriend(const std::string& friendPlayFabId, DoneCallback onSuccess, ErrorCallback onError) = 0;
    // A token the room and chat services check against the player id.
    virtual void GetPhotonAuthenticationToken(const std::string& photonApplicationId, TokenCallback onSuccess,
                                              ErrorCallback onError) = 0;
};

}  // namespace tavorin
