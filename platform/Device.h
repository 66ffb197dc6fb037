#pragma once
// The device's own facilities that the game asks for, outside its screens: showing a web page
// in the system browser, out of the app (the embedded web view is WebView), whether the
// network can be reached at all, and ending the program.

#include "platform/Outcome.h"

#include <string>

namespace tavorin {

class Device {
public:
    virtual ~Device() = default;
    // Hands `address` to the system browser. Refused when the device has no browser or will
    // not open the address; nothing is shown then.
    virtual Outcome OpenInBrowser(const std::string& address) = 0;
    // Whether the device reports a network it could reach the services through. A device that
    // cannot tell answers true: only a known lack of network stops the player.
    virtual bool NetworkReachable() = 0;
    // Ends the program on a later step of the main loop, never inside the call.
    virtual void Quit() = 0;
};

// A client without device facilities (headless clients of the simulator): every browser
// request is refused with kRefusal, the network counts as reachable, and Quit does nothing
// (such a client ends with its owner).
class NoDevice final : public Device {
public:
    static constexpr const char* kRefusal = "this client has no system browser";
    Outcome OpenInBrowser(const std::string&) override { return Outcome::Failed(kRefusal); }
    bool NetworkReachable() override { return true; }
    void Quit() override {}
};

}  // namespace tavorin
