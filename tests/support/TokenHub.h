#pragma once
// A room hub on a manual clock whose token check knows a fixed set of issued tokens: the
// players "ana" … "eve", each with the token "t-<name>".

#include "platform/sim/ManualClock.h"
#include "services/RoomHub.h"

#include <map>
#include <string>

namespace tavorin::testing {

struct TokenHub {
    ManualClock clock;
    std::map<std::string, std::string> issued{
        {"ana", "t-ana"}, {"ben", "t-ben"}, {"cara", "t-cara"}, {"dan", "t-dan"}, {"eve", "t-eve"}};
    RoomHub hub{clock, [this](const std::string& player, const std::string& token) {
                    const auto it = issued.find(player);
                    return it != issued.end() && it->second == token;
                }};
};

}  // namespace tavorin::testing
