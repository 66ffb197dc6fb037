#pragma once
// A list element as a column of rows. Each row is built from the list's row template: one
// widget per template entry, side by side, bound to the row's own elements.
//
// Rows are only ever appended or all cleared, so the widget keeps the rows it built and
// builds only the new ones; when the list's rows are no longer the ones it built (after a
// clear) it starts over.

#include "platform/Screen.h"

#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace tavorin {

class ListWidget final : public QWidget {
public:
    ListWidget(ListElement& element, QWidget* parent);

    // Brings the rows in line with the element's.
    void Sync();
    int BuiltRowCount() const { return static_cast<int>(built_.size()); }
    QWidget* RowWidget(int index) const { return built_.at(index).widget; }
    // Runs for every row built from now on, after its widgets: a layout's finishing touch
    // (a label on the row's button, a style).
    void SetOnRowBuilt(std::function<void(ListRow&, QWidget&)> hook) { onRowBuilt_ = std::move(hook); }

private:
    struct BuiltRow {
        const ListRow* row;
        QWidget* widget;
    };
    void DropRows();
    QWidget* BuildRow(ListRow& row);

    ListElement& element_;
    QVBoxLayout* rows_;
    std::vector<BuiltRow> built_;
    std::function<void(ListRow&, QWidget&)> onRowBuilt_;
};

}  // namespace tavorin
