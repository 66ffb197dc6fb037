#include "platform/qt/ListWidget.h"

#include "platform/qt/ElementWidgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tavorin {

ListWidget::ListWidget(ListElement& element, QWidget* parent) : QWidget(parent), element_(element) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    rows_ = new QVBoxLayout;
    rows_->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(rows_);
    outer->addStretch(1);
    Sync();
}

void ListWidget::Sync() {
    std::size_t same = 0;
    while (same < built_.size() && same < element_.RowCount() && built_[same].row == &element_.Row(same)) ++same;
    if (same < built_.size()) DropRows();
    for (std::size_t i = built_.size(); i < element_.RowCount(); ++i) {
        ListRow& row = element_.Row(i);
        QWidget* widget = BuildRow(row);
        rows_->addWidget(widget);
        built_.push_back(BuiltRow{&row, widget});
    }
}

void ListWidget::DropRows() {
    // The list may be cleared from a click on one of its own rows, while Qt still works
    // inside that row's button: hide the rows now, delete them once the event is done.
    for (const BuiltRow& built : built_) {
        built.widget->hide();
        built.widget->setEnabled(false);
        rows_->removeWidget(built.widget);
        built.widget->deleteLater();
    }
    built_.clear();
}

QWidget* ListWidget::BuildRow(ListRow& row) {
    auto* widget = new QWidget(this);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const auto& entry : element_.RowTemplate()) {
        Element* element = row.Find(entry.name);
        if (element == nullptr) continue;
        if (QWidget* child = ElementWidgets::Create(*element, widget)) {
            child->setObjectName(QString::fromStdString(entry.name));
            layout->addWidget(child);
        }
    }
    if (onRowBuilt_) onRowBuilt_(row, *widget);
    return widget;
}

}  // namespace tavorin
