#pragma once
// The store screen's components: two tabs (phrase packs, emoji sets), each showing its panel
// of rows, the coin label, the not-enough-coins dialog, a notice line and the way back to the
// menu. The purchases themselves belong to ShopPurchases, which outlives the screen.
//
// Screen elements:
//   "ShopBackButton"                        button   back to the menu
//   "ShopPhrasesTab", "ShopEmojiTab"        buttons  the tabs
//   "ShopPhrasesTabText", "ShopEmojiTabText" texts   the tabs' captions, in the tab colours
//   "ShopPhrasesPanel", "ShopEmojiPanel"    windows  the tabs' panels
//   "ShopPhraseRows", "ShopEmojiRows"       lists    the rows (ChatShopController,
//                                                    EmojiShopController)
//   "ShopCoinsText"                         text     the coin label
//   "ShopNotice"                            text     a refusal or a failed purchase, for a while
//   "NotEnoughCoinsDialog"                  window   with "NotEnoughCoinsText" text and
//                                                    "NotEnoughCoinsOkButton" button

#include "platform/Scheduler.h"
#include "platform/ScreenRegistry.h"

#include <functional>
#include <memory>
#include <string>

namespace tavorin {

class AddChatBubbles;
class AddEmojiBubbles;
class ChangeStoreTabsColor;
class PlayerSession;
class Screen;
class ShopPurchases;
class UpdateCoinsFrameValue;

struct ShopScreenPorts {
    ShopPurchases& purchases;
    const PlayerSession& session;
    Scheduler& scheduler;
    std::function<void()> back;  // the back button
};

class ShopScreen final : public ScreenComponents {
public:
    enum Tab { kPhrasesTab = 0, kEmojiTab = 1 };
    static constexpr double kNoticeSeconds = 4.0;

    ShopScreen(Screen& screen, ShopScreenPorts ports);
    ~ShopScreen() override;
    ShopScreen(const ShopScreen&) = delete;
    ShopScreen& operator=(const ShopScreen&) = delete;

    // Builds the rows as ownership stands now, opens the phrases tab and starts the label.
    void Start();
    // A tab button: paints the tabs and shows that tab's panel only.
    void SelectTab(int tab);

    AddChatBubbles& Phrases() const { return *phrases_; }
    AddEmojiBubbles& Emoji() const { return *emoji_; }
    ChangeStoreTabsColor& Tabs() const { return *tabs_; }

private:
    void ShowNotEnoughCoins(const std::string& text);
    void ShowNotice(const std::string& text);

    Screen& screen_;
    ShopScreenPorts ports_;
    std::unique_ptr<AddChatBubbles> phrases_;
    std::unique_ptr<AddEmojiBubbles> emoji_;
    std::unique_ptr<ChangeStoreTabsColor> tabs_;
    std::unique_ptr<UpdateCoinsFrameValue> coins_;
    Scheduler::Handle notice_ = 0;
};

}  // namespace tavorin
