#pragma once
// The dialog that joins a private room by its code: the join button works from 8 characters
// on and asks the session manager to join the room of that name; the dialog stays until the
// service answers. A code that names no room the player can join shows the failure window; a
// room whose fee the player's coins do not cover is left again and the table screen shows its
// not-enough-coins dialog, as for any table; a room joined opens the lobby screen.
//
// Screen elements: "EnterPrivateCodeDialog" (window), "privateCodeInput" (text entry),
// "privateCodeJoinButton" (button), "confirmationText" (text: the hint under 8 characters),
// "failedDialog" (window).

#include <cstddef>
#include <memory>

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
    // A join's answer finds the dialog only while it exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    PlayFabManager& manager_;
    GameConfigurationController& GameConfiguration;
};

}  // namespace tavorin
