#pragma once
// The device's own facilities that the game asks for, outside its screens. For now: showing a
// web page in the system browser, out of the app (the embedded web view is WebView).

#include "platform/Outcome.h"

#include <string>

namespace tavorin {

class Device {
public:
    virtual ~Device() = default;
    // Hands `address` to the system browser. Refused when the device has no browser or will
    // not open the address; nothing is shown then.
    virtual Outcome OpenInBrowser(const std::string& address) = 0;
};

// A client without device facilities (headless clients of the simulator): every request is
// refused with kRefusal.
class NoDevice final : public Device {
public:
    static constexpr const char* kRefusal = "this client has no system browser";
    Outcome OpenInBrowser(const std::string&) override { return Outcome::Failed(kRefusal); }
};

}  // namespace tavorin
