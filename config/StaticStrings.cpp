/*
 * Names the game enums and reaches the deployment settings by key. Reading and writing share one
 * lookup, so a key leads to the same member both ways. The key names are spelled out separately in
 * the list, the lookup and the secret check, so a new setting has to be added to each one that
 * applies. The share texts are built on each call from the addresses then held.
 */
#include "config/StaticStrings.h"

#include "config/GameTypes.h"

namespace tavorin {

const char* ToString(MyGameType type) {
    switch (type) {
        case MyGameType::TwoPlayer: return "TwoPlayer";
        case MyGameType::FourPlayer: return "FourPlayer";
        case MyGameType::Private: return "Private";
        case MyGameType::Practice: return "Pratice";  // the stored name keeps its spelling
    }
    // Reached only by a value outside the enumerators, such as one cast from an int.
    return "?";
}

const char* ToString(MyGameMode mode) {
    switch (mode) {
        case MyGameMode::Classic: return "Classic";
        case MyGameMode::Master: return "Master";
        case MyGameMode::Quick: return "Quick";
    }
    return "?";
}

const std::array<std::string_view, 11>& DeploymentSettings::Keys() {
    static constexpr std::array<std::string_view, 11> keys{
        "PlayFabTitleID", "PhotonAppID",     "PhotonChatID", "webServiceHost", "paymentHost",
        "connString",     "servicesAddress", "storeAddress", "webAddress",     "addCoinsHackString",
        "paymentProviderSecret"};
    return keys;
}

bool DeploymentSettings::IsSecret(std::string_view key) {
    // The wallet connection carries the database password.
    return key == "addCoinsHackString" || key == "connString" || key == "paymentProviderSecret";
}

namespace {
// Self is deduced as const when called from Get and non-const from Set, so one lookup yields a
// read-only or a writable pointer.
template <class Self>
auto* Field(Self& self, std::string_view key) {
    if (key == "PlayFabTitleID") return &self.PlayFabTitleID;
    if (key == "PhotonAppID") return &self.PhotonAppID;
    if (key == "PhotonChatID") return &self.PhotonChatID;
    if (key == "webServiceHost") return &self.webServiceHost;
    if (key == "paymentHost") return &self.paymentHost;
    if (key == "connString") return &self.connString;
    if (key == "servicesAddress") return &self.servicesAddress;
    if (key == "storeAddress") return &self.storeAddress;
    if (key == "webAddress") return &self.webAddress;
    if (key == "addCoinsHackString") return &self.addCoinsHackString;
    if (key == "paymentProviderSecret") return &self.paymentProviderSecret;
    // The cast is needed because every return under a deduced type must agree, and a bare nullptr
    // would not.
    return static_cast<decltype(&self.PlayFabTitleID)>(nullptr);
}
}  // namespace

bool DeploymentSettings::Set(std::string_view key, std::string value) {
    std::string* field = Field(*this, key);
    if (!field) return false;
    *field = std::move(value);
    return true;
}

std::optional<std::string> DeploymentSettings::Get(std::string_view key) const {
    const std::string* field = Field(*this, key);
    if (!field) return std::nullopt;
    // A known but empty setting comes back as an empty string; nullopt means an unknown key.
    return *field;
}

bool DeploymentSettings::IsCoinGrantName(std::string_view name) const {
    // Without the first test, an empty name would match an unset value.
    return !addCoinsHackString.empty() && name == addCoinsHackString;
}

std::string DeploymentSettings::PrivateRoomShareText(std::string_view roomCode) const {
    std::string text(StaticStrings::SharePrivateLinkMessage);
    text += ' ';
    text += roomCode;
    // Leaves a blank line between the room code and the download line.
    text += "\n\n";
    text += StaticStrings::SharePrivateLinkMessage2;
    text += ' ';
    text += storeAddress;
    return text;
}

std::string DeploymentSettings::ScreenShotShareText() const {
    std::string text(StaticStrings::ShareScreenShotText);
    text += ' ';
    text += webAddress;
    return text;
}

}  // namespace tavorin
