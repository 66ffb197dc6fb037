#pragma once
// One row of the emoji shop: emoji set i sells the pictures of picture pack i + 1 (pack 0 is
// free), one picture per place of the set, with the set's price and the buy button (see
// ShopRowController).
//
// Row elements: those of ShopRowController and pictures "Emoji0" … "Emoji11".

#include "match/ChatWindowController.h"
#include "social/ShopRowController.h"

namespace tavorin {

class EmojiShopController final : public ShopRowController {
public:
    static constexpr int kPlaces = kEmojiPerPack;

    EmojiShopController(ElementSet& row, ShopRowPorts ports);
    // The buy button.
    void buyEmoji() { Buy(); }

private:
    std::string Name() const override;
    void FillContents() override;
};

}  // namespace tavorin
