// The shop through the whole client on its real Qt layout (offscreen): over the in-process
// services on SQLite files, one manual clock, the wallet queue inline, and the wallet port
// noting every change the client sends (and passing it on to the database in this process).
// Every screen the client leaves reports the element names its layout lacked.
#include "accounts/PlayerSession.h"
#include "app/Client.h"
#include "app/ClientApp.h"
#include "app/InProcessServices.h"
#include "match/GameGUIController.h"
#include "online/PlayFabManager.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/ScreenRegistry.h"
#include "platform/WorkQueue.h"
#include "platform/qt/MatchScreenLayout.h"
#include "platform/qt/QtScreenLayouts.h"
#include "platform/qt/ShopScreenLayout.h"
#include "platform/sim/HeadlessWebView.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/RecordingDevice.h"
#include "platform/sql/SqliteConnection.h"
#include "protocol/WalletReasons.h"
#include "services/WalletStore.h"
#include "social/ShopCatalogue.h"
#include "tests/qt/QtTestApplication.h"
#include "tests/qt/RecordingScreenStack.h"
#include "wallet/DirectWalletService.h"
#include "wallet/PaymentCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

// The database in this process, with every change the client sends noted.
class NotingWalletService final : public WalletService {
public:
    NotingWalletService(wallet::WalletStore& database, WorkQueue& queue, Scheduler& clock) : direct_(database, queue, clock) {}
    // Only ApplyChanges takes notes. This and the other overrides hand their arguments and
    // callbacks straight on, so the client gets the real database's answers.
    void ReadBalance(const wallet::WalletIdentity& identity, std::function<void(const Balance&)> done,
                     Failed failed) override {
        direct_.ReadBalance(identity, std::move(done), std::move(failed));
    }
    void ApplyChanges(const std::vector<WalletChange>& changes, std::function<void(const ChangeResult&)> done,
                      Failed failed) override {
        // A change equal to one already noted is skipped, so a batch sent again counts once. Notes
        // are taken before the call goes on, so `sent` holds what the client asked for, whatever
        // the database makes of it.
        for (const WalletChange& change : changes) {
            if (std::find(sent.begin(), sent.end(), change) == sent.end()) sent.push_back(change);
        }
        direct_.ApplyChanges(changes, std::move(done), std::move(failed));
    }
    void Bind(const wallet::WalletIdentity& identity, std::int64_t coins, std::function<void(bool made)> done,
              Failed failed) override {
        direct_.Bind(identity, coins, std::move(done), std::move(failed));
    }
    void Cashout(const wallet::WalletIdentity& identity, std::int64_t coinsTaken, wallet::Paise rupees,
                 std::function<void()> done, std::function<void(const std::string& why)> refused,
                 Failed failed) override {
        direct_.Cashout(identity, coinsTaken, rupees, std::move(done), std::move(refused), std::move(failed));
    }
    void CreditPayments(const std::string& playFabId, int credited, std::function<void(std::int64_t)> done,
                        Failed failed) override {
        direct_.CreditPayments(playFabId, credited, std::move(done), std::move(failed));
    }

    // The shop's changes among them.
    std::vector<WalletChange> Purchases() const {
        // Keeps the order in which the changes were first sent, so a test can match the entries to
        // the order of buying.
        std::vector<WalletChange> out;
        for (const WalletChange& change : sent) {
            if (change.reason == wallet_reason::kShopPurchase) out.push_back(change);
        }
        return out;
    }

    std::vector<WalletChange> sent;

private:
    DirectWalletService direct_;
};

// Wires a complete client to databases in a fresh folder and drives it as a player would: click a
// button on the current screen, then advance the manual clock until the result shows. The members
// refer to one another, so their order of declaration is part of the set-up.
class ShopScreenTest : public ::testing::Test {
protected:
    // The initializers read folder.path, which works because `folder` is declared before the
    // members that use it. The wallet store gets a function that opens its file and owns a copy of
    // the path.
    ShopScreenTest()
        : services(clock, (folder.path / "players.sqlite").string()),
          walletDatabase([path = (folder.path / "wallet.sqlite").string()] { return sql::OpenSqlite(path); }, keys),
          walletService(walletDatabase, queue, clock),
          client(ClientPorts{clock, preferences, log, random, systemRandom}, DeploymentSettings{}),
          host(clock),
          screens(host) {
        // The wallet file is new and has no tables, so they must be made before a balance is read
        // or a payment recorded.
        walletDatabase.ApplySchema();
        const Outcome layouts = QtScreenLayouts::RegisterAll(screens);
        EXPECT_TRUE(layouts) << layouts.error;
        // The values are matched to the struct's fields by position, so their order must be kept.
        // The device and the wallet service are passed as addresses of fixture members, which
        // therefore have to outlive the app.
        ClientAppPorts ports{client,
                             *backend,
                             *room,
                             nullptr,
                             queue,
                             walletDatabase,
                             screens,
                             [](Screen& screen, int position) { return MatchScreenLayout::ClockFollower(screen, position); },
                             [](WebView::Notifications notifications) -> std::unique_ptr<WebView> {
                                 return std::make_unique<HeadlessWebView>(std::move(notifications));
                             },
                             [](const std::string&) {},
                             {(folder.path / "assets").string(), (folder.path / "pages").string()},
                             MyGameMode::Classic,
                             &device,
                             &walletService};
        app = std::make_unique<ClientApp>(std::move(ports));
    }
    // The app goes first, while everything it was given is alive. `device` is declared after
    // `app`, so plain member destruction would take it away too early.
    ~ShopScreenTest() override { app.reset(); }

    // Advances the clock in steps of 0.05 s until `done` holds or `maxSeconds` of clock time are
    // used up; a limit of 2 takes about 40 steps. The condition is tested before the first step,
    // so one that already holds costs no time, and again at the end to catch what the last step
    // brought.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds = 60) {
        const double end = clock.Now() + maxSeconds;
        while (!done() && clock.Now() < end) clock.Advance(0.05);
        return done();
    }
    bool On(std::string_view scene) const { return app->SceneName() == scene; }
    // Needs an open screen. Call it again after a change of scene instead of keeping the
    // reference, as the old page is deleted when the next opens.
    Screen& screen() const { return *app->CurrentScreen(); }
    // -1 stands for a balance not known yet, so a wait such as Coins() >= extra can't pass early.
    std::int64_t Coins() { return client.playerSession().myPlayerData.GetCoins().value_or(-1); }

    // A guest with `extra` coins paid in on top of the starting balance, on the menu.
    void SignInWithCoins(std::int64_t extra) {
        app->Load(ClientApp::kStartScene);
        ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kStartScene); }));
        screen().Button("GuestLoginButton").Click();
        ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kMenuScene); }));
        clock.Advance(1);
        id = client.playFabManager().PlayFabId;
        // Goes straight into the database, past walletService, so the payment is not among the
        // noted changes. It needs the id the login gave, and so must follow it.
        walletDatabase.RecordPayment(id, extra);
        preferences.SetInt(PaymentCheck::kStatusKey, 1);  // as back from the payment page
        ASSERT_TRUE(RunUntil([this, extra] { return app->Payments().LastCredited() == extra; }, 5));
        // The credit and the client's own copy of the balance are waited for separately. The
        // comparison is >= because the starting balance comes on top of `extra`.
        screen().Button("RefreshCoinsButton").Click();
        ASSERT_TRUE(RunUntil([this, extra] { return Coins() >= extra; }, 5));
    }

    void OpenShop() {
        screen().Button("ShopButton").Click();
        ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kShopScene); }, 2));
    }

    // The names the rows of the lists shown looked up and their layout's row template lacks.
    std::vector<std::string> RowsMissing(std::initializer_list<const char*> lists) {
        // Call this while the screen with the lists is open. Entries read "list: element", and a
        // name can appear once for each row that looked it up.
        std::vector<std::string> out;
        for (const char* name : lists) {
            ListElement& list = screen().List(name);
            for (std::size_t r = 0; r < list.RowCount(); ++r) {
                for (const std::string& missing : list.Row(r).MissingElements()) out.push_back(std::string(name) + ": " + missing);
            }
        }
        return out;
    }

    ButtonElement& Buy(const char* list, int row) {
        // List and row are looked up afresh on each call, so a wait for the label "Owned" works
        // even if the purchase fills the list again.
        return screen().List(list).Row(static_cast<std::size_t>(row)).Button("BuyButton");
    }

    testing::ApplicationFirst application;
    testing::TempFolder folder{"tavorin-shop-"};
    ManualClock clock{1.0 / 20.0};
    MemoryPreferences preferences;
    MemoryLog log;
    // The fixed seed makes the draws from this source repeat in every run.
    SeededRandom random{7};
    SystemRandom systemRandom;
    SystemRandom keys;
    InProcessServices services;
    // Made by `services`, so it is declared after it and destroyed before it; the same holds for
    // `room`.
    std::unique_ptr<PlayerBackend> backend = services.NewBackend();
    std::unique_ptr<RoomClient> room = services.NewRoomClient();
    wallet::WalletStore walletDatabase;
    InlineWorkQueue queue;
    NotingWalletService walletService;
    Client client;
    testing::RecordingStack host;
    ScreenRegistry screens;
    std::unique_ptr<ClientApp> app;
    RecordingDevice device;
    std::string id;
};

TEST_F(ShopScreenTest, TheMenusShopButtonOpensTheStoreWithItsTabsRowsAndCoinLabelAndBackReturnsToTheMenu) {
    SignInWithCoins(1000);
    // Read from the client rather than written as a number, because it is the starting balance
    // plus 1000. The test relies on it being too little for the second emoji pack.
    const std::int64_t coins = Coins();
    OpenShop();
    EXPECT_EQ(screen().List("ShopPhraseRows").RowCount(), 6u);
    EXPECT_EQ(screen().List("ShopEmojiRows").RowCount(), 5u);
    EXPECT_EQ(screen().List("ShopPhraseRows").Row(5).Text("PriceText").Text(), "250 000");
    EXPECT_EQ(screen().List("ShopPhraseRows").Row(0).Text("ChatName").Text(), "Motivate");
    EXPECT_EQ(screen().List("ShopEmojiRows").Row(0).Image("Emoji0").Image().name, "emoji/12");
    EXPECT_TRUE(screen().Window("ShopPhrasesPanel").IsVisible());
    EXPECT_FALSE(screen().Window("ShopEmojiPanel").IsVisible());
    const Color selected{ShopScreenLayout::kSelectedRed, ShopScreenLayout::kSelectedGreen,
                         ShopScreenLayout::kSelectedBlue, 255};
    EXPECT_EQ(screen().Text("ShopPhrasesTabText").TextColor(), selected);
    EXPECT_EQ(screen().Text("ShopEmojiTabText").TextColor(), (Color{0, 51, 120, 255}));

    // A quarter second of clock time passes before the label is read, so it may lag behind the
    // balance by that much.
    clock.Advance(0.25);
    EXPECT_EQ(screen().Text("ShopCoinsText").Text(), CoinLabelText(coins));

    screen().Button("ShopEmojiTab").Click();
    EXPECT_TRUE(screen().Window("ShopEmojiPanel").IsVisible());
    EXPECT_FALSE(screen().Window("ShopPhrasesPanel").IsVisible());
    EXPECT_EQ(screen().Text("ShopEmojiTabText").TextColor(), selected);

    // Emoji set 1 costs 5 000: more than the guest has.
    ASSERT_TRUE(Buy("ShopEmojiRows", 1).Click());
    EXPECT_TRUE(screen().Window("NotEnoughCoinsDialog").IsVisible());
    screen().Button("NotEnoughCoinsOkButton").Click();
    EXPECT_FALSE(screen().Window("NotEnoughCoinsDialog").IsVisible());
    // Looks at what was sent, not just at the balance: a purchase the player can't afford must not
    // reach the wallet port at all.
    EXPECT_TRUE(walletService.Purchases().empty());

    EXPECT_EQ(RowsMissing({"ShopPhraseRows", "ShopEmojiRows"}), std::vector<std::string>{});
    screen().Button("ShopBackButton").Click();
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kMenuScene); }, 2));
    // The host notes a screen's missing names when that screen is replaced or closed, so the menu,
    // still open, has to be noted by hand.
    host.NoteMissing();
    EXPECT_EQ(host.missing, std::vector<std::string>{});
    EXPECT_EQ(Coins(), coins);
}

TEST_F(ShopScreenTest, BoughtPacksAreChargedAsShopPurchasesAndOfferedInTheMatchsChatWindow) {
    SignInWithCoins(2000);
    const std::int64_t coins = Coins();
    // Client and database must start from the same total, or the two later checks against coins -
    // 2000 could not both hold.
    ASSERT_EQ(walletDatabase.SumCoins(id), coins);
    OpenShop();
    ASSERT_TRUE(Buy("ShopPhraseRows", 0).Click());
    // Waiting for "Owned" before the next purchase settles the order of the noted changes: phrases
    // first, emoji second.
    ASSERT_TRUE(RunUntil([this] { return Buy("ShopPhraseRows", 0).Label() == "Owned"; }, 2));
    screen().Button("ShopEmojiTab").Click();
    ASSERT_TRUE(Buy("ShopEmojiRows", 0).Click());
    ASSERT_TRUE(RunUntil([this] { return Buy("ShopEmojiRows", 0).Label() == "Owned"; }, 2));
    EXPECT_FALSE(Buy("ShopEmojiRows", 0).IsInteractable());

    const auto purchases = walletService.Purchases();
    ASSERT_EQ(purchases.size(), 2u);
    // A purchase is a negative change, and its `room` field names the pack: "chat:0" for the first
    // phrase row, "emoji:0" for the first emoji row. Two packs at 1000 each make the 2000 taken
    // off below.
    EXPECT_EQ(purchases[0].amount, -1000);
    EXPECT_EQ(purchases[0].room, "chat:0");
    EXPECT_EQ(purchases[1].amount, -1000);
    EXPECT_EQ(purchases[1].room, "emoji:0");
    EXPECT_EQ(purchases[0].playFabId, id);
    ASSERT_TRUE(RunUntil([this, coins] { return walletDatabase.SumCoins(id) == coins - 2000; }, 2));
    EXPECT_EQ(Coins(), coins - 2000);
    clock.Advance(0.25);
    EXPECT_EQ(screen().Text("ShopCoinsText").Text(), CoinLabelText(coins - 2000));

    // The backend holds both lists.
    std::optional<UserDataRecords> stored;
    // The failure callback does nothing, so a failed read leaves `stored` empty and shows as the
    // next wait running out.
    backend->GetUserData(id, [&](const UserDataRecords& data) { stored = data; }, [](const std::string&) {});
    ASSERT_TRUE(RunUntil([&] { return stored.has_value(); }, 2));
    EXPECT_EQ(stored->at("Chats").Value, ";'0'");
    EXPECT_EQ(stored->at("Emoji").Value, ";'0'");

    // The next match's chat window offers the pack's phrases after the basic ones, and emoji
    // set 1 beside the free set.
    screen().Button("ShopBackButton").Click();
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kMenuScene); }, 2));
    screen().Button("PracticeButton").Click();
    // Waits for the match object as well as the scene name, so the chat lists are read once there
    // is a match.
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kGameScene) && app->Match() != nullptr; }, 2));
    ListElement& phrases = screen().List("ChatPhrases");
    // The basic phrases fill rows 0 to 17 and the pack's six take rows 18 to 23, so the two texts
    // checked are the pack's first and last.
    ASSERT_EQ(phrases.RowCount(), 18u + 6u);
    EXPECT_EQ(phrases.Row(18).Text("Text").Text(), "Never give up");
    EXPECT_EQ(phrases.Row(23).Text("Text").Text(), "You're great!");
    ListElement& emoji = screen().List("ChatEmoji");
    // The free pictures fill rows 0 to 11 and the bought ones start at row 12, with the same
    // "emoji/12" that the shop shows first on the pack's row.
    ASSERT_EQ(emoji.RowCount(), 24u);
    EXPECT_EQ(emoji.Row(12).Image("Image").Image().name, "emoji/12");
    screen().Button("ChatButton").Click();
    phrases.Row(18).Button("Button").Click();
    // No clock step lies between the click and this check, so the bubble must be filled at once.
    EXPECT_EQ(screen().Text("ChatBubble0Text").Text(), "Never give up");
    // Done before leaving: `phrases`, `emoji` and their rows belong to the game screen, whose page
    // goes when the menu opens.
    EXPECT_EQ(RowsMissing({"ChatPhrases", "ChatEmoji"}), std::vector<std::string>{});
    screen().Button("LeaveButton").Click();
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kMenuScene); }, 5));

    // Back in the shop the packs read "Owned" from the record.
    OpenShop();
    // The shop was opened anew, so these labels can't be left over from the first visit. Row 1 was
    // not bought and must still offer "Buy".
    EXPECT_EQ(Buy("ShopPhraseRows", 0).Label(), "Owned");
    EXPECT_EQ(Buy("ShopEmojiRows", 0).Label(), "Owned");
    EXPECT_EQ(Buy("ShopPhraseRows", 1).Label(), "Buy");
    EXPECT_EQ(RowsMissing({"ShopPhraseRows", "ShopEmojiRows"}), std::vector<std::string>{});
    // Adds the shop, which is still open, to the screens noted as they were left, so `missing`
    // covers the whole walk.
    host.NoteMissing();
    EXPECT_EQ(host.missing, std::vector<std::string>{});
}

}  // namespace
}  // namespace tavorin
