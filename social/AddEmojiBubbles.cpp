/*
 * Fills the emoji shop's list, pairing each new list row with a controller that fills it for one
 * set.
 */
#include "social/AddEmojiBubbles.h"

#include "config/StaticStrings.h"
#include "platform/Screen.h"

namespace tavorin {

AddEmojiBubbles::AddEmojiBubbles(ListElement& rows, ShopRowPorts ports) : list_(rows), ports_(std::move(ports)) {}

static_assert(AddEmojiBubbles::kSetsOnSale == static_cast<int>(StaticStrings::emojisPrices.size()),
              "every emoji set on sale has a price");

void AddEmojiBubbles::Start() {
    // The controllers refer to the list's rows, so they are dropped first.
    rows_.clear();
    list_.Clear();
    for (int i = 0; i < kSetsOnSale; ++i) {
        auto row = std::make_unique<EmojiShopController>(list_.AddRow(), ports_);
        row->fillData(i);
        rows_.push_back(std::move(row));
    }
}

}  // namespace tavorin
