#pragma once
// A screen host without a window, for tests and the headless programs: each page is a bare
// screen with the lookup policy the host was made with, and the host remembers the screens
// it showed, in order.

#include "platform/Scheduler.h"
#include "platform/Screen.h"
#include "platform/ScreenRegistry.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

class HeadlessScreenHost final : public ScreenHost {
public:
    explicit HeadlessScreenHost(Scheduler& scheduler,
                                ElementSet::Lookup lookup = ElementSet::Lookup::CreateOnFirstUse)
        : scheduler_(scheduler), lookup_(lookup) {}

    ScreenPage& NewPage(std::string_view name) override;
    void ClosePage() override { page_.reset(); }

    // The shown page's elements; nullptr when none is shown.
    Screen* Shown() const { return page_ ? &page_->Elements() : nullptr; }
    const std::vector<std::string>& Opened() const { return opened_; }

private:
    class Page final : public ScreenPage {
    public:
        Page(std::string name, Scheduler& scheduler, ElementSet::Lookup lookup)
            : screen_(std::move(name), scheduler, lookup) {}
        Screen& Elements() override { return screen_; }

    private:
        Screen screen_;
    };

    Scheduler& scheduler_;
    ElementSet::Lookup lookup_;
    std::unique_ptr<Page> page_;
    std::vector<std::string> opened_;
};

}  // namespace tavorin
