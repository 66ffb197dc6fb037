#pragma once
// The desktop's facilities: web pages open in the user's default browser.

#include "platform/Device.h"

namespace tavorin {

class QtDevice final : public Device {
public:
    // Only an http or https address is handed on: a file or custom-scheme address could start
    // a program of the desktop's choosing.
    Outcome OpenInBrowser(const std::string& address) override;
};

}  // namespace tavorin
