#pragma once
// The services' check of a Facebook access token: which Facebook user it stands for, or a
// refusal. A deployment that has no verifier configured refuses Facebook sign-in and linking
// outright ("Facebook sign-in is not available"); the client's token is never trusted as it is.

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tavorin {

struct FacebookProfile {
    std::string userId;
    std::string name;
    std::string pictureAddress;
};

class FacebookVerifier {
public:
    virtual ~FacebookVerifier() = default;
    // The profile of the token's user; none when Facebook does not vouch for the token.
    virtual std::optional<FacebookProfile> Verify(const std::string& accessToken) = 0;
};

// A verifier that knows the tokens it was told about (tests, demonstrations). Any thread.
class ScriptedFacebookVerifier final : public FacebookVerifier {
public:
    void Accept(const std::string& accessToken, FacebookProfile profile) {
        std::lock_guard lock(mutex_);
        tokens_[accessToken] = std::move(profile);
    }
    std::optional<FacebookProfile> Verify(const std::string& accessToken) override {
        std::lock_guard lock(mutex_);
        const auto found = tokens_.find(accessToken);
        if (found == tokens_.end()) return std::nullopt;
        return found->second;
    }

private:
    std::mutex mutex_;
    std::map<std::string, FacebookProfile> tokens_;
};

}  // namespace tavorin
