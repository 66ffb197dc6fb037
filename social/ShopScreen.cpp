/*
 * Puts the store screen together from its two row lists, tab colours and coin label, and shows
 * what a purchase attempt reports. The constructor builds the parts, and Start then wires the
 * buttons and starts each part. Rows report back through two callbacks: too few coins opens the
 * dialog, other messages go to the timed notice line.
 */
#include "social/ShopScreen.h"

#include "platform/Screen.h"
#include "social/AddChatBubbles.h"
#include "social/AddEmojiBubbles.h"
#include "social/ChangeStoreTabsColor.h"
#include "social/ShopPurchases.h"
#include "social/UpdateCoinsFrameValue.h"

namespace tavorin {

ShopScreen::ShopScreen(Screen& screen, ShopScreenPorts ports) : screen_(screen), ports_(std::move(ports)) {
    ShopRowPorts rows{ports_.purchases, [this](const std::string& text) { ShowNotEnoughCoins(text); },
                      [this](const std::string& text) { ShowNotice(text); }};
    phrases_ = std::make_unique<AddChatBubbles>(screen_.List("ShopPhraseRows"), rows);
    emoji_ = std::make_unique<AddEmojiBubbles>(screen_.List("ShopEmojiRows"), rows);
    // The store opens on its phrases tab.
    tabs_ = std::make_unique<ChangeStoreTabsColor>(
        std::vector<TextElement*>{&screen_.Text("ShopPhrasesTabText"), &screen_.Text("ShopEmojiTabText")}, kPhrasesTab);
    coins_ = std::make_unique<UpdateCoinsFrameValue>(screen_.Text("ShopCoinsText"), ports_.session, ports_.scheduler);
}

// The pending timer would otherwise write to the notice text after the screen has gone.
ShopScreen::~ShopScreen() { ports_.scheduler.Cancel(notice_); }

void ShopScreen::Start() {
    screen_.Text("ShopNotice").SetText("");
    screen_.Window("NotEnoughCoinsDialog").Hide();
    screen_.Button("NotEnoughCoinsOkButton").SetOnClick([this] { screen_.Window("NotEnoughCoinsDialog").Hide(); });
    screen_.Button("ShopBackButton").SetOnClick([this] {
        if (ports_.back) ports_.back();
    });
    screen_.Button("ShopPhrasesTab").SetOnClick([this] { SelectTab(kPhrasesTab); });
    screen_.Button("ShopEmojiTab").SetOnClick([this] { SelectTab(kEmojiTab); });
    phrases_->Start();
    emoji_->Start();
    tabs_->Start();
    // Goes through SelectTab so that the panels match the tab that tabs_ starts with.
    SelectTab(tabs_->SelectedTab());
    coins_->Start();
}

void ShopScreen::SelectTab(int tab) {
    tabs_->SetSelectedTab(tab);
    // Visibility follows the tab that tabs_ reports, not the argument, so the panels agree with
    // the captions.
    screen_.Window("ShopPhrasesPanel").SetVisible(tabs_->SelectedTab() == kPhrasesTab);
    screen_.Window("ShopEmojiPanel").SetVisible(tabs_->SelectedTab() == kEmojiTab);
}

void ShopScreen::ShowNotEnoughCoins(const std::string& text) {
    screen_.Text("NotEnoughCoinsText").SetText(text);
    screen_.Window("NotEnoughCoinsDialog").Show();
}

void ShopScreen::ShowNotice(const std::string& text) {
    TextElement& notice = screen_.Text("ShopNotice");
    notice.SetText(text);
    // Each notice gets its full time: with one at 0 s and another at 3 s, the first timer would
    // clear the second notice at 4 s instead of 7 s.
    ports_.scheduler.Cancel(notice_);
    notice_ = ports_.scheduler.After(kNoticeSeconds, [&notice] { notice.SetText(""); });
}

}  // namespace tavorin
