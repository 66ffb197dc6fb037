/*
 * Wires the code dialog's widgets and carries one join request from the typed code to its outcome.
 * Start connects the entry and the button and makes the dialog known to the table screen, so it
 * has to run before that screen can open the dialog. Each edit re-checks the length; a press hands
 * the code to the session manager together with a callback. The dialog stays open until that
 * callback picks the failure window or the table screen's StartGame.
 */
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
    // The string's size is compared untrimmed: with 7 the hint stays and the button is off, with 8
    // the button works.
    const bool enough = screen_.Entry("privateCodeInput").Text().size() >= kCodeLength;
    screen_.Text("confirmationText").SetVisible(!enough);
    screen_.Button("privateCodeJoinButton").SetInteractable(enough);
}

void EnterPrivateCodeDialogController::JoinByRoomID() {
    const std::string code = screen_.Entry("privateCodeInput").Text();
    if (code.size() < kCodeLength) return;
    const auto answered = [this, alive = std::weak_ptr<int>(alive_)](PlayFabManager::CodeJoin result) {
        if (alive.expired()) return;
        if (result == PlayFabManager::CodeJoin::NoSuchRoom) {
            screen_.Window("failedDialog").Show();
            return;
        }
        // Both remaining answers take the same path: the manager stored the room's fee in the
        // table before answering, so StartGame's own coin check tells them apart.
        Hide();
        // Joined: the lobby screen. Too few coins for the room's fee: its dialog.
        GameConfiguration.StartGame();
    };
    // While an earlier join is unanswered the manager returns false and drops this callback; the
    // earlier one still reports.
    manager_.JoinPrivateRoom(code, answered);
}

}  // namespace tavorin
