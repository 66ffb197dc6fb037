/*
 * Handles friends and sharing for the match screen. The information panel first asks whether the
 * seat's player is already a friend, and its button then leads to AddFriend, which stores the
 * friendship before telling the room. OnAddFriend is the receiving end of that message. Answers
 * from the friends service come later, so their callbacks test a weak reference before touching
 * this object.
 */
#include "match/MatchSocial.h"

#include "config/StaticStrings.h"
#include "ludo/PlayerObject.h"
#include "rules/MatchEvents.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Screen.h"

namespace tavorin {

MatchSocial::MatchSocial(MatchSocialPorts ports, ElementSet& screen, Preferences& preferences, Log& log,
                         std::function<void(std::uint8_t, const RoomProperty&)> send)
    : ports_(std::move(ports)), screen_(screen), preferences_(preferences), log_(log), send_(std::move(send)) {}

void MatchSocial::Added(bool success) {
    screen_.Text("AddedFriendText").SetText(success ? kSentText : kFailedText);
    screen_.Window("AddedFriendWindow").Show();
}

void MatchSocial::CheckIfPlayerIsFriend(const std::string& targetId, bool online) {
    ButtonElement& button = screen_.Button("PlayerInfoAddFriendButton");
    // Raised even when offline, so every call makes older answers stale. If seat A's lookup is
    // number 1 and seat B's is number 2, A's late answer finds 1 against 2 and can't hide B's
    // button.
    const std::uint64_t check = ++check_;
    if (!online) {
        button.SetVisible(false);
        return;
    }
    // Shown until the answer says otherwise: a failed lookup, a bot or a missing service leaves
    // the button visible.
    button.SetVisible(true);
    if (!ports_.friends || targetId.empty() || PlayerObject::IsBotId(targetId)) return;
    std::weak_ptr<int> alive = alive_;
    ports_.friends->GetFriendIds(
        [this, alive, check, targetId](const std::vector<std::string>& ids) {
            if (alive.expired() || check != check_) return;
            for (const std::string& id : ids) {
                if (id == targetId) screen_.Button("PlayerInfoAddFriendButton").SetVisible(false);
            }
        },
        [this, alive](const std::string& code) {
            if (!alive.expired()) log_.Write("Playfab Error: " + code);
        });
}

void MatchSocial::AddFriend(const std::string& targetId, const std::string& myId, const std::string& myName,
                            bool online) {
    if (!online) return;
    // Goes out before the outcome is known, for bots too.
    send_(kAddFriendMenuEvent, EncodeAddFriendMenu());
    // A bot has no account to befriend, so the player sees the success text and the service isn't
    // asked.
    if (PlayerObject::IsBotId(targetId)) {
        log_.Write("Add Friend - It's bot!");
        Added(true);
        return;
    }
    if (!ports_.friends || targetId.empty()) {
        log_.Write("Error adding friend: no friends service");
        Added(false);
        return;
    }
    std::weak_ptr<int> alive = alive_;
    ports_.friends->AddFriend(
        targetId,
        [this, alive, targetId, myId, myName] {
            if (alive.expired()) return;
            // Sent only after the service has accepted, so a failed request never reaches the
            // other player.
            send_(Code(EnumPhoton::AddFriend), EncodeAddFriend(myId, myName, targetId));
            Added(true);
            log_.Write("Added friend successfully");
        },
        [this, alive](const std::string& code) {
            if (alive.expired()) return;
            Added(false);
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
    // Decoding comes first, since the sender and target checks read the decoded event.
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
