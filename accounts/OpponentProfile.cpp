/*
 * Turns an opponent's raw records into the name and picture a seat shows. The defaults are set
 * first and each readable part replaces its own, so reading always yields a usable profile.
 * `problem` keeps the first thing found wrong.
 */
#include "accounts/OpponentProfile.h"

#include "platform/TextEscape.h"
#include "rules/MyPlayerData.h"

namespace tavorin {
namespace {

std::optional<std::string> Value(const UserDataRecords& data, std::string_view key) {
    const auto it = data.find(key);
    if (it == data.end()) return std::nullopt;
    return it->second.Value;
}

}  // namespace

bool IsPictureAddress(std::string_view url) {
    if (url.size() > 2048) return false;
    if (!(url.starts_with("http://") || url.starts_with("https://"))) return false;
    for (const char c : url) {
        // The cast keeps bytes above 0x7F large; as negative chars they would fall under 0x20 and
        // be refused.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

OpponentProfile ReadOpponentProfile(const UserDataRecords& data) {
    OpponentProfile profile;
    profile.name = std::string(kDefaultOpponentName);
    const auto loggedType = Value(data, MyPlayerData::LoggedTypeKey);
    const auto name = Value(data, MyPlayerData::PlayerName);
    // A Facebook record may lack a name without it counting as a problem; the default name still
    // shows.
    if (!loggedType) {
        profile.problem = "no LoggedType";
    } else if (*loggedType != "Facebook" && (!name || name->empty())) {
        profile.problem = "no PlayerName";
    }
    if (name && !name->empty()) profile.name = *name;

    const auto index = Value(data, MyPlayerData::AvatarIndexKey);
    if (index && *index == MyPlayerData::FacebookAvatarIndex) {
        const auto url = Value(data, MyPlayerData::PlayerAvatarUrlKey);
        if (url && IsPictureAddress(*url)) {
            profile.pictureUrl = *url;
        } else if (url && profile.problem.empty()) {
            profile.problem = "bad PlayerAvatarUrl";
        }
        return profile;
    }
    const auto number = index ? ParseInt32(*index) : std::nullopt;
    // With 12 avatars "11" is taken, while "12" or "-1" leaves index 0 and is reported if nothing
    // was before.
    if (number && *number >= 0 && *number < kAvatarCount) {
        profile.avatarIndex = *number;
    } else if (profile.problem.empty()) {
        profile.problem = index ? "bad AvatarIndex " + *index : "no AvatarIndex";
    }
    return profile;
}

}  // namespace tavorin
