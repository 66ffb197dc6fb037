#pragma once
// The social parts of the client's screens, declared into the menu and match layouts.
//
// Menu screen (its "FriendsButton" is the menu panel's): the friends panel "FriendsPanel" window
//   with "FriendsFilterInput" text entry, "FriendsList" list (rows: "FriendRow" window, the
//   row's own visibility; "FriendAvatar" and "StatusIndicator" pictures, "FriendName" and
//   "StatusIndicatorText" texts, "InviteFriendButton" and "DeleteFriend" buttons) and
//   "FriendsCloseButton"; "RemoveFriendDialog" window ("RemoveFriendDialogText",
//   "RemoveFriendConfirmButton", "RemoveFriendCancelButton"); the invitation dialog
//   "InvitationDialog" ("InvitationText", "InvitationFeeText", "InvitationAcceptButton",
//   "InvitationRejectButton", "InvitationOkButton", animation "InvitationDialogAnimation") and
//   "InvitationLeaveMatchDialog" ("InvitationLeaveMatchText",
//   "InvitationLeaveMatchConfirmButton", "InvitationLeaveMatchCancelButton").
// Match screen: the friend-request dialog "FriendRequestDialog" ("FriendRequestText",
//   "FriendRequestAcceptButton", "FriendRequestRejectButton", "FriendRequestOkButton",
//   animation "FriendRequestAnimation").

class QBoxLayout;

namespace tavorin {

class QtScreen;

class SocialScreensLayout {
public:
    static constexpr int kNameWidth = 200;  // a name of twenty characters fits whole

    static void DeclareMenuSocial(QtScreen& screen, QBoxLayout* place);
    static void DeclareMatchSocial(QtScreen& screen, QBoxLayout* place);
};

}  // namespace tavorin
