#pragma once
// The no-connection dialog: lives across every screen once created, shows itself at once
// when the device has no network, and its only button quits the program.
//
// Screen elements: window "ConnectionLostWindow", button "ConnectionLostQuitButton".

#include "platform/Screen.h"

#include <functional>

namespace tavorin {

class ConnectionLostController {
public:
    ConnectionLostController(ElementSet& screen, bool networkReachable, std::function<void()> quit);

    void ShowDialog();
    void CloseApp();
    bool IsShown() const { return canvas_.IsVisible(); }

private:
    WindowElement& canvas_;
    std::function<void()> quit_;
};

}  // namespace tavorin
