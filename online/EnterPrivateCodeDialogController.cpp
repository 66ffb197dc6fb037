#include "online/EnterPrivateCodeDialogController.h"

#include "online/GameConfigurationController.h"
#include "online/PlayFabManager.h"
#include "platform/Screen.h"

namespace tavorin {

EnterPrivateCodeDialogController::EnterPrivateCodeDialogController(ElementSet& screen, PlayFabManager& manager,
                                                                   GameConfigurationController& table)
    : screen_(screen), manager_(manager), GameConfiguration(table) {}

void EnterPrivateCodeDialogController::Start() {
    GameConfiguration.SetCodeDialog(this);
    screen_.Entry("privateCodeInput").SetOnChanged([this](const std::string&) { OnValueChanged(); });
    screen_.Button("privateCodeJoinButton").SetOnClick([this] { JoinByRoomID(); });
    screen_.Window("EnterPrivateCodeDialog").Hide();
    screen_.Window("failedDialog").Hide();
}

void EnterPrivateCodeDialogController::Show() {
    screen_.Entry("privateCodeInput").SetText("");
    screen_.Text("confirmationText").SetVisible(false);
    screen_.Button("privateCodeJoinButton").SetInteractable(false);
    screen_.Window("failedDialog").Hide();
    screen_.Window("EnterPrivateCodeDialog").Show();
}

void EnterPrivateCodeDialogController::Hide() { screen_.Window("EnterPrivateCodeDialog").Hide(); }

void EnterPrivateCodeDialogController::OnValueChanged() {
    const bool enough = screen_.Entry("privateCodeInput").Text().size() >= kCodeLength;
    screen_.Text("confirmationText").SetVisible(!enough);
    screen_.Button("privateCodeJoinButton").SetInteractable(enough);
}

void EnterPrivateCodeDialogController::JoinByRoomID() {
    const std::string code = screen_.Entry("privateCodeInput").Text();
    if (code.size() < kCodeLength) return;
    if (manager_.JoinPrivateRoom(code) == PlayFabManager::CodeJoin::NoSuchRoom) {
        screen_.Window("failedDialog").Show();
        return;
    }
    Hide();
    GameConfiguration.StartGame();
}

}  // namespace tavorin
