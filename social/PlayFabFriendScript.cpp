/*
 * Turns a chat status into the text and tint of a friend row's indicator.
 */
#include "social/PlayFabFriendScript.h"

#include "platform/ChatClient.h"
#include "platform/Screen.h"

namespace tavorin {

const Color PlayFabFriendScript::kOnlineTint{40, 190, 70, 255};
const Color PlayFabFriendScript::kOfflineTint{210, 50, 40, 255};

void PlayFabFriendScript::SetStatus(int status) {
    // Any other status keeps the last look: a row showing "Online" stays green.
    if (status != chat_status::kOffline && status != chat_status::kOnline) return;
    const bool online = status == chat_status::kOnline;
    row_->Text("StatusIndicatorText").SetText(online ? kOnlineText : kOfflineText);
    row_->Image("StatusIndicator").SetTint(online ? kOnlineTint : kOfflineTint);
}

}  // namespace tavorin
