#pragma once
// The layout of the phrase and emoji shop, which the menu's "Shop" button opens: a header
// with the way back and the coin label, the tab bar, one panel of rows per tab, a notice line
// and the not-enough-coins dialog. The look follows the menu screen's.
//
//   "ShopBackButton" button, "ShopCoinsText" text, "ShopNotice" text
//   "ShopPhrasesTab", "ShopEmojiTab" buttons, each showing its caption text
//                  "ShopPhrasesTabText", "ShopEmojiTabText", whose colour is drawn as the
//                  tab's background
//   "ShopPhrasesPanel" window: list "ShopPhraseRows", rows "ChatName", "Bubble0".."Bubble5",
//                  "PriceText" texts and "BuyButton" button
//   "ShopEmojiPanel" window: list "ShopEmojiRows", rows "ChatName" text, "Emoji0".."Emoji11"
//                  pictures, "PriceText" text and "BuyButton" button
//   "NotEnoughCoinsDialog" window: "NotEnoughCoinsText" text, "NotEnoughCoinsOkButton" button

namespace tavorin {

class QtScreen;

class ShopScreenLayout {
public:
    // The selected tab's colour, which the store takes from the tab it opens on.
    static constexpr unsigned char kSelectedRed = 38, kSelectedGreen = 139, kSelectedBlue = 191;

    // Builds into `screen`, whose page must still be empty.
    static void Build(QtScreen& screen);
};

}  // namespace tavorin
