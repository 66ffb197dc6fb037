/*
 * Builds the menu's four controllers, connects the buttons to them or to the ports, and refreshes
 * the display every frame. Start() must follow construction, since no button is connected and no
 * frame task runs before it. Frame() reads the session and the windows' visibility anew each time,
 * so changes made elsewhere show up without any notification.
 */
#include "menu/TemporaryMenu.h"

#include "accounts/PlayerSession.h"
#include "config/StaticStrings.h"
#include "online/ControlAvatars.h"
#include "online/EnterPrivateCodeDialogController.h"
#include "online/PlayFabManager.h"
#include "online/GameConfigurationController.h"
#include "online/SetMyData.h"
#include "platform/Screen.h"
#include "wallet/AddingMoney.h"
#include "wallet/PaymentCheck.h"

namespace tavorin {

// Each controller takes references to ones made before it, so the order is fixed: lobby, player's
// panel, table screen, code dialog. The table screen learns of the code dialog last, because the
// dialog needs the table screen in its own constructor.
TemporaryMenu::TemporaryMenu(Screen& screen, TemporaryMenuPorts ports) : screen_(screen), ports_(std::move(ports)) {
    // Sharing a code in the lobby copies the text to the clipboard and says so; the share title is
    // not used.
    LobbyPorts lobbyPorts{ports_.table, screen_, ports_.room, ports_.manager, ports_.scheduler, ports_.settings,
                          [this](const std::string&, const std::string& text) {
                              ports_.copyText(text);
                              ShowNotice(screen_.Text("ShareNotice"), kCopiedNotice);
                          }};
    lobby_ = std::make_unique<ControlAvatars>(std::move(lobbyPorts));
    myData_ = std::make_unique<SetMyData>(ports_.session, screen_, *lobby_, ports_.manager);
    tables_ = std::make_unique<GameConfigurationController>(ports_.session, ports_.table, screen_, ports_.manager, *myData_);
    codeDialog_ = std::make_unique<EnterPrivateCodeDialogController>(screen_, ports_.manager, *tables_);
    tables_->SetCodeDialog(codeDialog_.get());
}

TemporaryMenu::~TemporaryMenu() {
    // Both callbacks point into this menu or its screen, so they are cancelled before anything is
    // taken down.
    ports_.scheduler.Cancel(frame_);
    ports_.scheduler.Cancel(notice_);
    // The code dialog and the table screen point at each other and at the player's panel,
    // which points at the lobby: they go in the reverse order of their making.
    codeDialog_.reset();
    tables_.reset();
    myData_.reset();
    lobby_.reset();
}

void TemporaryMenu::Start() {
    lobby_->Start();
    myData_->Start();
    tables_->Start();
    codeDialog_->Start();
    screen_.Text("ShareNotice").SetText("");
    screen_.Text("menuNotice").SetText("");
    screen_.Window("AddCoinsWindow").Hide();

    // The click handlers each hold their own copy of this helper, because the local one ends with
    // Start().
    auto table = [this](MyGameType type) { tables_->SelectTable(static_cast<int>(type)); };
    screen_.Button("TwoPlayersButton").SetOnClick([table] { table(MyGameType::TwoPlayer); });
    screen_.Button("FourPlayersButton").SetOnClick([table] { table(MyGameType::FourPlayer); });
    screen_.Button("PrivateTableButton").SetOnClick([table] { table(MyGameType::Private); });
    // The private table is selected first, so the code dialog opens over a table choice of the
    // right type.
    screen_.Button("JoinByCodeButton").SetOnClick([this, table] {
        table(MyGameType::Private);
        codeDialog_->Show();
    });
    screen_.Button("failedDialogOkButton").SetOnClick([this] { screen_.Window("failedDialog").Hide(); });
    screen_.Button("PracticeButton").SetOnClick([this] { ports_.startPractice(); });
    // The cash-out, shop and friends ports may be left empty, and their buttons then do nothing.
    // The practice port is called unchecked and must be set.
    screen_.Button("CashoutButton").SetOnClick([this] {
        if (ports_.openCashout) ports_.openCashout();
    });
    screen_.Button("ShopButton").SetOnClick([this] {
        if (ports_.openShop) ports_.openShop();
    });
    screen_.Button("SignOutButton").SetOnClick([this] { ports_.manager.SignOut(); });
    screen_.Button("FriendsButton").SetOnClick([this] { if (ports_.openFriends) ports_.openFriends(); });
    screen_.Button("AddCoinsButton").SetOnClick([this] { screen_.Window("AddCoinsWindow").Show(); });
    screen_.Button("AddCoinsCloseButton").SetOnClick([this] { screen_.Window("AddCoinsWindow").Hide(); });
    for (const int amount : kBuyAmounts) {
        // The button name and the amount come from the same number: 50 gives "Buy50", which adds
        // 50.
        screen_.Button("Buy" + std::to_string(amount)).SetOnClick([this, amount] {
            ports_.addingMoney.AddCoin(amount);
        });
    }
    screen_.Button("RefreshCoinsButton").SetOnClick([this] {
        ports_.payments.RefreshCoins();
        ShowMenuNotice(kRefreshNotice);
    });
    frame_ = ports_.scheduler.OnFrame([this](double) { Frame(); });
    // Called once directly, so the name, coins and panel are right without waiting for the first
    // scheduled frame.
    Frame();
}

void TemporaryMenu::Frame() {
    ports_.payments.MenuFrame();
    screen_.Text("nameMy").SetText(ports_.session.nameMy.value_or("Guest"));
    // No value means the balance has not loaded, which is shown differently from a balance of 0.
    const auto coins = ports_.session.myPlayerData.GetCoins();
    screen_.Text("coinsText").SetText(coins ? std::to_string(*coins) + " coins" : "coins loading…");
    const bool busy = tables_->IsShown() || lobby_->IsShown();
    WindowElement& panel = screen_.Window("MenuPanel");
    // The panel should be visible exactly when nothing else is up, so equal values mean it is
    // wrong and must flip. It is left alone otherwise.
    if (panel.IsVisible() == busy) panel.SetVisible(!busy);
}

void TemporaryMenu::ShowMenuNotice(const std::string& notice) { ShowNotice(screen_.Text("menuNotice"), notice); }

void TemporaryMenu::ShowNotice(TextElement& text, const std::string& notice) {
    text.SetText(notice);
    // Without this, an earlier timer would cut a newer notice short: a second notice in the same
    // text at 2 seconds stays until 5, not 3.
    ports_.scheduler.Cancel(notice_);
    notice_ = ports_.scheduler.After(kNoticeSeconds, [&text] { text.SetText(""); });
}

}  // namespace tavorin
