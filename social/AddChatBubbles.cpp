/*
 * Fills the phrase shop's list by giving each new list row a controller that is kept for as long
 * as the row is shown.
 */
#include "social/AddChatBubbles.h"

#include "platform/Screen.h"

namespace tavorin {

AddChatBubbles::AddChatBubbles(ListElement& rows, ShopRowPorts ports) : list_(rows), ports_(std::move(ports)) {}

void AddChatBubbles::Start() {
    // Controllers go before the rows they work on.
    rows_.clear();
    list_.Clear();
    for (int i = 0; i < ShopPackCount(ShopPack::Chat); ++i) {
        auto row = std::make_unique<ChatShopController>(list_.AddRow(), ports_);
        row->fillData(i);
        rows_.push_back(std::move(row));
    }
}

}  // namespace tavorin
