/*
 * Supplies a shop row's set title and pictures.
 */
#include "social/EmojiShopController.h"

namespace tavorin {

EmojiShopController::EmojiShopController(ElementSet& row, ShopRowPorts ports)
    : ShopRowController(row, ShopPack::Emoji, std::move(ports)) {}

std::string EmojiShopController::Name() const { return "Emoji set " + std::to_string(index() + 1); }

void EmojiShopController::FillContents() {
    // Skips the free pack: with twelve pictures a pack, row 0 shows pictures 12 to 23.
    const int pack = index() + 1;
    for (int k = 0; k < kPlaces; ++k) {
        row_.Image("Emoji" + std::to_string(k)).SetImage(EmojiPicture(pack * kEmojiPerPack + k));
    }
}

}  // namespace tavorin
