/*
 * Carries a room invitation from its display to the join. showInvitationDialog stores the room and
 * fee, hideDialog stores the answer, and an acceptance goes through Accept, which checks the coins
 * and a running match, to LeaveAndJoin. JoinRoom then runs at once, or from OnJoinedLobby when a
 * room had to be left first. That postponed join relies on leftRoom, Joined, answer_, roomName and
 * fee_ keeping their values in between. Start must have run before the slot can deliver anything
 * here.
 */
#include "social/PhotonChatListener.h"

#include "config/StaticStrings.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Screen.h"

namespace tavorin {

PhotonChatListener::PhotonChatListener(RoomInvitationPorts ports) : ports_(std::move(ports)) {}

// Start handed this object's address to the slot and to the room client; both are taken back here
// so neither calls a destroyed dialog.
PhotonChatListener::~PhotonChatListener() {
    ports_.slot.Unregister(this);
    ports_.room.RemoveListener(*this);
}

void PhotonChatListener::Start() {
    ElementSet& s = ports_.screen;
    ports_.slot.Register(this);
    ports_.room.AddListener(*this);
    s.Window("InvitationDialog").Hide();
    s.Window("InvitationLeaveMatchDialog").Hide();
    s.Button("InvitationAcceptButton").SetOnClick([this] { hideDialog(kAccepted); });
    s.Button("InvitationRejectButton").SetOnClick([this] { hideDialog("rejected"); });
    s.Button("InvitationOkButton").SetOnClick([this] { hideDialog("ok"); });
    s.Button("InvitationLeaveMatchCancelButton").SetOnClick([this] {
        ports_.screen.Window("InvitationLeaveMatchDialog").Hide();
    });
    s.Button("InvitationLeaveMatchConfirmButton").SetOnClick([this] {
        ports_.screen.Window("InvitationLeaveMatchDialog").Hide();
        // The match is left before the room is looked at: LeaveAndJoin asks the room client afresh
        // and chooses the immediate or the postponed join by its answer.
        if (ports_.leaveMatch) ports_.leaveMatch();
        LeaveAndJoin();
    });
}

void PhotonChatListener::Play(const char* clip) {
    ports_.screen.Animation("InvitationDialogAnimation").Play(clip, kAnimationSeconds, nullptr);
}

void PhotonChatListener::showInvitationDialog(const ChatInvitation& invitation) {
    if (ports_.preferences.GetInt(StaticStrings::PrivateRoomKey) != 0) {
        ports_.log.Write("Invitations OFF");
        return;
    }
    ElementSet& s = ports_.screen;
    // Cancels a join still postponed from an earlier invitation; otherwise the next arrival in the
    // lobby could act on it with the new room's name.
    leftRoom = false;
    Joined = false;
    fee_ = invitation.fee;
    if (ports_.setEntryFee) ports_.setEntryFee(fee_);
    s.Text("InvitationFeeText").SetText(std::to_string(fee_));
    s.Button("InvitationRejectButton").SetVisible(true);
    s.Button("InvitationAcceptButton").SetVisible(true);
    s.Button("InvitationOkButton").SetVisible(false);
    senderID = std::to_string(invitation.fee);
    roomName = invitation.room;
    type = "invited";
    s.Text("InvitationText").SetText(invitation.name + " invite you to private room.");
    s.Window("InvitationLeaveMatchDialog").Hide();
    s.Window("InvitationDialog").Show();
    Play("InvitationDialogShow");
}

void PhotonChatListener::hideDialog(const std::string& answer) {
    answer_ = answer;
    ports_.screen.Window("InvitationDialog").Hide();
    Play("InvitationDialogHide");
    // Any other answer is a no: the player stays where he is.
    if (answer != kAccepted) return;
    Accept();
}

void PhotonChatListener::Accept() {
    const auto coins = ports_.coins ? ports_.coins() : std::nullopt;
    // An unknown balance counts as too few coins. With a fee of 500, a balance of 499 is refused
    // and 500 passes.
    if (!coins || *coins < fee_) {
        if (ports_.showNotEnoughCoins) ports_.showNotEnoughCoins();
        return;
    }
    if (ports_.matchRunning && ports_.matchRunning()) {
        ElementSet& s = ports_.screen;
        s.Text("InvitationLeaveMatchText").SetText("Leave the match you are playing? You will lose it.");
        s.Window("InvitationLeaveMatchDialog").Show();
        return;
    }
    LeaveAndJoin();
}

void PhotonChatListener::LeaveAndJoin() {
    if (ports_.room.InRoom()) {
        // Set before the leave call, so OnJoinedLobby finds the join pending however soon it is
        // called.
        leftRoom = true;
        Joined = false;
        if (ports_.leaveRoom) {
            ports_.leaveRoom();
        } else {
            ports_.room.LeaveRoom();
        }
        return;
    }
    JoinRoom(answer_);
}

void PhotonChatListener::JoinRoom(const std::string& answer) {
    if (answer != kAccepted) return;
    ports_.log.Write("Trying to join room: " + roomName);
    // Read again because a postponed join runs some time after the check in Accept, and the
    // balance may have changed meanwhile.
    const auto coins = ports_.coins ? ports_.coins() : std::nullopt;
    if (!coins || *coins < fee_) {
        if (ports_.showNotEnoughCoins) ports_.showNotEnoughCoins();
        return;
    }
    if (ports_.markPrivateJoin) ports_.markPrivateJoin();
    ports_.log.Write("Joined by id!");
    if (ports_.joinRoom) ports_.joinRoom(roomName);
}

void PhotonChatListener::OnJoinedLobby() {
    // leftRoom stays true after the join, so Joined is what keeps later arrivals in the lobby from
    // joining the room again.
    if (Joined || !leftRoom) return;
    Joined = true;
    JoinRoom(answer_);
}

}  // namespace tavorin
