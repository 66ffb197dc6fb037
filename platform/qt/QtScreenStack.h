#pragma once
// The client window's content: one screen at a time. It is the host of the screen registry:
// opening a screen through the registry has it delete the shown page and show a fresh, empty
// one, which the screen's layout then fills (the layouts: QtScreenLayouts).

#include "platform/Scheduler.h"
#include "platform/ScreenRegistry.h"
#include "platform/qt/QtScreen.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string_view>

class QVBoxLayout;

namespace tavorin {

class QtScreenStack final : public ScreenHost {
public:
    explicit QtScreenStack(Scheduler& scheduler);
    ~QtScreenStack() override;
    QtScreenStack(const QtScreenStack&) = delete;
    QtScreenStack& operator=(const QtScreenStack&) = delete;

    // The container a window shows (it takes it over).
    QWidget* Widget() const { return container_; }
    // ScreenHost.
    ScreenPage& NewPage(std::string_view name) override;
    void ClosePage() override { current_.reset(); }
    // The shown page; nullptr when none is shown.
    QtScreen* Current() const { return current_.get(); }

private:
    Scheduler& scheduler_;
    QPointer<QWidget> container_;
    QVBoxLayout* column_;
    std::unique_ptr<QtScreen> current_;
};

}  // namespace tavorin
