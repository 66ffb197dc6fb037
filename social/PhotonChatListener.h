#pragma once
// The private-room invitation dialog: a friend's invitation shows the inviter's name and the
// announced fee with accept and reject. Nothing shows while room invitations are switched off
// (the PrivateRoomKey preference reads other than 0). A new invitation replaces the one shown.
//
// Rejecting only closes the dialog: the room the player is in stays. Accepting:
//   - checks the coins against the announced fee before anything is left: too few coins show
//     the not-enough-coins notice and the player stays where he is;
//   - during a running match asks first whether to leave it (leaving forfeits the match);
//     without that confirmation nothing is left;
//   - marks the table as a private one joined by its code, only now;
//   - leaves the room the player is in and joins the friend's room once back in the lobby
//     (the postponed join), or joins at once when in no room.
// The join reads the room's own fee from the room itself; the fee in the message is shown only.
//
// Screen elements: "InvitationDialog" window, "InvitationText" text, "InvitationFeeText" text,
// "InvitationAcceptButton", "InvitationRejectButton", "InvitationOkButton" buttons,
// "InvitationLeaveMatchDialog" window with "InvitationLeaveMatchText" text and
// "InvitationLeaveMatchConfirmButton", "InvitationLeaveMatchCancelButton" buttons;
// animation "InvitationDialogAnimation" (clips "InvitationDialogShow", "InvitationDialogHide").

#include "platform/RoomClient.h"
#include "social/InvitationDialog.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tavorin {

class ElementSet;
class Log;
class Preferences;

struct RoomInvitationPorts {
    ElementSet& screen;
    Preferences& preferences;
    Log& log;
    RoomClient& room;
    InvitationDialogSlot& slot;
    std::function<std::optional<std::int64_t>()> coins;  // none loaded: no join
    std::function<void()> showNotEnoughCoins;
    // The announced fee as the session's entry fee (shown until the room's own is read).
    std::function<void(int fee)> setEntryFee;
    // The table becomes a private one joined by its code.
    std::function<void()> markPrivateJoin;
    // Joins the room by its name (the room's fee checked there) and opens the lobby.
    std::function<void(const std::string& room)> joinRoom;
    // Leaves the room the player is in (the lobby's own way out); none: the room client's.
    std::function<void()> leaveRoom;
    // Whether a match is being played, and leaving it (the player confirmed).
    std::function<bool()> matchRunning;
    std::function<void()> leaveMatch;
};

class PhotonChatListener final : public InvitationDialog, public RoomListener {
public:
    static constexpr double kAnimationSeconds = 0.3;
    static constexpr const char* kAccepted = "accepted";

    explicit PhotonChatListener(RoomInvitationPorts ports);
    ~PhotonChatListener() override;
    PhotonChatListener(const PhotonChatListener&) = delete;
    PhotonChatListener& operator=(const PhotonChatListener&) = delete;

    // Registers the dialog in the session's slot and connects the buttons.
    void Start();

    bool ShowsRoomInvitations() const override { return true; }
    void showInvitationDialog(const ChatInvitation& invitation) override;
    void hideDialog(const std::string& answer);
    void JoinRoom(const std::string& answer);

    void OnJoinedLobby() override;

    bool leftRoom = false;
    bool Joined = false;
    std::string senderID;  // the announced fee, as received
    std::string roomName;
    std::string type;

private:
    void Accept();
    void LeaveAndJoin();
    void Play(const char* clip);

    RoomInvitationPorts ports_;
    std::string answer_;
    int fee_ = 0;
};

}  // namespace tavorin
