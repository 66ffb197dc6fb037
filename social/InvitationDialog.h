#pragma once
// The session's one invitation dialog slot: the dialog registered last holds it. A room
// invitation reaches the slot's dialog only when that dialog shows room invitations; one
// arriving while the match's friend-request dialog holds the slot is dropped.

#include "social/ChatSession.h"

namespace tavorin {

class InvitationDialog {
public:
    virtual ~InvitationDialog() = default;
    virtual bool ShowsRoomInvitations() const = 0;
    virtual void showInvitationDialog(const ChatInvitation& invitation) = 0;
};

class InvitationDialogSlot {
public:
    void Register(InvitationDialog* dialog) { dialog_ = dialog; }
    // Called by a dialog that goes: the slot forgets it only when it still holds it.
    void Unregister(InvitationDialog* dialog) {
        if (dialog_ == dialog) dialog_ = nullptr;
    }
    InvitationDialog* Current() const { return dialog_; }
    // Where the chat session's invitations go.
    void Deliver(const ChatInvitation& invitation) {
        if (dialog_ && dialog_->ShowsRoomInvitations()) dialog_->showInvitationDialog(invitation);
    }

private:
    InvitationDialog* dialog_ = nullptr;
};

}  // namespace tavorin
