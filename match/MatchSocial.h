#pragma once
// Friends and sharing on the match screen: "add friend" on the seat information panel (the
// friends backend first, then the AddFriend event to that player), the friend requests other
// players send (shown unless invitations are switched off), and the share button's text.
//
// Screen elements: window "AddedFriendWindow" (shown after every attempt, whatever came of
// it).

#include "match/MatchPorts.h"
#include "platform/RoomClient.h"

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
    // `sendAddFriend` raises the AddFriend event in the match's room.
    MatchSocial(MatchSocialPorts ports, ElementSet& screen, Preferences& preferences, Log& log,
                std::function<void(const RoomProperty&)> sendAddFriend);
    MatchSocial(const MatchSocial&) = delete;
    MatchSocial& operator=(const MatchSocial&) = delete;

    // Asks the backend to add `targetId` as a friend of the local player `myId`, named
    // `myName` in the event the target receives. A bot is never asked for.
    void AddFriend(const std::string& targetId, const std::string& myId, const std::string& myName);
    // A received AddFriend event; `sender` is the id the room authenticated for it.
    void OnAddFriend(const RoomProperty& content, const std::optional<std::string>& sender, const std::string& myId);
    // The share button: the share text with the web address.
    void Share() const;

private:
    MatchSocialPorts ports_;
    ElementSet& screen_;
    Preferences& preferences_;
    Log& log_;
    std::function<void(const RoomProperty&)> sendAddFriend_;
    // Answers of the backend check it, so none runs after the match screen is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
