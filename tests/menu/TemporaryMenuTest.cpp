// The temporary menu on a headless menu screen opened through the screen registry, for a
// guest signed in over the in-process services. (The same menu on its Qt layout, through the
// whole client: tests/qt/ClientAppTest.cpp.)
#include "menu/TemporaryMenu.h"
#include "accounts/GuestAccount.h"
#include "online/ControlAvatars.h"
#include "online/GameConfigurationController.h"
#include "platform/ScreenRegistry.h"
#include "platform/sim/HeadlessScreenHost.h"
#include "tests/menu/SignedInClient.h"
#include "wallet/AddingMoney.h"
#include "wallet/ClientWallet.h"
#include "wallet/PaymentCheck.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

// Registers MenuScene with an empty layout and a component builder that makes and starts a
// TemporaryMenu, so every screens.Open("MenuScene") that builds the screen runs the same wiring.
// What the menu asks of the outside is caught in counters and a clipboard list, which the tests
// read back after a click.
class TemporaryMenuTest : public testing::SignedInClient {
protected:
    TemporaryMenuTest() {
        EXPECT_TRUE(screens.RegisterLayout("MenuScene", [](ScreenPage&) {}));
        EXPECT_TRUE(screens.RegisterComponents("MenuScene", [this](Screen& screen) {
            // The menu works on the client's own session, table choice and manager, so a test can
            // change those objects directly and watch the panel follow, or click and look at them.
            auto menu = std::make_unique<TemporaryMenu>(
                screen, TemporaryMenuPorts{session(), table(), manager(), *room, clock, client.settings(), payments, money,
                                           [this](const std::string& text) { clipboard.push_back(text); },
                                           [this] { ++practiceAsked; }, [this] { ++cashoutAsked; }, {},
                                           [this] { ++shopAsked; }});
            menu->Start();
            return menu;
        }));
    }

    void OpenMenu() {
        // Signing in comes first, so the menu starts with a player id and a balance in the
        // session. The tests rely on that when they dereference GetCoins().
        SignIn();
        ASSERT_TRUE(screens.Open("MenuScene"));
        ASSERT_NE(menu(), nullptr);
    }
    TemporaryMenu* menu() const { return screens.Shown<TemporaryMenu>(); }
    Screen& screen() const { return *screens.Current(); }
    // Past the next frame, wherever the clock stands between two.
    void Frame() { clock.Advance(2 * clock.FrameInterval()); }

    PaymentCheck payments{client.wallet(), preferences, clock};
    AddingMoney money{AddingMoney::Ports{client.wallet(), preferences, clock, scenes, log}, "http://127.0.0.1:9"};
    HeadlessScreenHost host{clock};
    // Declared after host, which it is built on, and after payments and money, which its menus are
    // handed, so it goes away before them.
    ScreenRegistry screens{host};
    std::vector<std::string> clipboard;
    int practiceAsked = 0;
    int cashoutAsked = 0;
    int shopAsked = 0;
};

TEST_F(TemporaryMenuTest, EachTableButtonChoosesItsTableAndThePanelStepsAsideWhileTheTableScreenIsUp) {
    OpenMenu();
    struct Case {
        const char* button;
        MyGameType type;
        // Whether the click also brings up the code entry dialog. This is what tells
        // JoinByCodeButton from PrivateTableButton, as both choose the Private type.
        bool codeDialog;
    };
    for (const Case& c : {Case{"TwoPlayersButton", MyGameType::TwoPlayer, false},
                          Case{"FourPlayersButton", MyGameType::FourPlayer, false},
                          Case{"PrivateTableButton", MyGameType::Private, false},
                          Case{"JoinByCodeButton", MyGameType::Private, true}}) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(screens.Open("MenuScene"));  // a fresh menu for each button
        EXPECT_TRUE(screen().Window("MenuPanel").IsVisible());
        // Practice is the expected type of none of the cases, so a button that left the choice
        // untouched would fail, even right after a case with the same type.
        table().type = MyGameType::Practice;
        ASSERT_TRUE(screen().Button(c.button).Click());
        EXPECT_EQ(table().type, c.type);
        EXPECT_TRUE(menu()->Tables().IsShown());
        EXPECT_EQ(screen().Window("EnterPrivateCodeDialog").IsVisible(), c.codeDialog);
        // The panel follows the table screen on the menu's frames and not within the click, so a
        // frame has to pass before its visibility is checked, here and after the table screen is
        // hidden.
        Frame();
        EXPECT_FALSE(screen().Window("MenuPanel").IsVisible());
        menu()->Tables().HideThisScreen();
        Frame();
        EXPECT_TRUE(screen().Window("MenuPanel").IsVisible()) << "back once the table screen is closed";
    }
}

TEST_F(TemporaryMenuTest, TheCoinWindowOpensAndClosesAndEachBuyButtonOpensThePaymentPageWithItsTaxedAmount) {
    OpenMenu();
    EXPECT_FALSE(screen().Window("AddCoinsWindow").IsVisible());
    screen().Button("AddCoinsButton").Click();
    EXPECT_TRUE(screen().Window("AddCoinsWindow").IsVisible());
    screen().Button("AddCoinsCloseButton").Click();
    EXPECT_FALSE(screen().Window("AddCoinsWindow").IsVisible());

    struct Case {
        int coins;
        // The coins with the tax on top, in whole units. The three pairs fit 18 percent with the
        // fraction dropped: 10 * 1.18 = 11.8 gives 11, 50 gives 59 and 100 gives 118.
        int paid;
    };
    // Guards the table below: an amount added to or taken from the menu fails here until the cases
    // are brought in line.
    ASSERT_EQ(TemporaryMenu::kBuyAmounts.size(), 3u);
    for (const Case& c : {Case{10, 11}, Case{50, 59}, Case{100, 118}}) {
        SCOPED_TRACE(c.coins);
        // Taken anew for each button, so that the check below finds exactly one further request
        // and cannot be met by the page of the button before.
        const std::size_t asked = scenes.Loaded().size();
        ASSERT_TRUE(screen().Button("Buy" + std::to_string(c.coins)).Click());
        EXPECT_EQ(money.Amount, c.paid);
        // The amount is set by the click itself, but the page is asked for only after the opening
        // delay; the extra 0.1 s carries the clock past its end.
        clock.Advance(AddingMoney::kOpenDelay + 0.1);
        ASSERT_EQ(scenes.Loaded().size(), asked + 1);
        EXPECT_EQ(scenes.Loaded().back(), "Webvieew");
    }
}

TEST_F(TemporaryMenuTest, ABalanceBeyondThirtyTwoBitsIsShownAsItIs) {
    OpenMenu();
    // A signed 32-bit integer ends at 2147483647; squeezed into one, this balance would typically
    // come out as -1294967296.
    session().myPlayerData.ApplyLocalUpdate({{"Coins", "3000000000"}});
    Frame();
    EXPECT_EQ(screen().Text("coinsText").Text(), "3000000000 coins");
}

TEST_F(TemporaryMenuTest, TheRefreshNoticeStaysItsTimeFromTheLastPressAndThePanelShowsNameAndCoins) {
    OpenMenu();
    const std::int64_t coins = *session().myPlayerData.GetCoins();
    EXPECT_EQ(screen().Text("coinsText").Text(), std::to_string(coins) + " coins");
    EXPECT_EQ(screen().Text("nameMy").Text(), *session().nameMy);
    // Without a name in the session the panel falls back to "Guest", on the next frame.
    session().nameMy.reset();
    Frame();
    EXPECT_EQ(screen().Text("nameMy").Text(), "Guest");

    EXPECT_EQ(screen().Text("menuNotice").Text(), "");
    screen().Button("RefreshCoinsButton").Click();
    EXPECT_EQ(screen().Text("menuNotice").Text(), TemporaryMenu::kRefreshNotice);
    // With N for kNoticeSeconds, the second press comes at N - 0.5. One second later the clock is
    // at N + 0.5, past the end of the first notice but only 1.0 into the second, so the text must
    // still be there. Another N puts it 1.0 past the second end.
    clock.Advance(TemporaryMenu::kNoticeSeconds - 0.5);
    screen().Button("RefreshCoinsButton").Click();  // the notice's time starts again
    clock.Advance(1.0);
    EXPECT_EQ(screen().Text("menuNotice").Text(), TemporaryMenu::kRefreshNotice);
    clock.Advance(TemporaryMenu::kNoticeSeconds);
    EXPECT_EQ(screen().Text("menuNotice").Text(), "");
}

TEST_F(TemporaryMenuTest, ThePracticeButtonAsksForPractice) {
    OpenMenu();
    screen().Button("PracticeButton").Click();
    EXPECT_EQ(practiceAsked, 1);
}

TEST_F(TemporaryMenuTest, TheCashoutButtonAsksForTheCashoutScreenAndNothingElse) {
    OpenMenu();
    screen().Button("CashoutButton").Click();
    EXPECT_EQ(cashoutAsked, 1);
    EXPECT_EQ(practiceAsked, 0);
    EXPECT_FALSE(menu()->Tables().IsShown());
}

TEST_F(TemporaryMenuTest, TheShopButtonAsksForTheShopScreenAndNothingElse) {
    OpenMenu();
    screen().Button("ShopButton").Click();
    EXPECT_EQ(shopAsked, 1);
    EXPECT_EQ(cashoutAsked, 0);
    EXPECT_EQ(practiceAsked, 0);
    EXPECT_FALSE(menu()->Tables().IsShown());
}

TEST_F(TemporaryMenuTest, TheSignOutButtonLeavesTheSignedInStateForTheSignInScreen) {
    OpenMenu();
    ASSERT_TRUE(manager().SignedIn());
    screen().Button("SignOutButton").Click();
    EXPECT_FALSE(manager().SignedIn());
    EXPECT_TRUE(manager().PlayFabId.empty());
    // The stored sign-in type has to go as well as the session, since preferences outlast it.
    EXPECT_FALSE(preferences.GetString(kLoggedTypeKey).has_value());
    // The last scene recorded is checked, because the history already holds the MenuScene of the
    // sign-in. The request may come some time after the click, hence the two seconds.
    ASSERT_TRUE(RunUntil([this] { return !scenes.Loaded().empty() && scenes.Loaded().back() == PlayFabManager::kSignInScene; }, 2));
}

TEST_F(TemporaryMenuTest, PaymentsAreCheckedOnTheMenusFramesOnlyWhileItIsShown) {
    OpenMenu();
    const std::string id = manager().PlayFabId;
    client.wallet().Player_Playfab_id = id;
    walletDatabase.RegisterNewUser(wallet::WalletIdentity{id, "", "", ""}, "", 0);
    walletDatabase.RecordPayment(id, 50);
    // A 1 under this key marks a payment waiting to be checked; once the payment is credited the
    // menu's check has put it back to 0.
    preferences.SetInt(PaymentCheck::kStatusKey, 1);
    ASSERT_TRUE(RunUntil([this] { return payments.LastCredited() == 50; }, 2));
    EXPECT_EQ(preferences.GetInt(PaymentCheck::kStatusKey), 0);

    screens.Close();
    walletDatabase.RecordPayment(id, 10);
    preferences.SetInt(PaymentCheck::kStatusKey, 1);
    // As long as the wait that was enough for the first payment. The second one stays uncredited,
    // so LastCredited() is still 50 and not 10, and the flag stays at 1.
    clock.Advance(2);
    EXPECT_EQ(payments.LastCredited(), 50) << "no menu, no check";
    EXPECT_EQ(preferences.GetInt(PaymentCheck::kStatusKey), 1);
}

}  // namespace
}  // namespace tavorin
