#pragma once
// What the tests of the client's screens on their real Qt layouts share: a temporary folder
// for the client's files, and the window's screen stack noting each screen it shows and,
// when a screen goes, the element names its layout lacked.

#include "platform/Random.h"
#include "platform/qt/QtScreenStack.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin::testing {

struct TempFolder {
    explicit TempFolder(std::string_view prefix) {
        path = std::filesystem::temp_directory_path() /
               (std::string(prefix) + std::to_string(SystemRandom().Range(0, 1 << 30)));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

class RecordingStack final : public ScreenHost {
public:
    explicit RecordingStack(Scheduler& clock) : stack(clock) {}

    ScreenPage& NewPage(std::string_view name) override {
        NoteMissing();
        opened.emplace_back(name);
        return stack.NewPage(name);
    }
    void ClosePage() override {
        NoteMissing();
        stack.ClosePage();
    }
    void NoteMissing() {
        if (QtScreen* current = stack.Current()) {
            for (const std::string& name : current->Elements().MissingElements()) {
                missing.push_back(current->Name() + ": " + name);
            }
        }
    }

    QtScreenStack stack;
    std::vector<std::string> opened;
    std::vector<std::string> missing;
};

}  // namespace tavorin::testing
