/*
 * Checks the screens around the web view: the buttons that start a payment, the two policy links
 * and the back button. They work together through preferences: a button or link stores the address
 * under "url12", a payment sets "status", a policy link sets "privecy", and the back button ends
 * at sign-in or at the main menu depending on that mark. Scene loads are only recorded, and the
 * manual clock lets a test stop just before and just after the payment button's delay.
 */
#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/SceneLoader.h"
#include "platform/WorkQueue.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SilentPlayerBackend.h"
#include "wallet/AddingMoney.h"
#include "wallet/BackToMenu.h"
#include "wallet/ClientWallet.h"
#include "wallet/DirectWalletService.h"
#include "wallet/TermsAndConditions.h"

#include <gtest/gtest.h>

#include <climits>

namespace tavorin {
namespace {

// The two hosts differ in their port, so a payment address built on the policy host, or the
// reverse, fails the comparison.
constexpr const char* kHost = "http://127.0.0.1:40123";
constexpr const char* kWebHost = "http://127.0.0.1:40124";

// The buy buttons, the policy links and the back button of one client, over a wallet
// component that holds the player's identity (no statement runs in these tests).
class WebViewFlow : public ::testing::Test {
protected:
    // These two values become `user_id` and `game_id` in the payment address.
    WebViewFlow() {
        wallet.Player_Mobile_number = "9876543210";
        wallet.Player_Playfab_id = "A1B2C3D4E5F60718";
    }

    // The order matters: later members are built from references to earlier ones, and destruction
    // runs the other way.
    ManualClock clock;
    SystemRandom ids;
    InlineWorkQueue queue;
    PlayerSession session;
    SilentPlayerBackend backend;
    MemoryLog log;
    MemoryPreferences preferences;
    RecordingSceneLoader scenes;
    wallet::WalletStore database{[]() -> std::unique_ptr<sql::SqlConnection> {
                                        throw sql::SqlError("these tests reach no database");
                                    },
                                    ids};
    PlayerDataService playerData{session, backend, log, [] { return std::int64_t{0}; }};
    DirectWalletService service{database, queue, clock};
    ClientWallet wallet{{service, clock, session, playerData, log, ids}};
    AddingMoney buttons{{wallet, preferences, clock, scenes, log}, kHost};
    TermsAndConditions links{preferences, scenes, kWebHost};
    BackToMenu back{preferences, scenes};
};

TEST_F(WebViewFlow, AddingMoneyChargesTaxWithTheFractionDropped) {
    struct Case {
        int coins;
        int amount;
    };
    // The amount is the coins plus 18 percent, cut to a whole number: 6 coins give 7.08 and so 7,
    // 99 give 116.82 and so 116, while 50 give exactly 59.
    const Case cases[] = {{1, 1}, {5, 5}, {6, 7}, {10, 11}, {50, 59}, {99, 116}, {100, 118}, {500, 590}, {1000, 1180}};
    for (const Case& c : cases) {
        buttons.AddCoin(c.coins);
        EXPECT_EQ(buttons.Amount, c.amount) << c.coins << " coins";
        // The "&" on both sides of the pair keeps 11 from matching inside 118.
        EXPECT_NE(buttons.ulrweb.find("&amount=" + std::to_string(c.amount) + "&"), std::string::npos) << buttons.ulrweb;
    }
}

TEST_F(WebViewFlow, AddingMoneyStoresThePaymentAddressAndAsksForAPaymentCheck) {
    buttons.AddCoin(100);
    const std::string expected = std::string(kHost) + "/lib/index.php?user_id=9876543210&amount=118&game_id=A1B2C3D4E5F60718";
    EXPECT_EQ(buttons.ulrweb, expected);
    EXPECT_EQ(preferences.GetString("url12"), expected);
    EXPECT_EQ(preferences.GetInt("status"), 1);
}

TEST_F(WebViewFlow, AddingMoneyPercentEncodesEveryQueryValue) {
    // Put in unencoded, this number would bring a second `amount` into the query. The player id
    // adds characters that must be encoded, a two-byte UTF-8 letter that is encoded byte by byte,
    // and the marks ~ . _ - that stay as they are.
    wallet.Player_Mobile_number = "+91 98765&amount=1";
    wallet.Player_Playfab_id = "id/with?#%\xc3\xa9~._-";
    buttons.AddCoin(10);
    EXPECT_EQ(buttons.ulrweb, std::string(kHost) +
                                  "/lib/index.php?user_id=%2B91%2098765%26amount%3D1&amount=11"
                                  "&game_id=id%2Fwith%3F%23%25%C3%A9~._-");
    // The address carries exactly the three keys, in order.
    EXPECT_EQ(std::count(buttons.ulrweb.begin(), buttons.ulrweb.end(), '&'), 2);
    // A separator left unencoded in a value would raise one of these counts.
    EXPECT_EQ(std::count(buttons.ulrweb.begin(), buttons.ulrweb.end(), '='), 3);
}

TEST_F(WebViewFlow, AddingMoneyOpensTheWebViewScreenOneSecondLater) {
    buttons.AddCoin(50);
    EXPECT_TRUE(scenes.Loaded().empty());
    // Just short of one second nothing may open; 0.02 later the total is 1.01. The last advance
    // shows that the screen opens once and not repeatedly.
    clock.Advance(0.99);
    EXPECT_TRUE(scenes.Loaded().empty());
    clock.Advance(0.02);
    EXPECT_EQ(scenes.Loaded(), (std::vector<std::string>{"Webvieew"}));
    clock.Advance(5.0);
    EXPECT_EQ(scenes.Loaded().size(), 1u);
}

TEST_F(WebViewFlow, AddingMoneyOpensNothingForAmountsNoButtonCarries) {
    for (const int coins : {0, -1, -100, AddingMoney::kMaxCoins + 1, INT_MAX}) buttons.AddCoin(coins);
    clock.Advance(2.0);
    EXPECT_TRUE(scenes.Loaded().empty());
    // Asks for the keys themselves, since a stored 0 or empty text would look the same as nothing
    // stored.
    EXPECT_FALSE(preferences.HasKey("url12"));
    EXPECT_FALSE(preferences.HasKey("status"));
    // The limit itself is still accepted: one billion coins cost 1,180,000,000, which fits a
    // 32-bit int.
    buttons.AddCoin(AddingMoney::kMaxCoins);
    EXPECT_EQ(buttons.Amount, 1'180'000'000);
}

TEST_F(WebViewFlow, PolicyLinksOpenTheirPageOnTheWebViewScreenFromSignIn) {
    links.OpenPrivacy();
    EXPECT_EQ(preferences.GetString("url12"), std::string(kWebHost) + "/images/Sample_Privacy_Policy.html");
    EXPECT_EQ(preferences.GetInt("privecy"), 1);
    links.OpenPolicy();
    EXPECT_EQ(preferences.GetString("url12"), std::string(kWebHost) + "/images/Sample_Terms_and_Conditions.html");
    // The links open the screen at once; the clock has not moved in this test.
    EXPECT_EQ(scenes.Loaded(), (std::vector<std::string>{"Webvieew", "Webvieew"}));
}

TEST_F(WebViewFlow, BackFromTermsOpenedAtSignInReturnsToSignInAndClearsTheMark) {
    links.OpenPolicy();
    back.ChangeToMenu();
    EXPECT_EQ(scenes.Loaded(), (std::vector<std::string>{"Webvieew", "LoginSplash"}));
    EXPECT_EQ(preferences.GetInt("privecy"), 0);
    // The mark is set back to 0, not removed.
    EXPECT_TRUE(preferences.HasKey("privecy"));
}

TEST_F(WebViewFlow, BackFromAPaymentGoesToTheMainMenuWithThePaymentCheckAskedFor) {
    // The terms were seen at sign-in before; that mark is gone by now.
    links.OpenPrivacy();
    back.ChangeToMenu();
    buttons.AddCoin(100);
    // The menu's own check runs in the second before the web view opens and clears the request.
    preferences.SetInt("status", 0);
    // Exactly one second is enough for the delayed load to run. The request cleared above has to
    // be back by the end, or the menu would not check this payment.
    clock.Advance(1.0);
    back.ChangeToMenu();
    EXPECT_EQ(scenes.Loaded(), (std::vector<std::string>{"Webvieew", "LoginSplash", "Webvieew", "MenuScene"}));
    EXPECT_EQ(preferences.GetInt("status"), 1);
}

}  // namespace
}  // namespace tavorin
