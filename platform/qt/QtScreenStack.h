#pragma once
// The client window's content: one screen at a time, built afresh from its layout whenever
// a screen is opened by name, the previous one deleted first. The screens it knows:
// "StartScene", "MenuScene" and "Webvieew" (OnlineScreensLayout) and "GameScene"
// (MatchScreenLayout).

#include "platform/Scheduler.h"
#include "platform/Screen.h"
#include "platform/qt/QtScreen.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string_view>

class QVBoxLayout;

namespace tavorin {

class QtScreenStack {
public:
    explicit QtScreenStack(Scheduler& scheduler);
    ~QtScreenStack();
    QtScreenStack(const QtScreenStack&) = delete;
    QtScreenStack& operator=(const QtScreenStack&) = delete;

    // The container a window shows (it takes it over).
    QWidget* Widget() const { return container_; }
    // Deletes the shown screen and shows a new one of `name`; an unknown name throws.
    Screen& Open(std::string_view name);
    QtScreen* Current() const { return current_.get(); }
    static bool Knows(std::string_view name);

private:
    Scheduler& scheduler_;
    QPointer<QWidget> container_;
    QVBoxLayout* column_;
    std::unique_ptr<QtScreen> current_;
};

}  // namespace tavorin
