#pragma once
// The desktop's facilities: web pages open in the user's default browser; the network's
// reachability is Qt's network information where the platform offers a backend for it
// (without one the network counts as reachable); quitting ends Qt's event loop on its next
// step.

#include "platform/Device.h"

namespace tavorin {

class QtDevice final : public Device {
public:
    // Only an http or https address is handed on: a file or custom-scheme address could start
    // a program of the desktop's choosing.
    Outcome OpenInBrowser(const std::string& address) override;
    bool NetworkReachable() override;
    void Quit() override;
};

}  // namespace tavorin
