#pragma once
// Friends and sharing on the match screen: "add friend" on the seat information panel of the
// seat the player chose (the friends backend first, then the AddFriend event to that player),
// the friend requests other players send (shown unless invitations are switched off), and the
// share button's text.
//
// The add-friend button is hidden in an offline game, and once the friends list shows the
// chosen seat's player is a friend already (CheckIfPlayerIsFriend). Pressing it sends the
// add-friend menu event (192) first in an online game (PlayFabAddFriend).
//
// Screen elements: button "PlayerInfoAddFriendButton"; window "AddedFriendWindow" with text
// "AddedFriendText" (shown after every attempt: the request sent, or that it failed).

#include "match/MatchPorts.h"
#include "platform/RoomClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavorin {

class ElementSet;
class Log;
class Preferences;

class MatchSocial {
public:
    static constexpr const char* kSentText = "Friend request sent.";
    static constexpr const char* kFailedText = "The friend request failed.";

    // `send` raises an event (code, content) in the match's room.
    MatchSocial(MatchSocialPorts ports, ElementSet& screen, Preferences& preferences, Log& log,
                std::function<void(std::uint8_t code, const RoomProperty&)> send);
    MatchSocial(const MatchSocial&) = delete;
    MatchSocial& operator=(const MatchSocial&) = delete;

    // Asks the backend to add `targetId` as a friend of the local player `myId`, named
    // `myName` in the event the target receives. A bot is never asked for.
    void AddFriend(const std::string& targetId, const std::string& myId, const std::string& myName,
                   bool online = true);
    // The seat information of `targetId` opened: whether it offers to add him.
    void CheckIfPlayerIsFriend(const std::string& targetId, bool online);
    // A received AddFriend event; `sender` is the id the room authenticated for it.
    void OnAddFriend(const RoomProperty& content, const std::optional<std::string>& sender, const std::string& myId);
    // The share button: the share text with the web address.
    void Share() const;

private:
    MatchSocialPorts ports_;
    ElementSet& screen_;
    Preferences& preferences_;
    Log& log_;
    void Added(bool success);

    std::function<void(std::uint8_t, const RoomProperty&)> send_;
    std::uint64_t check_ = 0;  // the latest friends check; an earlier answer changes nothing
    // Answers of the backend check it, so none runs after the match screen is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
