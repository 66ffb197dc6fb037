#pragma once
// One row of the phrase shop: the pack's name, its six phrases as bubbles, its price and the
// buy button (see ShopRowController).
//
// Row elements: those of ShopRowController and "Bubble0" … "Bubble5" texts; a bubble beyond
// the pack's phrases is hidden.

#include "social/ShopRowController.h"

namespace tavorin {

class ChatShopController final : public ShopRowController {
public:
    static constexpr int kBubbles = 6;

    ChatShopController(ElementSet& row, ShopRowPorts ports);
    // The buy button.
    void buyChat() { Buy(); }

private:
    std::string Name() const override;
    void FillContents() override;
};

}  // namespace tavorin
