#pragma once
// The dialog that joins a private room by its code: the join button works from 8 characters
// on; an unknown code (or an empty room list) shows the failure window.
//
// Screen elements: "EnterPrivateCodeDialog" (window), "privateCodeInput" (text entry),
// "privateCodeJoinButton" (button), "confirmationText" (text: the hint under 8 characters),
// "failedDialog" (window).

#include <cstddef>

namespace tavorin {

class ElementSet;
class GameConfigurationController;
class PlayFabManager;

class EnterPrivateCodeDialogController {
public:
    static constexpr std::size_t kCodeLength = 8;

    EnterPrivateCodeDialogController(ElementSet& screen, PlayFabManager& manager, GameConfigurationController& table);

    void Start();
    void Show();
    void Hide();
    void OnValueChanged();
    void JoinByRoomID();

private:
    ElementSet& screen_;
    PlayFabManager& manager_;
    GameConfigurationController& GameConfiguration;
};

}  // namespace tavorin
