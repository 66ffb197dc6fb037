#pragma once
// The friend-request dialog of the match screen: an opponent asked to become a friend. Accept
// adds the asking player in the backend and then shows the added-friend window, also when the
// backend refused (the failure goes to the log); reject only closes the dialog. While the
// dialog exists it holds the session's invitation slot, so room invitations are dropped
// during the match.
//
// Screen elements: "FriendRequestDialog" window, "FriendRequestText" text,
// "FriendRequestAcceptButton", "FriendRequestRejectButton", "FriendRequestOkButton" buttons,
// "AddedFriendWindow" window; animation "FriendRequestAnimation" (clips "AddFriendAnimation",
// "InvitationDialogHide").

#include "match/MatchPorts.h"
#include "social/InvitationDialog.h"

#include <memory>
#include <string>

namespace tavorin {

class ElementSet;
class Log;
class PlayerBackend;

class PhotonChatListener2 final : public InvitationDialog, public FriendRequestDialog {
public:
    static constexpr double kAnimationSeconds = 0.3;

    PhotonChatListener2(ElementSet& screen, PlayerBackend& backend, Log& log, InvitationDialogSlot* slot);
    ~PhotonChatListener2() override;
    PhotonChatListener2(const PhotonChatListener2&) = delete;
    PhotonChatListener2& operator=(const PhotonChatListener2&) = delete;

    void Start();

    bool ShowsRoomInvitations() const override { return false; }
    void showInvitationDialog(const ChatInvitation&) override {}
    // `name` is the asking player's id, `id` the name he plays under.
    void showInvitationDialog(const std::string& name, const std::string& id, const std::string& room);
    void ShowFriendRequest(const std::string& senderId, const std::string& displayName) override {
        showInvitationDialog(senderId, displayName, "");
    }
    void accept();
    void hideDialog(const std::string& answer);

    std::string friendID;
    std::string type;

private:
    void Play(const char* clip);

    ElementSet& screen_;
    PlayerBackend& backend_;
    Log& log_;
    InvitationDialogSlot* slot_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
