#include "match/ConnectionLostController.h"

namespace tavorin {

ConnectionLostController::ConnectionLostController(ElementSet& screen, bool networkReachable, std::function<void()> quit)
    : canvas_(screen.Window("ConnectionLostWindow")), quit_(std::move(quit)) {
    canvas_.Hide();
    screen.Button("ConnectionLostQuitButton").SetOnClick([this] { closeApp(); });
    if (!networkReachable) showDialog();
}

void ConnectionLostController::showDialog() { canvas_.Show(); }

void ConnectionLostController::closeApp() {
    if (quit_) quit_();
}

}  // namespace tavorin
