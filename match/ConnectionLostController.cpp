#include "match/ConnectionLostController.h"

namespace tavorin {

ConnectionLostController::ConnectionLostController(bool networkReachable, std::function<void()> quit)
    : quit_(std::move(quit)), shown_(!networkReachable) {}

ConnectionLostController::ConnectionLostController(ElementSet& screen, bool networkReachable, std::function<void()> quit)
    : ConnectionLostController(networkReachable, std::move(quit)) {
    Attach(&screen);
}

ConnectionLostController::~ConnectionLostController() {
    if (screen_ != nullptr) screen_->Button("ConnectionLostQuitButton").SetOnClick(nullptr);
}

void ConnectionLostController::Attach(ElementSet* screen) {
    if (screen_ != nullptr) screen_->Button("ConnectionLostQuitButton").SetOnClick(nullptr);
    screen_ = screen;
    if (screen_ == nullptr) return;
    screen_->Button("ConnectionLostQuitButton").SetOnClick([this] { CloseApp(); });
    Apply();
}

void ConnectionLostController::ShowDialog() {
    shown_ = true;
    Apply();
}

void ConnectionLostController::CloseApp() {
    if (quit_) quit_();
}

void ConnectionLostController::Destroy() {
    shown_ = false;
    Apply();
    Attach(nullptr);
}

void ConnectionLostController::Apply() {
    if (screen_ != nullptr) screen_->Window("ConnectionLostWindow").SetVisible(shown_);
}

}  // namespace tavorin
