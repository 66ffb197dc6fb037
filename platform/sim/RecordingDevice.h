#pragma once
// The device of the tests: remembers every address handed to the browser, and refuses them
// all while `refuse` holds a reason.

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

    std::vector<std::string> opened;
    std::string refuse;
};

}  // namespace tavorin
