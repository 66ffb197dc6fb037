#include "match/MatchSocial.h"

#include "config/StaticStrings.h"
#include "ludo/PlayerObject.h"
#include "rules/MatchEvents.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Screen.h"

namespace tavorin {

MatchSocial::MatchSocial(MatchSocialPorts ports, ElementSet& screen, Preferences& preferences, Log& log,
                         std::function<void(const RoomProperty&)> sendAddFriend)
    : ports_(std::move(ports)),
      screen_(screen),
      preferences_(preferences),
      log_(log),
      sendAddFriend_(std::move(sendAddFriend)) {}

void MatchSocial::AddFriend(const std::string& targetId, const std::string& myId, const std::string& myName) {
    WindowElement& added = screen_.Window("AddedFriendWindow");
    if (PlayerObject::IsBotId(targetId)) {
        log_.Write("Add Friend - It's bot!");
        added.Show();
        return;
    }
    if (!ports_.friends || targetId.empty()) {
        log_.Write("Error adding friend: no friends service");
        added.Show();
        return;
    }
    std::weak_ptr<int> alive = alive_;
    ports_.friends->AddFriend(
        targetId,
        [this, alive, targetId, myId, myName] {
            if (alive.expired()) return;
            sendAddFriend_(EncodeAddFriend(myId, myName, targetId));
            screen_.Window("AddedFriendWindow").Show();
            log_.Write("Added friend successfully");
        },
        [this, alive](const std::string& code) {
            if (alive.expired()) return;
            screen_.Window("AddedFriendWindow").Show();
            log_.Write("Error adding friend: " + code);
        });
}

void MatchSocial::OnAddFriend(const RoomProperty& content, const std::optional<std::string>& sender,
                              const std::string& myId) {
    if (preferences_.GetInt(StaticStrings::FriendsRequestesKey) != 0) {
        log_.Write("Invitations OFF");
        return;
    }
    const auto event = DecodeAddFriend(content);
    if (!event || !IsFromNamedPlayer(event->senderId, sender)) return;
    if (event->targetId != myId) return;
    if (ports_.friendDialog) ports_.friendDialog->ShowFriendRequest(event->senderId, event->displayName);
}

void MatchSocial::Share() const {
    if (!ports_.share) return;
    std::string text(StaticStrings::ShareScreenShotText);
    if (!ports_.webAddress.empty()) text += " " + ports_.webAddress;
    ports_.share(text);
}

}  // namespace tavorin
