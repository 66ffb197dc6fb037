/*
 * Fills one shop row and carries its buy button through a purchase. fillData stores the pack index
 * and price that a later press uses, so it has to run before the button is pressed. Ownership
 * comes from ShopPurchases, while the derived class supplies the name and contents. A refusal
 * comes back at once as a return value; a started purchase answers later through a callback.
 */
#include "social/ShopRowController.h"

#include "social/ShopPurchases.h"

namespace tavorin {

ShopRowController::ShopRowController(ElementSet& row, ShopPack kind, ShopRowPorts ports)
    : row_(row),
      kind_(kind),
      ports_(std::move(ports)),
      chatName_(row.Text("ChatName")),
      priceText_(row.Text("PriceText")),
      button_(row.Button("BuyButton")) {
    button_.SetOnClick([this] { Buy(); });
}

void ShopRowController::fillData(int i) {
    // Set before Name() and FillContents() run, since both describe the pack at index_.
    index_ = i;
    price_ = ShopPackPrice(kind_, i);
    priceText_.SetText(GroupThousands(price_));
    chatName_.SetText(Name());
    FillContents();
    if (ports_.purchases.Owns(kind_, i)) {
        ShowOwned();
    } else {
        button_.SetLabel(kBuyLabel);
        button_.SetInteractable(true);
    }
}

void ShopRowController::ShowOwned() {
    button_.SetLabel(kOwnedLabel);
    button_.SetInteractable(false);
}

void ShopRowController::Buy() {
    ShopPurchases& purchases = ports_.purchases;
    // The purchase can outlive this row: once alive_ is gone the callback returns before it
    // touches a member.
    std::weak_ptr<int> alive = alive_;
    const auto refusal = purchases.Buy(kind_, index_, [this, alive](bool owned) {
        if (alive.expired()) return;
        if (owned) {
            ShowOwned();
            return;
        }
        button_.SetLabel(kBuyLabel);
        button_.SetInteractable(true);
        if (ports_.notice) ports_.notice(std::string(ShopPurchases::kWriteFailedText));
    });
    // The callback runs on a later step, so the "Buying…" label set here cannot overwrite its
    // answer.
    switch (refusal) {
        case ShopPurchases::Refusal::None:
            button_.SetLabel(kBuyingLabel);
            button_.SetInteractable(false);
            return;
        case ShopPurchases::Refusal::AlreadyOwned: ShowOwned(); return;
        case ShopPurchases::Refusal::NotEnoughCoins: {
            const std::int64_t balance = ports_.purchases.Balance().value_or(0);
            if (ports_.notEnoughCoins) ports_.notEnoughCoins(ShopPurchases::RefusalText(refusal, price_, balance));
            return;
        }
        default:
            if (ports_.notice) ports_.notice(ShopPurchases::RefusalText(refusal, price_, 0));
            return;
    }
}

}  // namespace tavorin
