#include "platform/qt/QtScreenStack.h"

#include "platform/qt/MatchScreenLayout.h"
#include "platform/qt/OnlineScreensLayout.h"

#include <QVBoxLayout>

#include <stdexcept>
#include <string>

namespace tavorin {

QtScreenStack::QtScreenStack(Scheduler& scheduler) : scheduler_(scheduler), container_(new QWidget) {
    column_ = new QVBoxLayout(container_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

QtScreenStack::~QtScreenStack() {
    current_.reset();
    delete container_.data();
}

bool QtScreenStack::Knows(std::string_view name) {
    return name == "StartScene" || name == "MenuScene" || name == "GameScene" || name == "Webvieew";
}

Screen& QtScreenStack::Open(std::string_view name) {
    if (!Knows(name)) throw std::invalid_argument("no screen named " + std::string(name));
    current_.reset();
    current_ = std::make_unique<QtScreen>(std::string(name), scheduler_);
    if (name == "StartScene") OnlineScreensLayout::BuildStart(*current_);
    if (name == "MenuScene") OnlineScreensLayout::BuildMenu(*current_);
    if (name == "GameScene") MatchScreenLayout::Build(*current_);
    if (name == "Webvieew") OnlineScreensLayout::BuildWebView(*current_);
    column_->addWidget(current_->Page(), 1);
    column_->activate();
    return current_->Elements();
}

}  // namespace tavorin
