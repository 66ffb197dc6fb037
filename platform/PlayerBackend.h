#pragma once
// The player-data backend as the game uses it: guest sign-in, the display name, reading and
// writing user data, and the token for the realtime services.
//
// Every operation answers through exactly one of its two callbacks, on a later step of the
// main loop (never inside the call), and answers arrive in call order. A failure carries
// the backend's error message. The backend remembers the session of the last sign-in; the
// operations after it act for that player.

#include <functional>
#include <map>
#include <string>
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
};

class PlayerBackend {
public:
    using ErrorCallback = std::function<void(const std::string& errorMessage)>;
    using LoginCallback = std::function<void(const LoginResult& result)>;
    using DoneCallback = std::function<void()>;
    using UserDataCallback = std::function<void(const UserDataRecords& data)>;
    using TokenCallback = std::function<void(const std::string& token)>;

    virtual ~PlayerBackend() = default;

    // Signs in with a device-bound custom id; with `createAccount` a missing account is made.
    virtual void LoginWithCustomID(const std::string& customId, bool createAccount, LoginCallback onSuccess,
                                   ErrorCallback onError) = 0;
    virtual void UpdateUserTitleDisplayName(const std::string& displayName, DoneCallback onSuccess,
                                            ErrorCallback onError) = 0;
    // The signed-in player's own id gives every entry; another player's id its Public ones.
    virtual void GetUserData(const std::string& playFabId, UserDataCallback onSuccess, ErrorCallback onError) = 0;
    // Writes the signed-in player's entries with `permission`; other keys stay as they are.
    virtual void UpdateUserData(const UserDataEntries& entries, UserDataPermission permission,
                                DoneCallback onSuccess, ErrorCallback onError) = 0;
    // A token the room and chat services check against the player id.
    virtual void GetPhotonAuthenticationToken(const std::string& photonApplicationId, TokenCallback onSuccess,
                                              ErrorCallback onError) = 0;
};

}  // namespace tavorin
