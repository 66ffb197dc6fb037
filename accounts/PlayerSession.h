#pragma once
// The signed-in player of one client: the own player data record, the name and picture shown
// for it, how the player signed in, and the friends whose status is followed. The client owns
// exactly one (see Client); it lives as long as the client, across sign-ins and matches.

#include "platform/Picture.h"
#include "rules/MyPlayerData.h"

#include <optional>
#include <string>
#include <vector>

namespace tavorin {

class PlayerSession {
public:
    MyPlayerData myPlayerData;
    std::optional<std::string> nameMy;
    Picture avatarMy;
    std::optional<std::string> avatarMyUrl;
    Picture facebookAvatar;
    bool logged = false;
    bool LinkFbAccount = false;
    std::vector<std::string> friendsIDForStatus;
    std::vector<std::vector<std::string>> friendsStatuses;
};

}  // namespace tavorin
