#pragma once
// The rows of the phrase shop: one ChatShopController per phrase pack, in catalogue order,
// each on a new row of the list (at scale 1; the rows are plain list rows).

#include "social/ChatShopController.h"

#include <memory>
#include <vector>

namespace tavorin {

class ListElement;

class AddChatBubbles {
public:
    AddChatBubbles(ListElement& rows, ShopRowPorts ports);
    // Builds the rows (once: the list is cleared first).
    void Start();
    ChatShopController& Row(int i) const { return *rows_.at(static_cast<std::size_t>(i)); }
    int RowCount() const { return static_cast<int>(rows_.size()); }

private:
    ListElement& list_;
    ShopRowPorts ports_;
    std::vector<std::unique_ptr<ChatShopController>> rows_;
};

}  // namespace tavorin
