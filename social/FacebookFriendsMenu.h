#pragma once
// The friends screen: the player's friends as the backend lists them, each row with the
// friend's name, picture and online status, a name filter, the invitation to the player's
// private room and the removal after a confirmation.
//
// Every opening fetches the list again and builds new rows; closing destroys them. A friend's
// record is read by the friend's account id (FriendPlayFabId); a row stays hidden until that
// record gives a name. Names of up to kShownNameLength characters are shown whole. A removed
// friend's row goes only once the backend confirms, and keeps its place as an empty slot, so
// no later filter or late reply shows it again.
//
// Screen elements: "FriendsPanel" window, "FriendsList" list (rows: "FriendRow" window, the row itself; "FriendName" text,
// "InviteFriendButton" and "DeleteFriend" buttons, "FriendAvatar" picture, "StatusIndicator"
// picture, "StatusIndicatorText" text), "FriendsFilterInput" text entry, "FriendsCloseButton"
// button, "RemoveFriendDialog" window, "RemoveFriendDialogText" text, "RemoveFriendConfirmButton"
// and "RemoveFriendCancelButton" buttons.

#include "platform/Picture.h"
#include "platform/PlayerBackend.h"
#include "social/PlayFabFriendScript.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {

class ChatSession;
class ElementSet;
class HttpClient;
class Log;
class PlayerSession;

struct FriendsMenuPorts {
    ElementSet& screen;
    PlayerBackend& backend;
    PlayerSession& session;
    Log& log;
    ChatSession* chat = nullptr;  // none: no statuses and no invitations
    HttpClient* http = nullptr;   // none: friends with their own picture show the template's
    // The invitation's "<fee>;<room>": the session's entry fee and private room; empty (or
    // none) while the player has no private room of his own: nothing is sent.
    std::function<std::string()> invitationFields;
    // Before the invitation is sent (the caller may need a private room first).
    std::function<void()> beforeInvite;
};

class FacebookFriendsMenu {
public:
    static constexpr std::size_t kShownNameLength = 20;

    explicit FacebookFriendsMenu(FriendsMenuPorts ports);
    ~FacebookFriendsMenu();
    FacebookFriendsMenu(const FacebookFriendsMenu&) = delete;
    FacebookFriendsMenu& operator=(const FacebookFriendsMenu&) = delete;

    // Connects the buttons and the filter; the panel starts hidden.
    void Start();

    // GetPlayfabFriends: fetch the list and show it.
    void GetPlayfabFriends();
    void showFriends();
    void hideFriends();
    bool IsShown() const;

    void updateName(std::size_t index, const std::string& text, const std::string& id);
    void updateFriendStatus(int status, const std::string& id);
    void FilterFriends();
    void ChallengeFriend(const std::string& id);
    void RemoveFriend(std::size_t index);
    void removeFriendRequest(std::size_t index);

    const std::vector<PlayFabFriendScript>& friendsObjects() const { return friends_; }

    // A name as a row shows it: whole up to kShownNameLength characters, else cut with "...".
    static std::string ShownName(const std::string& name);

private:
    void addPlayFabFriends(const std::vector<std::string>& ids);
    void ShowAvatar(std::size_t index, const UserDataRecords& data);
    bool Current(std::uint64_t epoch, std::size_t index) const;

    FriendsMenuPorts ports_;
    std::vector<PlayFabFriendScript> friends_;
    // Grows with every fetch and close, so a late reply of an earlier list changes nothing.
    std::uint64_t epoch_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
