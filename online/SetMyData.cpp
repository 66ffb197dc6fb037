/*
 * Connects the lobby's own-player panel to the session manager, which holds a pointer to it from
 * Start until its destruction.
 */
#include "online/SetMyData.h"

#include "accounts/PlayerSession.h"
#include "online/ControlAvatars.h"
#include "online/PlayFabManager.h"
#include "platform/Screen.h"

namespace tavorin {

SetMyData::SetMyData(PlayerSession& session, ElementSet& screen, ControlAvatars& lobby, PlayFabManager& manager)
    : session_(session), screen_(screen), lobby_(lobby), manager_(manager) {}

SetMyData::~SetMyData() {
    // A panel that was never started leaves the manager's pointer alone, since it may belong to
    // another panel.
    if (registered_) manager_.SetMyDataScreen(nullptr);
}

void SetMyData::Start() {
    manager_.SetMyDataScreen(this);
    registered_ = true;
    screen_.Button("BackButton").SetOnClick([this] { manager_.LeaveRoomToTables(); });
}

void SetMyData::MatchPlayer() {
    // Without an own picture the image already on screen stays.
    if (!session_.avatarMy.Empty()) screen_.Image("avatarMy").SetImage(session_.avatarMy);
    lobby_.reset();
}

void SetMyData::SetBackButton(bool active) { screen_.Button("BackButton").SetVisible(active); }

}  // namespace tavorin
