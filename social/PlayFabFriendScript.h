#pragma once
// One row of the friends list: the friend's id, the name shown once the friend's record has
// arrived, and the status indicator ("StatusIndicator" picture tinted green or red,
// "StatusIndicatorText" reading "Online" or "Offline"). Only the statuses offline (0) and
// online (2) change the look; a row keeps the template's look until the first of them.

#include <string>

namespace tavorin {

class ElementSet;
struct Color;

class PlayFabFriendScript {
public:
    static constexpr const char* kOnlineText = "Online";
    static constexpr const char* kOfflineText = "Offline";
    static const Color kOnlineTint;
    static const Color kOfflineTint;

    PlayFabFriendScript(ElementSet& row, std::string id) : playfabID(std::move(id)), row_(&row) {}

    ElementSet& Row() const { return *row_; }
    void SetStatus(int status);

    std::string playfabID;
    std::string name;      // empty until the friend's record gave one: the row stays hidden
    bool removed = false;  // removed at the backend: the row never shows again

private:
    ElementSet* row_;
};

}  // namespace tavorin
