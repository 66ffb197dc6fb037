#pragma once
// The rows of the emoji shop: one EmojiShopController per emoji set on sale (every picture
// pack but the free first one), in order, each on a new row of the list.

#include "social/EmojiShopController.h"

#include <memory>
#include <vector>

namespace tavorin {

class ListElement;

class AddEmojiBubbles {
public:
    static constexpr int kSetsOnSale = kEmojiPacksCount - 1;

    AddEmojiBubbles(ListElement& rows, ShopRowPorts ports);
    // Builds the rows (once: the list is cleared first).
    void Start();
    EmojiShopController& Row(int i) const { return *rows_.at(static_cast<std::size_t>(i)); }
    int RowCount() const { return static_cast<int>(rows_.size()); }

private:
    ListElement& list_;
    ShopRowPorts ports_;
    std::vector<std::unique_ptr<EmojiShopController>> rows_;
};

}  // namespace tavorin
