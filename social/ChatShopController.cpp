/*
 * Supplies the phrase-specific parts of a shop row, the pack's name and its bubbles, from the
 * static tables. An index outside a table gives an empty name or hidden bubbles.
 */
#include "social/ChatShopController.h"

#include "config/StaticStrings.h"

namespace tavorin {

ChatShopController::ChatShopController(ElementSet& row, ShopRowPorts ports)
    : ShopRowController(row, ShopPack::Chat, std::move(ports)) {}

std::string ChatShopController::Name() const {
    // A negative index turns into a huge unsigned value and fails the same bound check.
    const auto at = static_cast<std::size_t>(index());
    return at < StaticStrings::chatNames.size() ? std::string(StaticStrings::chatNames[at]) : std::string();
}

void ChatShopController::FillContents() {
    const auto at = static_cast<std::size_t>(index());
    const bool known = at < StaticStrings::chatMessagesExtended.size();
    // All the bubbles are written each time, so refilling leaves no old phrase behind.
    for (int j = 0; j < kBubbles; ++j) {
        TextElement& bubble = row_.Text("Bubble" + std::to_string(j));
        const auto phrase = static_cast<std::size_t>(j);
        const bool shown = known && phrase < StaticStrings::chatMessagesExtended[at].size();
        bubble.SetText(shown ? StaticStrings::chatMessagesExtended[at][phrase] : std::string_view());
        bubble.SetVisible(shown);
    }
}

}  // namespace tavorin
