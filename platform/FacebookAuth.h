#pragma once
// The device's Facebook sign-in facility: it asks the player to sign in to Facebook with the
// permissions the game names and hands back an access token with the player's Facebook name
// and picture address. A client without one (none configured) shows no Facebook choices.
// The access token is a secret: it goes to the player-data backend only, never to a log.

#include <functional>
#include <string>
#include <vector>

namespace tavorin {

struct FacebookIdentity {
    std::string accessToken;
    std::string name;
    std::string pictureUrl;
};

class FacebookAuth {
public:
    using SignedInCallback = std::function<void(const FacebookIdentity& identity)>;
    using FailedCallback = std::function<void(const std::string& message)>;

    virtual ~FacebookAuth() = default;
    // Answers exactly once, on a later step of the main loop: the identity, or why not
    // (cancelled by the player, refused, unreachable).
    virtual void LogIn(const std::vector<std::string>& permissions, SignedInCallback onSignedIn,
                       FailedCallback onFailed) = 0;
};

}  // namespace tavorin
