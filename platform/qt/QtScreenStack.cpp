/*
 * Keeps at most one screen in a container widget, dropping the old one before the next is made.
 */
#include "platform/qt/QtScreenStack.h"

#include <QVBoxLayout>

#include <string>

namespace tavorin {

QtScreenStack::QtScreenStack(Scheduler& scheduler) : scheduler_(scheduler), container_(new QWidget) {
    column_ = new QVBoxLayout(container_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

QtScreenStack::~QtScreenStack() {
    current_.reset();
    // Null if the window already deleted the container; deleting null does nothing.
    delete container_.data();
}

ScreenPage& QtScreenStack::NewPage(std::string_view name) {
    current_.reset();
    current_ = std::make_unique<QtScreen>(std::string(name), scheduler_);
    column_->addWidget(current_->Page(), 1);
    return *current_;
}

}  // namespace tavorin
