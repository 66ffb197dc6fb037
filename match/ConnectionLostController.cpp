#include "match/ConnectionLostController.h"

namespace tavorin {

ConnectionLostController::ConnectionLostController(ElementSet& screen, bool networkReachable, std::function<void()> quit)
    : canvas_(screen.Window("ConnectionLostWindow")), quit_(std::move(quit)) {
    canvas_.Hide();
    screen.Button("ConnectionLostQuitButton").SetOnClick([this] { CloseApp(); });
    if (!networkReachable) ShowDialog();
}

void ConnectionLostController::ShowDialog() { canvas_.Show(); }

void ConnectionLostController::CloseApp() {
    if (quit_) quit_();
}

}  // namespace tavorin
