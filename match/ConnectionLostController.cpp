#include "match/ConnectionLostController.h"

namespace tavorin {

ConnectionLostController::ConnectionLostController(bool networkReachable, std::function<void()> quit)
    : quit_(std::move(quit)), shown_(!networkReachable) {}

ConnectionLostController::ConnectionLostController(ElementSet& screen, bool networkReachable, std::function<void()> quit)
    : ConnectionLostController(networkReachable, std::move(quit)) {
    Attach(&screen);
}

// The screen may be gone before this object: neither touches it. A screen that outlives it
// keeps a quit button that does nothing.
ConnectionLostController::~ConnectionLostController() = default;

void ConnectionLostController::Attach(ElementSet* screen) {
    screen_ = screen;
    if (screen_ == nullptr) return;
    std::weak_ptr<int> alive = alive_;
    screen_->Button("ConnectionLostQuitButton").SetOnClick([this, alive] {
        if (!alive.expired()) CloseApp();
    });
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
