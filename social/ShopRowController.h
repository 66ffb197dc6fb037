#pragma once
// What a row of the shop shows and does whatever it sells: the pack's name, its price with
// the thousands separated by a blank, and the buy button, which reads "Buy" while the pack is
// for sale, "Buying…" while its purchase is being recorded and "Owned" (disabled) once the
// backend has confirmed it. ChatShopController and EmojiShopController fill in the contents.
//
// Row elements: "ChatName" text, "PriceText" text, "BuyButton" button.

#include "platform/Screen.h"
#include "social/ShopCatalogue.h"

#include <functional>
#include <memory>
#include <string>

namespace tavorin {

class ShopPurchases;

struct ShopRowPorts {
    ShopPurchases& purchases;
    std::function<void(const std::string&)> notEnoughCoins;  // the not-enough-coins dialog
    std::function<void(const std::string&)> notice;          // a short line for other refusals
};

class ShopRowController {
public:
    static constexpr const char* kBuyLabel = "Buy";
    static constexpr const char* kBuyingLabel = "Buying…";
    static constexpr const char* kOwnedLabel = "Owned";

    virtual ~ShopRowController() = default;
    ShopRowController(const ShopRowController&) = delete;
    ShopRowController& operator=(const ShopRowController&) = delete;

    // Fills the row for pack `i`: name, price, contents, and the button as ownership stands.
    void fillData(int i);
    int index() const { return index_; }
    int price() const { return price_; }

protected:
    ShopRowController(ElementSet& row, ShopPack kind, ShopRowPorts ports);
    // The row's name and contents for pack `index_`.
    virtual std::string Name() const = 0;
    virtual void FillContents() = 0;
    // The buy button's action.
    void Buy();

    ElementSet& row_;

private:
    void ShowOwned();

    ShopPack kind_;
    ShopRowPorts ports_;
    TextElement& chatName_;
    TextElement& priceText_;
    ButtonElement& button_;
    int index_ = -1;
    int price_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
