#pragma once
// The device of the tests: remembers every address handed to the browser, and refuses them
// all while `refuse` holds a reason; reports the network as `reachable` says and counts the
// requests to quit.

#include "platform/Device.h"

#include <string>
#include <vector>

namespace tavorin {

class RecordingDevice final : public Device {
public:
    Outcome OpenInBrowser(const std::string& address) override {
        if (!refuse.empty()) return Outcome::Failed(refuse);
        opened.push_back(address);
        return Outcome::Ok();
    }
    bool NetworkReachable() override { return reachable; }
    void Quit() override { ++quits; }

    std::vector<std::string> opened;
    std::string refuse;
    bool reachable = true;
    int quits = 0;
};

}  // namespace tavorin
