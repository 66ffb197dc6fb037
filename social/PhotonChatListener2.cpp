/*
 * Shows an opponent's friend request and turns an acceptance into a backend call.
 * showInvitationDialog keeps the asking player's id in friendID, and accept closes the dialog and
 * passes that id to AddFriend; hideDialog closes it without contacting the backend. Start connects
 * the buttons and takes the invitation slot if one was given.
 */
#include "social/PhotonChatListener2.h"

#include "platform/Log.h"
#include "platform/PlayerBackend.h"
#include "platform/Screen.h"

namespace tavorin {

PhotonChatListener2::PhotonChatListener2(ElementSet& screen, PlayerBackend& backend, Log& log,
                                         InvitationDialogSlot* slot)
    : screen_(screen), backend_(backend), log_(log), slot_(slot) {}

PhotonChatListener2::~PhotonChatListener2() {
    if (slot_) slot_->Unregister(this);
}

void PhotonChatListener2::Start() {
    if (slot_) slot_->Register(this);
    screen_.Window("FriendRequestDialog").Hide();
    screen_.Button("FriendRequestAcceptButton").SetOnClick([this] { accept(); });
    screen_.Button("FriendRequestRejectButton").SetOnClick([this] { hideDialog("rejected"); });
    screen_.Button("FriendRequestOkButton").SetOnClick([this] { hideDialog("ok"); });
}

void PhotonChatListener2::Play(const char* clip) {
    screen_.Animation("FriendRequestAnimation").Play(clip, kAnimationSeconds, nullptr);
}

// The id to add arrives in `name` and the text to show in `id`; swapping them would send a display
// name to AddFriend. A second request replaces the id of the first.
void PhotonChatListener2::showInvitationDialog(const std::string& name, const std::string& id, const std::string&) {
    friendID = name;
    type = "invited";
    screen_.Button("FriendRequestRejectButton").SetVisible(true);
    screen_.Button("FriendRequestAcceptButton").SetVisible(true);
    screen_.Button("FriendRequestOkButton").SetVisible(false);
    screen_.Text("FriendRequestText").SetText(id + " want to add you to Friends");
    screen_.Window("FriendRequestDialog").Show();
    Play("AddFriendAnimation");
}

void PhotonChatListener2::accept() {
    screen_.Window("FriendRequestDialog").Hide();
    Play("InvitationDialogHide");
    // With no asking player stored there is nobody to add, so the dialog closes and no request is
    // sent.
    if (friendID.empty()) return;
    // The reply can come after this dialog is destroyed. alive_ goes with it, so both callbacks
    // test the weak pointer before they touch a member.
    std::weak_ptr<int> alive = alive_;
    backend_.AddFriend(
        friendID,
        [this, alive] {
            if (alive.expired()) return;
            log_.Write("Added friend successfully");
            screen_.Window("AddedFriendWindow").Show();
        },
        [this, alive](const std::string& code) {
            if (alive.expired()) return;
            log_.Write("Error adding friend: " + code);
            screen_.Window("AddedFriendWindow").Show();
        });
}

void PhotonChatListener2::hideDialog(const std::string&) {
    screen_.Window("FriendRequestDialog").Hide();
    Play("InvitationDialogHide");
}

}  // namespace tavorin
