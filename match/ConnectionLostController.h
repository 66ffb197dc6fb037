#pragma once
// The no-connection dialog: once created it lives across every screen, shows itself at once
// when the device has no network, and its only button quits the program. It is shown on the
// screen it is attached to; the client attaches it to each screen that has the dialog as the
// screen opens, and lets it go when the signed-in state is left (Destroy).
//
// Screen elements: window "ConnectionLostWindow", button "ConnectionLostQuitButton".

#include "platform/Screen.h"

#include <functional>
#include <memory>

namespace tavorin {

class ConnectionLostController {
public:
    // Not yet on a screen.
    ConnectionLostController(bool networkReachable, std::function<void()> quit);
    // On `screen` for as long as it lives.
    ConnectionLostController(ElementSet& screen, bool networkReachable, std::function<void()> quit);
    ~ConnectionLostController();
    ConnectionLostController(const ConnectionLostController&) = delete;
    ConnectionLostController& operator=(const ConnectionLostController&) = delete;

    // The screen now shown that has the dialog; nullptr before that screen goes.
    void Attach(ElementSet* screen);
    void ShowDialog();
    void CloseApp();
    bool IsShown() const { return shown_; }
    // Hides the dialog and lets go of its screen, before its owner lets it go.
    void Destroy();

private:
    void Apply();

    ElementSet* screen_ = nullptr;
    std::function<void()> quit_;
    bool shown_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
