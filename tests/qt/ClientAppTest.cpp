// The client program's screens on their real Qt layouts (offscreen), over the in-process
// services on SQLite files in a temporary folder, one manual clock, the wallet queue inline
// and the headless web view.
#include "accounts/PlayerSession.h"
#include "app/Client.h"
#include "app/ClientApp.h"
#include "app/InProcessServices.h"
#include "match/GameGUIController.h"
#include "menu/TemporaryMenu.h"
#include "online/PlayFabManager.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/ScreenRegistry.h"
#include "platform/WorkQueue.h"
#include "platform/qt/MatchScreenLayout.h"
#include "platform/qt/QtScreenLayouts.h"
#include "platform/qt/QtScreenStack.h"
#include "platform/sim/HeadlessWebView.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/RecordingDevice.h"
#include "platform/sql/SqliteConnection.h"
#include "services/WalletStore.h"
#include "social/FacebookFriendsMenu.h"
#include "social/PlayFabFriendScript.h"
#include "tests/qt/QtTestApplication.h"
#include "tests/qt/RecordingScreenStack.h"
#include "wallet/BackToMenu.h"
#include "wallet/ClientWallet.h"
#include "wallet/PaymentCheck.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

namespace fs = std::filesystem;

// The tests build the expected page addresses from these same constants, so changing a host needs
// no change in the checks.
constexpr const char* kPaymentHost = "http://127.0.0.1:9";
constexpr const char* kWebHost = "http://127.0.0.1:8";

DeploymentSettings TestSettings() {
    DeploymentSettings settings;
    settings.paymentHost = kPaymentHost;
    settings.webServiceHost = kWebHost;
    return settings;
}

class ClientAppTest : public ::testing::Test {
protected:
    // The members are built in the order they are declared below, whatever the order of this list.
    // The path is captured by value, so the function that opens the wallet database does not
    // depend on the folder object.
    ClientAppTest()
        : services(clock, (folder.path / "players.sqlite").string()),
          walletDatabase([path = (folder.path / "wallet.sqlite").string()] { return sql::OpenSqlite(path); }, keys),
          client(ClientPorts{clock, preferences, log, random, systemRandom}, TestSettings()),
          host(clock),
          screens(host) {
        // The tables have to exist before the app makes its first wallet call.
        walletDatabase.ApplySchema();
        // The layouts are registered before the app exists, since it opens its screens by these
        // names. The check is an EXPECT because GoogleTest's ASSERT macros return and cannot be
        // used in a constructor.
        const Outcome layouts = QtScreenLayouts::RegisterAll(screens);
        EXPECT_TRUE(layouts) << layouts.error;
        ClientAppPorts ports{client,
                             *backend,
                             *room,
                             nullptr,
                             queue,
                             walletDatabase,
                             screens,
                             [](Screen& screen, int position) { return MatchScreenLayout::ClockFollower(screen, position); },
                             [this](WebView::Notifications notifications) -> std::unique_ptr<WebView> {
                                 // The app gets ownership of the view; the test keeps a plain
                                 // pointer to see which pages were opened. The pointer is good
                                 // only as long as the app keeps that view.
                                 auto view = std::make_unique<HeadlessWebView>(std::move(notifications));
                                 webView = view.get();
                                 return view;
                             },
                             [this](const std::string& text) { clipboard.push_back(text); },
                             {(folder.path / "assets").string(), (folder.path / "pages").string()},
                             MyGameMode::Classic,
                             &device};
        app = std::make_unique<ClientApp>(std::move(ports));
    }

    // The app was given the recording device and a function that writes to the clipboard list, and
    // both are declared after it, so they would be destroyed first. Dropping the app here, while
    // the members are still whole, avoids that.
    ~ClientAppTest() override {
        app.reset();
    }

    // Every screen the client leaves reports the names its layout lacked.
    void NoteMissing() { host.NoteMissing(); }

    // Moves simulated time on in steps of 0.05 s, one frame of the fixture's clock, until the
    // condition holds or the limit is reached. The default of 60 s is at most about 1200 steps and
    // involves no real waiting. The condition is tested before the first step, so one that already
    // holds costs no time.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds = 60) {
        const double end = clock.Now() + maxSeconds;
        while (!done() && clock.Now() < end) clock.Advance(0.05);
        // Asks once more, so a condition met by the very last step still counts.
        return done();
    }

    bool On(std::string_view scene) const { return app->SceneName() == scene; }
    // Looks the screen up on each call, so a test never holds on to one that has been replaced.
    // There must be a current screen: the pointer is not checked.
    Screen& screen() const { return *app->CurrentScreen(); }

    // Goes the way a guest does, from the start screen to the menu. It returns nothing because the
    // ASSERT macros leave a function with a plain return.
    void SignIn() {
        app->Load(ClientApp::kStartScene);
        ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kStartScene); }));
        screen().Button("GuestLoginButton").Click();
        ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kMenuScene); }));
    }

    // Declared first, since Qt's application object must exist before the first widget and outlive
    // the last.
    testing::ApplicationFirst application;
    testing::TempFolder folder{"tavorin-client-"};
    // Twenty frames a second, so a test that advances by 0.2 gives the screens four frames.
    ManualClock clock{1.0 / 20.0};
    MemoryPreferences preferences;
    MemoryLog log;
    // A fixed seed, so the draws made from it are the same on each run.
    SeededRandom random{7};
    SystemRandom systemRandom;
    SystemRandom keys;
    InProcessServices services;
    // The backend and the room client are made by services, so they must stay below it. The app is
    // given references to both.
    std::unique_ptr<PlayerBackend> backend = services.NewBackend();
    std::unique_ptr<RoomClient> room = services.NewRoomClient();
    // Keeps its own SQLite file next to the players' one. The tests also use it directly, to play
    // the payment page or to read what a cashout left behind.
    wallet::WalletStore walletDatabase;
    Client client;
    InlineWorkQueue queue;
    testing::RecordingStack host;
    ScreenRegistry screens;
    // Held by pointer so that it can be built after the layouts are registered and destroyed
    // before the other members.
    std::unique_ptr<ClientApp> app;
    // Null until the app asks for its first web view, which is why the tests wait for it together
    // with the scene.
    HeadlessWebView* webView = nullptr;
    std::vector<std::string> clipboard;
    RecordingDevice device;
    // References into host, so they show what has been recorded at the moment they are read.
    const std::vector<std::string>& opened = host.opened;
    const std::vector<std::string>& missing = host.missing;
};

TEST_F(ClientAppTest, TheClientsScreensAreTheRegisteredLayoutsAndAnUnknownNameChangesNothing) {
    // The names come back sorted, not in the order of registration.
    EXPECT_EQ(screens.Names(),
              (std::vector<std::string>{"CashoutScene", "GameScene", "MenuScene", "ShopScene", "StartScene", "Webvieew"}));
    app->Load(ClientApp::kStartScene);
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kStartScene); }));
    Screen* start = app->CurrentScreen();
    // Compares addresses: the app, the registry and the Qt stack must be talking about one and the
    // same screen.
    ASSERT_EQ(start, &host.stack.Current()->Elements());
    EXPECT_EQ(host.stack.Current()->Page()->parentWidget(), host.stack.Widget());
    EXPECT_EQ(screen().Button("GuestLoginButton").Label(), "Play as guest");

    // An unknown name must leave the open screen as it is, the same object and not a reopened one,
    // and say so in the log.
    app->Load("NoSuchScene");
    clock.Advance(0.1);
    EXPECT_TRUE(On(ClientApp::kStartScene));
    EXPECT_EQ(app->CurrentScreen(), start);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back(), "Screen not opened: no screen named NoSuchScene");

    // The way back to sign-in is the start screen, made afresh.
    app->Load(ClientApp::kSignInScene);
    clock.Advance(0.1);
    EXPECT_TRUE(On(ClientApp::kStartScene));
    // The sign-in name opens the start layout, so the list holds "StartScene" twice, and the
    // failed attempt is not in it.
    EXPECT_EQ(opened, (std::vector<std::string>{"StartScene", "StartScene"}));
    // The screen still open has not been left yet, so its missing names have to be asked for
    // before the list is compared.
    NoteMissing();
    EXPECT_EQ(missing, std::vector<std::string>{});
}

TEST_F(ClientAppTest, TheAppGoingClosesItsScreenAndLeavesNoComponentsBehind) {
    SignIn();
    ASSERT_NE(app->Menu(), nullptr);
    // Destroys the app while the registry and the stack live on, so what it leaves behind in them
    // can be seen.
    app.reset();
    EXPECT_EQ(screens.Current(), nullptr);
    EXPECT_EQ(host.stack.Current(), nullptr);
    ASSERT_TRUE(screens.Open(ClientApp::kMenuScene));  // the layout alone
    // Opened without an app, the menu layout has no menu component attached, and so nothing fills
    // in the coins text either.
    EXPECT_EQ(screens.Shown<TemporaryMenu>(), nullptr);
    EXPECT_EQ(screens.Current()->Text("coinsText").Text(), "");
}

TEST_F(ClientAppTest, GuestSignsInFromTheStartScreenReachesTheMenuAndGetsAWalletRow) {
    app->Load(ClientApp::kStartScene);
    EXPECT_EQ(app->SceneName(), "");  // never inside the call that asked
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kStartScene); }));
    screen().Button("GuestLoginButton").Click();
    // The button goes dead within the click itself, so a second tap cannot start another login
    // while the first is under way.
    EXPECT_FALSE(screen().Button("GuestLoginButton").IsInteractable());
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kMenuScene); }));
    // The menu is up before the wallet work has finished; a second of frames lets the row be
    // written and compared.
    clock.Advance(1);

    const std::string id = client.playFabManager().PlayFabId;
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(screen().Text("nameMy").Text(), client.playerSession().nameMy.value_or("?"));
    const auto coins = client.playerSession().myPlayerData.GetCoins();
    // The balance is optional, so its presence is asserted before it is read below.
    ASSERT_TRUE(coins.has_value());
    EXPECT_EQ(screen().Text("coinsText").Text(), std::to_string(*coins) + " coins");
    // The guest's wallet row holds the record's balance, and the reconciliation found it.
    EXPECT_EQ(walletDatabase.SumCoins(id), *coins);
    EXPECT_EQ(client.wallet().Player_Playfab_id, id);
    EXPECT_TRUE(client.wallet().CrossCheckedDB);
    NoteMissing();
    EXPECT_EQ(missing, std::vector<std::string>{});
}

TEST_F(ClientAppTest, AFourPlayerTableWithOneHumanGetsThreeBotsOpensTheMatchAndLeavingReturnsToTheMenu) {
    SignIn();
    screen().Button("FourPlayersButton").Click();
    EXPECT_TRUE(screen().Window("GameConfiguration").IsVisible());
    // The menu panel does not leave within the click, so a few frames pass before it is checked.
    clock.Advance(0.2);
    EXPECT_FALSE(screen().Window("MenuPanel").IsVisible());  // steps aside for the table screen
    screen().Button("startGameButton").Click();
    ASSERT_TRUE(RunUntil([this] { return screen().Window("matchPlayersCanvas").IsVisible(); }, 5));
    // The scene's name and its match component are waited for together, because the lines below
    // use the component.
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kGameScene) && app->Match() != nullptr; }, 60));

    const GameGUIController& gui = *app->Match();
    ASSERT_EQ(gui.state().playerObjects.size(), 4u);
    int bots = 0;
    // A bot is recognised by "_BOT" in its id. Four seats less the one human leave three.
    for (const auto& seat : gui.state().playerObjects) bots += seat->id.find("_BOT") != std::string::npos ? 1 : 0;
    EXPECT_EQ(bots, 3);
    // The seats report ready some time after the match opens, not along with it.
    clock.Advance(2);
    EXPECT_TRUE(gui.AllPlayersReady);

    screen().Button("LeaveButton").Click();
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kMenuScene); }, 10));
    NoteMissing();
    // The whole route in order: the match was opened once, and leaving it opened a new menu and
    // did not uncover the old one.
    EXPECT_EQ(opened, (std::vector<std::string>{"StartScene", "MenuScene", "GameScene", "MenuScene"}));
    EXPECT_EQ(missing, std::vector<std::string>{});
}

TEST_F(ClientAppTest, JoinByCodeRefusesAnUnknownCodeWithItsFailureWindow) {
    SignIn();
    screen().Button("JoinByCodeButton").Click();
    ASSERT_TRUE(screen().Window("EnterPrivateCodeDialog").IsVisible());
    // Eight characters, the length of a real table code, so the refusal comes from the code being
    // unknown and not from its length.
    screen().Entry("privateCodeInput").UserType("12345678");
    screen().Button("privateCodeJoinButton").Click();
    clock.Advance(1);
    EXPECT_TRUE(screen().Window("failedDialog").IsVisible());
    EXPECT_FALSE(screen().Window("matchPlayersCanvas").IsVisible());
    // A refused join must not leave the client waiting for players; that would stand in the way of
    // the next table.
    EXPECT_FALSE(client.playFabManager().Gathering());
    screen().Button("failedDialogOkButton").Click();
    EXPECT_FALSE(screen().Window("failedDialog").IsVisible());
    EXPECT_TRUE(On(ClientApp::kMenuScene));
    NoteMissing();
    EXPECT_EQ(missing, std::vector<std::string>{});
}

// The friends list opens from the menu's button and from the lobby's invite buttons, with a
// row for each friend the in-process services keep for the player.
TEST_F(ClientAppTest, TheFriendsButtonAndTheLobbysInviteButtonsShowTheFriendsList) {
    // Another player of the same services, with a name of his own.
    std::unique_ptr<PlayerBackend> other = services.NewBackend();
    // Filled in by the login's callback, which runs only as the clock moves, so the test waits for
    // it to stop being empty.
    std::string otherId;
    other->LoginWithCustomID("other-device", true, [&](const LoginResult& r) { otherId = r.PlayFabId; }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return !otherId.empty(); }, 5));
    // Saved as public data so that a different player can read the name the row is to show.
    other->UpdateUserData({{"PlayerName", "Kiran"}, {"AvatarIndex", "2"}}, UserDataPermission::Public, nullptr, nullptr);

    SignIn();
    bool added = false;
    // Makes the friendship straight through the backend, since this test is about showing the list
    // and not about adding to it.
    backend->AddFriend(otherId, [&] { added = true; }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return added; }, 5));
    ASSERT_NE(app->Friends(), nullptr);
    EXPECT_FALSE(screen().Window("FriendsPanel").IsVisible());
    // The size is tested first, so rows[0] is never touched while the list is empty. Requiring
    // exactly one row also means that opening the list a second time must not double it.
    const auto shownFriend = [this, &otherId] {
        const auto& rows = app->Friends()->friendsObjects();
        return rows.size() == 1 && rows[0].playfabID == otherId && rows[0].Row().Text("FriendName").Text() == "Kiran";
    };
    screen().Button("FriendsButton").Click();
    ASSERT_TRUE(RunUntil(shownFriend, 5));
    EXPECT_TRUE(screen().Window("FriendsPanel").IsVisible());
    // Closes the panel, so that finding it visible further down proves the invite button opened
    // it.
    app->Friends()->hideFriends();

    screen().Button("PrivateTableButton").Click();
    screen().Button("startGameButton").Click();
    // The invite buttons belong to a table that exists, so the test waits for the room's code
    // before looking at them.
    ASSERT_TRUE(RunUntil([this] { return client.tableChoice().privateRoomID.has_value(); }, 10));
    ASSERT_TRUE(screen().Button("InviteToJoinButtons0").IsVisible());
    screen().Button("InviteToJoinButtons0").Click();
    ASSERT_TRUE(RunUntil([&] { return screen().Window("FriendsPanel").IsVisible() && shownFriend(); }, 5));
    NoteMissing();
    EXPECT_EQ(missing, std::vector<std::string>{});
}

TEST_F(ClientAppTest, ThePrivateTableCodeIsSharedToTheClipboardWithANotice) {
    SignIn();
    screen().Button("PrivateTableButton").Click();
    screen().Button("startGameButton").Click();
    ASSERT_TRUE(RunUntil([this] { return client.tableChoice().privateRoomID.has_value(); }, 10));
    EXPECT_TRUE(screen().Window("RoomIDObject").IsVisible());
    const std::string code = screen().Text("RoomIDText").Text();
    // The code on screen must be the one the client holds for the room, since friends will type
    // what they read.
    ASSERT_EQ(code, *client.tableChoice().privateRoomID);
    ASSERT_EQ(code.size(), 8u);
    screen().Button("ShareCodeButton").Click();
    ASSERT_EQ(clipboard.size(), 1u);
    // Only the presence of the code is checked; the words around it may change freely.
    EXPECT_NE(clipboard[0].find(code), std::string::npos);
    EXPECT_EQ(screen().Text("ShareNotice").Text(), TemporaryMenu::kCopiedNotice);
    // Goes two frames past the notice's time, so it does not matter on which side of the exact
    // moment the last frame falls.
    clock.Advance(TemporaryMenu::kNoticeSeconds + 0.1);
    EXPECT_EQ(screen().Text("ShareNotice").Text(), "");
}

TEST_F(ClientAppTest, AddCoinsOpensThePaymentPageAndBackAtTheMenuThePaymentIsCredited) {
    SignIn();
    clock.Advance(1);
    const std::string id = client.playFabManager().PlayFabId;
    // Remembered so that the credit can be checked as a difference, whatever a new guest starts
    // with.
    const std::int64_t before = *client.playerSession().myPlayerData.GetCoins();
    client.wallet().Player_Mobile_number = "98 76&x=1";  // reaches the address encoded

    screen().Button("AddCoinsButton").Click();
    ASSERT_TRUE(screen().Window("AddCoinsWindow").IsVisible());
    // Two different numbers are in play: the button for 50 coins opens a page with amount 59,
    // while the payment recorded below credits 50.
    screen().Button("Buy50").Click();
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kWebViewScene) && webView != nullptr; }, 5));
    ASSERT_EQ(webView->Opened().size(), 1u);
    // In the number the space becomes %20, the ampersand %26 and the equals sign %3D. Left as they
    // are, the last two would add a parameter of their own to the address.
    EXPECT_EQ(webView->Opened()[0],
              std::string(kPaymentHost) + "/lib/index.php?user_id=98%2076%26x%3D1&amount=59&game_id=" + id);

    walletDatabase.RecordPayment(id, 50);  // what the payment page does
    screen().Button("WebBackButton").Click();
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kMenuScene); }, 5));
    // Coming back to the menu is what starts the check for a payment, with no button pressed. The
    // text after the assertion is put together only if it fails, and gives the log and the stored
    // status.
    ASSERT_TRUE(RunUntil([this] { return app->Payments().LastCredited() == 50; }, 5)) << [this] {
        std::string all;
        for (const auto& line : log.Lines()) all += line + "\n";
        return all + " status " + std::to_string(preferences.GetInt(PaymentCheck::kStatusKey));
    }();
    // The stored status is back at 0, so the next visit to the menu does not look for this payment
    // again.
    EXPECT_EQ(preferences.GetInt(PaymentCheck::kStatusKey), 0);

    // The credit lands in the wallet first; the coins on the menu are compared after the refresh
    // button has fetched them.
    screen().Button("RefreshCoinsButton").Click();
    clock.Advance(1);
    EXPECT_EQ(client.playerSession().myPlayerData.GetCoins(), before + 50);
    EXPECT_EQ(screen().Text("coinsText").Text(), std::to_string(before + 50) + " coins");
    NoteMissing();
    EXPECT_EQ(missing, std::vector<std::string>{});
}

TEST_F(ClientAppTest, APolicyPageFromTheStartScreenGoesBackToTheStartScreen) {
    app->Load(ClientApp::kStartScene);
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kStartScene); }));
    screen().Button("TermsButton").Click();
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kWebViewScene) && webView != nullptr; }, 5));
    ASSERT_EQ(webView->Opened().size(), 1u);
    // Looks only for the page's path, so the test does not depend on the host in front of it.
    EXPECT_NE(webView->Opened()[0].find("/images/Sample_Terms_and_Conditions.html"), std::string::npos);
    screen().Button("WebBackButton").Click();
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kStartScene); }, 5));
    // The mark that the page was opened from the sign-in side must be cleared once it has been
    // used, or a later page opened from the menu would lead back to the start screen.
    EXPECT_EQ(preferences.GetInt(BackToMenu::kFromSignInKey), 0);
    NoteMissing();
    EXPECT_EQ(missing, std::vector<std::string>{});
}

TEST_F(ClientAppTest, ThePracticeButtonOpensTheOfflineMatchAndLeavingReturnsToTheMenu) {
    SignIn();
    screen().Button("PracticeButton").Click();
    // Allows only 2 s where the online table had 60, as there are no players to gather for an
    // offline match.
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kGameScene) && app->Match() != nullptr; }, 2));
    EXPECT_TRUE(client.tableChoice().offlineMode);
    EXPECT_EQ(app->Match()->state().playerObjects.size(), 4u);
    screen().Button("LeaveButton").Click();
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kMenuScene); }, 5));
    NoteMissing();
    EXPECT_EQ(missing, std::vector<std::string>{});
}

TEST_F(ClientAppTest, TheCashoutButtonOpensThePanelWhoseLinkOpensTheDownloadPageAndBackReturnsToTheMenu) {
    SignIn();
    clock.Advance(1);
    // Set before the cashout screen is opened, because the panel shows the wallet's number.
    client.wallet().Player_Mobile_number = "9876543210";
    const std::int64_t coins = *client.playerSession().myPlayerData.GetCoins();
    screen().Button("CashoutButton").Click();
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kCashoutScene); }, 2));
    EXPECT_TRUE(screen().Window("CashoutPanel").IsVisible());
    EXPECT_FALSE(screen().Window("ThankYou_Dialog").IsVisible());
    EXPECT_EQ(screen().Text("Mobile_Number").Text(), "9876543210");
    EXPECT_EQ(screen().Text("CC_Text").Text(), std::to_string(coins));

    // The panel follows what is typed, frame by frame.
    screen().Entry("Cashout_inptfield").UserType("21");
    clock.Advance(0.2);
    // A coin pays 0.85 rupees: 21 × 0.85 = 17.85.
    EXPECT_EQ(screen().Text("Rs_FromCoins_txt").Text(), "= Rs. 17.85");

    screen().Button("AppLinkButton").Click();
    // The link goes to the device and not to the app's own web view, so the cashout scene stays
    // open.
    EXPECT_EQ(device.opened, std::vector<std::string>{std::string(kWebHost) + "/downloads/app.php"});
    EXPECT_TRUE(On(ClientApp::kCashoutScene));

    screen().Button("CashoutBackButton").Click();
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kMenuScene); }, 2));
    NoteMissing();
    EXPECT_EQ(opened, (std::vector<std::string>{"StartScene", "MenuScene", "CashoutScene", "MenuScene"}));
    EXPECT_EQ(missing, std::vector<std::string>{});
}

TEST_F(ClientAppTest, ACashoutFromThePanelRecordsItAndTheThankYouDialogsOkReturnsToTheMenu) {
    SignIn();
    clock.Advance(1);
    const std::string id = client.playFabManager().PlayFabId;
    client.wallet().Player_Mobile_number = "9876543210";
    // A guest's first coins may not cover the request, so a payment of 40 is credited first, in
    // the way the payment test does it.
    walletDatabase.RecordPayment(id, 40);
    preferences.SetInt(PaymentCheck::kStatusKey, 1);  // as back from the payment page
    ASSERT_TRUE(RunUntil([this] { return app->Payments().LastCredited() == 40; }, 5));
    screen().Button("RefreshCoinsButton").Click();
    clock.Advance(1);
    const std::int64_t coins = *client.playerSession().myPlayerData.GetCoins();
    // The request takes 30 coins and 10 more for registration, 40 in all, so 50 leaves some over.
    ASSERT_GE(coins, 50);

    screen().Button("CashoutButton").Click();
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kCashoutScene); }, 2));
    screen().Entry("Cashout_inptfield").UserType("30");
    // The panel reads the entry on its frames, so the button becomes usable only after some have
    // passed.
    clock.Advance(0.2);
    ASSERT_TRUE(screen().Button("Cashout_Btn").IsInteractable());
    screen().Button("Cashout_Btn").Click();
    ASSERT_TRUE(RunUntil([this] { return screen().Window("ThankYou_Dialog").IsVisible(); }, 2));
    EXPECT_FALSE(screen().Window("CashoutPanel").IsVisible());
    // The registration coins go with the first request.
    EXPECT_EQ(client.playerSession().myPlayerData.GetCoins(), coins - 30 - 10);
    const auto pending = walletDatabase.PendingCashouts();
    ASSERT_EQ(pending.size(), 1u);
    // The amount is stored in hundredths of a rupee: 30 × 0.85 = 25.50, kept as 2550. The 10
    // registration coins are not paid out.
    EXPECT_EQ(pending[0].amount, 2550);

    // The dialog's button alone leads back to the menu; the request has already been recorded by
    // then.
    screen().Button("ThankYouOkButton").Click();
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kMenuScene); }, 2));
    NoteMissing();
    EXPECT_EQ(missing, std::vector<std::string>{});
}

}  // namespace
}  // namespace tavorin
