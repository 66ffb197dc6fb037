// The phrase and emoji shop on a headless screen: its rows, the purchases against a backend
// whose data writes the test answers one by one, the coins the wallet is told to spend, the
// tabs and the coin label. (The shop through the whole client, on its Qt layout and into a
// match's chat window: tests/qt/ShopScreenTest.cpp.)
#include "accounts/PlayerSession.h"
#include "config/StaticStrings.h"
#include "platform/Log.h"
#include "platform/Screen.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SilentPlayerBackend.h"
#include "platform/sql/SqliteConnection.h"
#include "platform/Random.h"
#include "protocol/WalletReasons.h"
#include "services/WalletGate.h"
#include "services/WalletStore.h"
#include "tests/menu/SignedInClient.h"
#include "social/AddChatBubbles.h"
#include "social/AddEmojiBubbles.h"
#include "social/ChangeStoreTabsColor.h"
#include "social/ShopCatalogue.h"
#include "social/ShopPurchases.h"
#include "social/ShopScreen.h"
#include "social/UpdateCoinsFrameValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {
namespace {

// Keeps every data write with its callbacks; the test answers them.
class HeldWritesBackend final : public GuestOnlyPlayerBackend {
public:
    // One UpdateUserData call, kept whole. Holding both callbacks lets a test look at the state
    // between the request and its answer, and then choose the outcome.
    struct Write {
        UserDataEntries entries;
        UserDataPermission permission;
        DoneCallback done;
        ErrorCallback failed;
    };
    // The empty overrides call neither callback, so a request made through them stays unanswered.
    // The shop tests need answers to data writes alone.
    void LoginWithCustomID(const std::string&, bool, LoginCallback, ErrorCallback) override {}
    void UpdateUserTitleDisplayName(const std::string&, DoneCallback, ErrorCallback) override {}
    void GetUserData(const std::string&, UserDataCallback, ErrorCallback) override {}
    void UpdateUserData(const UserDataEntries& entries, UserDataPermission permission, DoneCallback onSuccess,
                        ErrorCallback onError) override {
        // The entries are copied because the caller's reference need not outlive the call, while
        // the callbacks are moved in. Writes are kept in call order, which gives the index that
        // Confirm and Fail take.
        writes.push_back(Write{entries, permission, std::move(onSuccess), std::move(onError)});
    }
    void GetPhotonAuthenticationToken(const std::string&, TokenCallback, ErrorCallback) override {}

    // An answered write stays in the list, so later indices do not shift: the second purchase of a
    // test is write 1 even after write 0 was confirmed. An index with no write makes at() throw,
    // which fails the test.
    void Confirm(std::size_t i) { writes.at(i).done(); }
    void Fail(std::size_t i, const std::string& why) { writes.at(i).failed(why); }

    std::vector<Write> writes;
};

// What the wallet was told about one purchase, with a snapshot of the record at that moment so
// that a test can check the order of the two updates.
struct Spend {
    std::int64_t price;
    std::int64_t balanceAfter;
    std::string room;
    std::string balanceWhenTold;  // the record's "Coins" when the wallet was told
};

// Reads the session's record inside SpendOnPack, not afterwards, so balanceWhenTold shows whether
// the record had already changed. It keeps a reference, so the session must outlive it.
class RecordingShopWallet final : public ShopWallet {
public:
    explicit RecordingShopWallet(const PlayerSession& session) : session_(session) {}
    // The room arrives as a view and is copied into a string, because the recorded spend outlives
    // the call.
    void SpendOnPack(std::int64_t price, std::int64_t balanceAfter, std::string_view room) override {
        spends.push_back(Spend{price, balanceAfter, std::string(room),
                               session_.myPlayerData.Value(MyPlayerData::CoinsKey).value_or("")});
    }
    std::vector<Spend> spends;

private:
    const PlayerSession& session_;
};

class ShopTest : public ::testing::Test {
protected:
    // A record with a balance and the given lists; absent lists are left out of the record.
    void Open(std::int64_t coins, std::optional<std::string> chats = "", std::optional<std::string> emoji = "") {
        // The previous shop goes first, because the new one uses the same screen elements. The
        // record is replaced before the new shop starts, so its rows are drawn from the new lists.
        // Tests may call Open repeatedly, as the ownership cases do.
        shop.reset();
        MyPlayerData::UserData data{{"Coins", std::to_string(coins)}, {"GamesPlayed", "0"}};
        if (chats) data.emplace("Chats", *chats);
        if (emoji) data.emplace("Emoji", *emoji);
        session.myPlayerData = MyPlayerData(std::move(data));
        shop = std::make_unique<ShopScreen>(screen, ShopScreenPorts{purchases, session, clock, [this] { ++backAsked; }});
        shop->Start();
    }

    ListRow& PhraseRow(int i) { return screen.List("ShopPhraseRows").Row(static_cast<std::size_t>(i)); }
    ListRow& EmojiRow(int i) { return screen.List("ShopEmojiRows").Row(static_cast<std::size_t>(i)); }
    // The fallback text keeps a record without a balance distinguishable from a balance of "0".
    std::string Coins() const { return session.myPlayerData.Value("Coins").value_or("(none)"); }

    ManualClock clock{1.0 / 20.0};
    // Elements come into being when first named, so these tests need no layout. This also lets a
    // test set an element's colour before the shop exists.
    Screen screen{"ShopScene", clock, ElementSet::Lookup::CreateOnFirstUse};
    // The order of these members matters: the wallet and the purchases are handed the session, and
    // the shop is handed the purchases. Members are destroyed in reverse, so the shop goes before
    // what it refers to.
    PlayerSession session;
    HeldWritesBackend backend;
    RecordingShopWallet wallet{session};
    MemoryLog log;
    ShopPurchases purchases{ShopPorts{session, backend, nullptr, &wallet, log}};
    std::unique_ptr<ShopScreen> shop;
    int backAsked = 0;
};

TEST_F(ShopTest, PhraseRowsShowEachPacksNamePhrasesAndPriceWithItsThousandsSeparated) {
    Open(0);
    ASSERT_EQ(screen.List("ShopPhraseRows").RowCount(), 6u);
    // The expected labels are written out here, not computed with GroupThousands, so a grouping
    // error cannot hide on both sides of the comparison. The numeric price is compared with the
    // catalogue separately.
    const char* const prices[] = {"1 000", "5 000", "10 000", "50 000", "100 000", "250 000"};
    for (int i = 0; i < 6; ++i) {
        ListRow& row = PhraseRow(i);
        const auto at = static_cast<std::size_t>(i);
        EXPECT_EQ(row.Text("ChatName").Text(), StaticStrings::chatNames[at]);
        EXPECT_EQ(row.Text("PriceText").Text(), prices[i]);
        EXPECT_EQ(shop->Phrases().Row(i).price(), StaticStrings::chatPrices[at]);
        for (int j = 0; j < 6; ++j) {
            TextElement& bubble = row.Text("Bubble" + std::to_string(j));
            EXPECT_EQ(bubble.Text(), StaticStrings::chatMessagesExtended[at][static_cast<std::size_t>(j)]);
            EXPECT_TRUE(bubble.IsVisible());
        }
        EXPECT_EQ(row.Button("BuyButton").Label(), "Buy");
        EXPECT_TRUE(row.Button("BuyButton").IsInteractable());
    }
    // One phrase is pinned as a literal, since the loop above compares the rows with the same
    // table that the catalogue provides.
    EXPECT_EQ(PhraseRow(1).Text("Bubble3").Text(), ";D");
}

TEST_F(ShopTest, EmojiSetIShowsThePicturesOfPicturePackIPlusOneAndThePacksPrice) {
    Open(0);
    ASSERT_EQ(screen.List("ShopEmojiRows").RowCount(), 5u);
    for (int i = 0; i < 5; ++i) {
        ListRow& row = EmojiRow(i);
        EXPECT_EQ(row.Text("PriceText").Text(), GroupThousands(StaticStrings::emojisPrices[static_cast<std::size_t>(i)]));
        for (int k = 0; k < 12; ++k) {
            // Sets hold twelve pictures and start one pack late: set 0 shows 12 to 23, and set 4
            // ends at 5 * 12 + 11 = 71. Pictures 0 to 11 are in none of the shop's rows.
            EXPECT_EQ(row.Image("Emoji" + std::to_string(k)).Image().name, "emoji/" + std::to_string((i + 1) * 12 + k));
        }
    }
    EXPECT_EQ(EmojiRow(0).Image("Emoji0").Image().name, "emoji/12");  // the second picture pack
    // The visible name counts from 1 although the row and the pack number count from 0.
    EXPECT_EQ(EmojiRow(0).Text("ChatName").Text(), "Emoji set 1");
}

TEST_F(ShopTest, APackIsOwnedWhenTheListHoldsItsNumberInApostrophes) {
    struct Case {
        const char* chats;
        std::vector<int> owned;
    };
    // The apostrophes delimit a number, so '10' must not match pack 1 or pack 0 by its digits. A
    // leading semicolon is optional when reading: "'0'" alone still owns pack 0.
    const Case cases[] = {
        {"", {}},
        {";'1'", {1}},
        {";'1';'10'", {1}},  // '10' owns no pack 0 nor 1 twice
        {"'0'", {0}},
        {";'0';'3';'5'", {0, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chats);
        Open(100000, c.chats);
        for (int i = 0; i < 6; ++i) {
            const bool owned = std::find(c.owned.begin(), c.owned.end(), i) != c.owned.end();
            ButtonElement& buy = PhraseRow(i).Button("BuyButton");
            EXPECT_EQ(buy.Label(), owned ? "Owned" : "Buy") << "pack " << i;
            EXPECT_EQ(buy.IsInteractable(), !owned) << "pack " << i;
        }
    }
    // The shop has six phrase rows, so pack 10 can be checked only by asking the record's own test
    // directly.
    EXPECT_TRUE(MyPlayerData::OwnsPack(";'1';'10'", 10));
    EXPECT_FALSE(MyPlayerData::OwnsPack(";'1';'10'", 0));
    // Drawing the rows and working out ownership must not send anything to the backend.
    EXPECT_TRUE(backend.writes.empty());
}

TEST_F(ShopTest, ABalanceOfExactlyThePriceBuysThePackOnceTheBackendConfirmsItsRecord) {
    // The balance equals the price of pack 0, so the check for enough coins has to accept
    // equality.
    Open(1000);
    ButtonElement& buy = PhraseRow(0).Button("BuyButton");
    ASSERT_TRUE(buy.Click());
    EXPECT_EQ(buy.Label(), "Buying…");
    // The button is locked while the write is open, so the same pack cannot be clicked a second
    // time before the answer.
    EXPECT_FALSE(buy.IsInteractable());
    ASSERT_EQ(backend.writes.size(), 1u);
    EXPECT_EQ(backend.writes[0].entries, (UserDataEntries{{"Chats", ";'0'"}}));
    EXPECT_EQ(backend.writes[0].permission, UserDataPermission::Public);
    // Nothing is spent, and nothing shows as owned, before the record is confirmed.
    EXPECT_TRUE(wallet.spends.empty());
    EXPECT_EQ(Coins(), "1000");
    EXPECT_FALSE(purchases.Owns(ShopPack::Chat, 0));

    // The confirmation sets off the rest in order: the wallet is told, with 1000 - 1000 = 0 as the
    // balance after, and then the record gets its new balance and list. If the record changed
    // first, the snapshot would read "0".
    backend.Confirm(0);
    ASSERT_EQ(wallet.spends.size(), 1u);
    EXPECT_EQ(wallet.spends[0].price, 1000);
    EXPECT_EQ(wallet.spends[0].balanceAfter, 0);
    EXPECT_EQ(wallet.spends[0].room, "chat:0");
    EXPECT_EQ(wallet.spends[0].balanceWhenTold, "1000") << "the wallet is told before the record shows it";
    EXPECT_EQ(Coins(), "0");
    EXPECT_EQ(session.myPlayerData.GetChats(), ";'0'");
    EXPECT_EQ(buy.Label(), "Owned");
    EXPECT_FALSE(buy.IsInteractable());
    EXPECT_FALSE(screen.Window("NotEnoughCoinsDialog").IsVisible());
}

TEST_F(ShopTest, OneCoinShortShowsTheNotEnoughCoinsDialogAndWritesNothing) {
    // The price of phrase pack 1 is 5000, so 4999 is the largest balance that must still be
    // refused.
    Open(4999);
    ButtonElement& buy = PhraseRow(1).Button("BuyButton");
    // Click returns true here although the purchase is refused: the button was enabled and took
    // the click. The refusal shows in the dialog and in the absence of a write.
    ASSERT_TRUE(buy.Click());
    EXPECT_TRUE(screen.Window("NotEnoughCoinsDialog").IsVisible());
    EXPECT_EQ(screen.Text("NotEnoughCoinsText").Text(),
              "You do not have enough coins for this pack: it costs 5 000 coins, you have 4 999.");
    EXPECT_TRUE(backend.writes.empty());
    EXPECT_TRUE(wallet.spends.empty());
    EXPECT_EQ(Coins(), "4999");
    EXPECT_EQ(buy.Label(), "Buy");
    EXPECT_TRUE(buy.IsInteractable());
    // The dialog has to be closed before the emoji purchase, or its visibility there would prove
    // nothing.
    screen.Button("NotEnoughCoinsOkButton").Click();
    EXPECT_FALSE(screen.Window("NotEnoughCoinsDialog").IsVisible());

    // The emoji shop refuses the same way.
    ASSERT_TRUE(EmojiRow(1).Button("BuyButton").Click());
    EXPECT_TRUE(screen.Window("NotEnoughCoinsDialog").IsVisible());
    EXPECT_TRUE(backend.writes.empty());
}

TEST_F(ShopTest, AFailedRecordSpendsNothingAndLeavesThePackForSale) {
    Open(60000, ";'1'");
    ButtonElement& buy = PhraseRow(3).Button("BuyButton");
    ASSERT_TRUE(buy.Click());
    ASSERT_EQ(backend.writes.size(), 1u);
    // The write carries the complete new list, not just the added pack: ";'1'" with pack 3
    // appended becomes ";'1';'3'".
    EXPECT_EQ(backend.writes[0].entries, (UserDataEntries{{"Chats", ";'1';'3'"}}));
    // A failure must leave the balance, the list and the button as they were before the click,
    // since the wallet is told only on confirmation.
    backend.Fail(0, "backend unreachable");
    EXPECT_TRUE(wallet.spends.empty());
    EXPECT_EQ(Coins(), "60000");
    EXPECT_EQ(session.myPlayerData.GetChats(), ";'1'");
    EXPECT_EQ(buy.Label(), "Buy");
    EXPECT_TRUE(buy.IsInteractable());
    EXPECT_EQ(screen.Text("ShopNotice").Text(), ShopPurchases::kWriteFailedText);
    EXPECT_TRUE(log.Contains("Data updated error backend unreachable"));

    // Trying again appends to the list as it stands, once.
    ASSERT_TRUE(buy.Click());
    ASSERT_EQ(backend.writes.size(), 2u);
    // The second write equals the first. Had the failed attempt stayed in the local list, '3'
    // would appear twice here.
    EXPECT_EQ(backend.writes[1].entries, (UserDataEntries{{"Chats", ";'1';'3'"}}));
    backend.Confirm(1);
    ASSERT_EQ(wallet.spends.size(), 1u);
    EXPECT_EQ(wallet.spends[0].room, "chat:3");
    // Pack 3 costs 50000, so 60000 leaves 10000, charged once although two writes were made.
    EXPECT_EQ(Coins(), "10000");
    EXPECT_EQ(buy.Label(), "Owned");
    // The clock has not moved since the failure, so this step alone carries the notice past its
    // display time, with a small margin.
    clock.Advance(ShopScreen::kNoticeSeconds + 0.1);
    EXPECT_EQ(screen.Text("ShopNotice").Text(), "");
}

TEST_F(ShopTest, AMissingEmojiListReadsAsNothingBoughtAndIsNeverWrittenAsError) {
    // Both lists are left out of the record, which is a different case from a list that is present
    // but has no packs.
    Open(20000, std::nullopt, std::nullopt);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(EmojiRow(i).Button("BuyButton").Label(), "Buy");
    ASSERT_TRUE(EmojiRow(2).Button("BuyButton").Click());
    ASSERT_EQ(backend.writes.size(), 1u);
    // With no list to append to, the write starts a new one that holds just the bought pack.
    EXPECT_EQ(backend.writes[0].entries, (UserDataEntries{{"Emoji", ";'2'"}}));
    backend.Confirm(0);
    ASSERT_EQ(wallet.spends.size(), 1u);
    EXPECT_EQ(wallet.spends[0].room, "emoji:2");
    EXPECT_EQ(wallet.spends[0].price, 10000);
    // The record takes the confirmed list although it lacked the key.
    EXPECT_EQ(session.myPlayerData.GetEmoji(), ";'2'");
    EXPECT_EQ(Coins(), "10000");

    // The next purchase appends to it.
    ASSERT_TRUE(PhraseRow(0).Button("BuyButton").Click());
    // An open phrase purchase does not disable the emoji buttons. A click during that time would
    // be answered with a notice, so the test confirms write 1 before it clicks.
    ASSERT_TRUE(EmojiRow(0).Button("BuyButton").IsInteractable());
    backend.Confirm(1);
    ASSERT_TRUE(EmojiRow(0).Button("BuyButton").Click());
    ASSERT_EQ(backend.writes.size(), 3u);
    EXPECT_EQ(backend.writes[1].entries, (UserDataEntries{{"Chats", ";'0'"}}));
    // New packs go at the end in the order of purchase, so '2' stays ahead of '0'. The phrase
    // purchase in between went to its own key and left this list alone.
    EXPECT_EQ(backend.writes[2].entries, (UserDataEntries{{"Emoji", ";'2';'0'"}}));
}

TEST_F(ShopTest, APurchaseWaitsForTheOneBeforeItSoNeitherWriteDropsTheOthersEntry) {
    Open(100000, ";'4'");
    ASSERT_TRUE(PhraseRow(0).Button("BuyButton").Click());
    // The click is taken but starts no write, because the first purchase is unanswered. It is not
    // queued either: the test has to click again after the confirmation.
    ASSERT_TRUE(PhraseRow(2).Button("BuyButton").Click());
    EXPECT_EQ(backend.writes.size(), 1u);
    EXPECT_EQ(PhraseRow(2).Button("BuyButton").Label(), "Buy");
    EXPECT_EQ(screen.Text("ShopNotice").Text(), "Another purchase is still being recorded. Please wait a moment.");
    backend.Confirm(0);
    ASSERT_TRUE(PhraseRow(2).Button("BuyButton").Click());
    ASSERT_EQ(backend.writes.size(), 2u);
    // The second list is built after the first was confirmed, so it contains '0'. Built from the
    // starting list while both were open, it would have been ";'4';'2'" and would have overwritten
    // the first purchase.
    EXPECT_EQ(backend.writes[1].entries, (UserDataEntries{{"Chats", ";'4';'0';'2'"}}));
    backend.Confirm(1);
    ASSERT_EQ(wallet.spends.size(), 2u);
    // Two spends of 1000 and 10000 leave 89000, so the click that was turned away cost nothing.
    EXPECT_EQ(Coins(), std::to_string(100000 - 1000 - 10000));
}

TEST_F(ShopTest, ARecordWithoutABalanceSellsNothing) {
    // Open always stores a balance, so this test builds its record and its shop by hand.
    session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Chats", ""}});
    shop = std::make_unique<ShopScreen>(screen, ShopScreenPorts{purchases, session, clock, {}});
    shop->Start();
    ASSERT_TRUE(PhraseRow(0).Button("BuyButton").Click());
    EXPECT_TRUE(backend.writes.empty());
    EXPECT_EQ(screen.Text("ShopNotice").Text(), "Your coins are still loading. Please try again in a moment.");
    // An unknown balance must not be treated as zero: the player gets a notice to try again, not
    // the message that the coins are too few.
    EXPECT_FALSE(screen.Window("NotEnoughCoinsDialog").IsVisible());
}

TEST_F(ShopTest, AnAnswerAfterTheScreenHasGoneStillSpendsTheCoinsOfThePackItRecorded) {
    Open(5000);
    ASSERT_TRUE(PhraseRow(1).Button("BuyButton").Click());
    // The purchase is still open when the shop is destroyed and its rows are cleared. The
    // confirmation must therefore do its work through the purchases object, which the fixture
    // keeps alive, without needing the button that was clicked.
    shop.reset();
    screen.List("ShopPhraseRows").Clear();
    backend.Confirm(0);
    ASSERT_EQ(wallet.spends.size(), 1u);
    EXPECT_EQ(wallet.spends[0].room, "chat:1");
    // The pack cost 5000, the whole balance, so the record is brought up to date even with no
    // screen to show it.
    EXPECT_EQ(Coins(), "0");
    EXPECT_TRUE(purchases.Owns(ShopPack::Chat, 1));
}

TEST_F(ShopTest, TheStoreOpensOnThePhrasesTabAndATabButtonShowsItsPanelInTheSelectedColour) {
    const Color layoutColour{255, 210, 122, 255};
    // The colour is set before Open because the shop takes its selected colour from the first
    // tab's text when it starts. Set later, it would not become normalColor.
    screen.Text("ShopPhrasesTabText").SetColor(layoutColour);
    Open(0);
    EXPECT_TRUE(screen.Window("ShopPhrasesPanel").IsVisible());
    EXPECT_FALSE(screen.Window("ShopEmojiPanel").IsVisible());
    EXPECT_EQ(shop->Tabs().normalColor, layoutColour);
    EXPECT_EQ(screen.Text("ShopPhrasesTabText").TextColor(), layoutColour);
    EXPECT_EQ(screen.Text("ShopEmojiTabText").TextColor(), (Color{0, 51, 120, 255}));

    screen.Button("ShopEmojiTab").Click();
    EXPECT_FALSE(screen.Window("ShopPhrasesPanel").IsVisible());
    EXPECT_TRUE(screen.Window("ShopEmojiPanel").IsVisible());
    // The selected colour moves to the emoji tab, although that text had the other colour from the
    // start: it comes from the stored normalColor and not from the tab itself.
    EXPECT_EQ(screen.Text("ShopEmojiTabText").TextColor(), layoutColour);
    EXPECT_EQ(screen.Text("ShopPhrasesTabText").TextColor(), ChangeStoreTabsColor::kOtherColor);

    screen.Button("ShopPhrasesTab").Click();
    EXPECT_TRUE(screen.Window("ShopPhrasesPanel").IsVisible());
    EXPECT_EQ(screen.Text("ShopPhrasesTabText").TextColor(), layoutColour);

    screen.Button("ShopBackButton").Click();
    // The shop does not leave by itself; it calls the port it was given, once for one click.
    EXPECT_EQ(backAsked, 1);
}

TEST(ChangeStoreTabsColorTest, NormalColourComesFromTheStartTabAndAnIndexOffTheBarChangesNothing) {
    ManualClock clock{0.05};
    Screen screen{"s", clock, ElementSet::Lookup::CreateOnFirstUse};
    // The tab bar works on these pointers, so the elements must stay where they are while further
    // ones are created and for as long as the bar is used.
    std::vector<TextElement*> tabs{&screen.Text("a"), &screen.Text("b"), &screen.Text("c")};
    const Color third{10, 20, 30, 255};
    tabs[2]->SetColor(third);
    // The start index is 2, so the normal colour has to come from the third text, not simply from
    // the first. Start then repaints the other two.
    ChangeStoreTabsColor colours(tabs, 2);
    colours.Start();
    EXPECT_EQ(colours.normalColor, third);
    EXPECT_EQ(tabs[0]->TextColor(), ChangeStoreTabsColor::kOtherColor);
    EXPECT_EQ(tabs[1]->TextColor(), ChangeStoreTabsColor::kOtherColor);
    EXPECT_EQ(tabs[2]->TextColor(), third);
    colours.SetSelectedTab(0);
    EXPECT_EQ(tabs[0]->TextColor(), third);
    EXPECT_EQ(tabs[2]->TextColor(), ChangeStoreTabsColor::kOtherColor);
    // Valid indices are 0 to 2. Both 3 and -1 lie just outside and must keep tab 0 selected, with
    // its colour intact.
    colours.SetSelectedTab(3);
    colours.SetSelectedTab(-1);
    EXPECT_EQ(colours.SelectedTab(), 0);
    EXPECT_EQ(tabs[0]->TextColor(), third);
}

TEST(ShopCatalogueTest, CoinLabelsAndPricesGroupTheirThousands) {
    struct Case {
        std::int64_t value;
        const char* label;
        const char* grouped;
    };
    // The two formats differ for single digits other than 0: the coin label pads 5 to "05", while
    // a price stays "5". The sign comes before the padding, giving "-05". Groups are counted from
    // the right, so 1234567 splits into 1, 234 and 567. INT64_MIN is included because its
    // magnitude does not fit in an int64_t, so simply negating the value would overflow.
    const Case cases[] = {
        {0, "0", "0"},
        {5, "05", "5"},
        {7, "07", "7"},
        {10, "10", "10"},
        {999, "999", "999"},
        {1000, "1 000", "1 000"},
        {250000, "250 000", "250 000"},
        {1234567, "1 234 567", "1 234 567"},
        {-5, "-05", "-5"},
        {-1234567, "-1 234 567", "-1 234 567"},
        {INT64_MIN, "-9 223 372 036 854 775 808", "-9 223 372 036 854 775 808"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CoinLabelText(c.value), c.label) << c.value;
        EXPECT_EQ(GroupThousands(c.value), c.grouped) << c.value;
    }
    EXPECT_EQ(ShopPackRoom(ShopPack::Chat, 5), "chat:5");
    EXPECT_EQ(ShopPackRoom(ShopPack::Emoji, 0), "emoji:0");
    // Phrase packs are numbered 0 to 5, so 6 is the first number past the end. A number outside
    // the catalogue yields price 0, which means that a price alone does not show that a pack
    // exists.
    EXPECT_EQ(ShopPackPrice(ShopPack::Chat, 6), 0);
    EXPECT_EQ(ShopPackPrice(ShopPack::Emoji, -1), 0);
}

TEST(UpdateCoinsFrameValueTest, TheLabelFollowsTheBalanceEveryFifthOfASecondFromAFifthAfterItStarts) {
    ManualClock clock{0.05};
    Screen screen{"s", clock, ElementSet::Lookup::CreateOnFirstUse};
    PlayerSession session;
    TextElement& text = screen.Text("coins");
    text.SetText("before");
    UpdateCoinsFrameValue label(text, session, clock);
    label.Start();
    // The poll at 0.2 s finds no balance. It must leave the text alone and keep polling, or the
    // later changes would not be seen.
    clock.Advance(0.3);
    EXPECT_EQ(text.Text(), "before") << "a record without a balance shows nothing new";
    session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Coins", "7"}});
    // This reaches 0.4 s, the second poll, which is the first to find a balance.
    clock.Advance(0.1);
    EXPECT_EQ(text.Text(), "07");
    EXPECT_EQ(label.currentValue, 7);
    session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Coins", "1234567"}});
    // The time is now 0.55 s and the next poll is due at 0.6 s, so the label still shows the old
    // balance. The following step goes to 0.65 s and passes it.
    clock.Advance(0.15);
    EXPECT_EQ(text.Text(), "07") << "not before the next poll";
    clock.Advance(0.1);
    EXPECT_EQ(text.Text(), "1 234 567");
    session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Coins", "0"}});
    // From 0.65 s this passes the poll at 0.8 s, and the next step passes the one at 1.0 s. Both
    // zero and a negative balance replace the text like any other change.
    clock.Advance(0.2);
    EXPECT_EQ(text.Text(), "0");
    session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Coins", "-5"}});
    clock.Advance(0.2);
    EXPECT_EQ(text.Text(), "-05");
}

TEST(UpdateCoinsFrameValueTest, TheFirstPollIsAFifthOfASecondAfterTheStart) {
    ManualClock clock{0.05};
    Screen screen{"s", clock, ElementSet::Lookup::CreateOnFirstUse};
    PlayerSession session;
    session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Coins", "0"}});
    UpdateCoinsFrameValue label(screen.Text("coins"), session, clock);
    label.Start();
    // At 0.15 s no poll has run, so Start itself neither writes the label nor fills currentValue.
    clock.Advance(0.15);
    EXPECT_EQ(screen.Text("coins").Text(), "");
    EXPECT_FALSE(label.currentValue.has_value());
    clock.Advance(0.1);
    // Before the first poll currentValue is empty, not 0. If it started at 0, a first balance of 0
    // would look unchanged and the label would stay blank.
    EXPECT_EQ(screen.Text("coins").Text(), "0") << "a first balance of 0 is shown too";
}

// The services' check of a purchase (as the node runs it for the session's player): each
// change the shop makes, one per pack, is applied there; none needs a refund.
class GateShopWallet final : public ShopWallet {
public:
    GateShopWallet(wallet::WalletGate& gate, std::string player) : gate_(gate), player_(std::move(player)) {}
    // The balance after the purchase is ignored, because here the store keeps its own balance and
    // the test compares the two at the end.
    void SpendOnPack(std::int64_t price, std::int64_t, std::string_view room) override {
        // A purchase is a negative change, so the price is negated. Each call makes a new id,
        // which keeps two purchases apart as separate changes, and the room carries the pack, such
        // as "chat:5".
        const auto result = gate_.ApplyChanges(
            player_, {{MakeUuidV4(ids_), -price, std::string(wallet_reason::kShopPurchase), std::string(room)}});
        // Both outcomes are kept, so a refused purchase shows up with its reason and not merely as
        // a missing count.
        applied += result.applied.size();
        for (const auto& refused : result.refused) refusals.push_back(refused.why);
    }
    std::size_t applied = 0;
    std::vector<std::string> refusals;

private:
    wallet::WalletGate& gate_;
    std::string player_;
    SystemRandom ids_;
};

TEST(ShopOnTheServicesTest, EveryPackTheShopSellsIsAPurchaseTheServicesAccept) {
    // The folder is declared before the store, so it is destroyed after it and the database file
    // outlasts its user.
    testing::TempFolder folder;
    SystemRandom keys;
    // The store receives a function that opens a connection. The path is captured by value, so the
    // function does not depend on a temporary string.
    wallet::WalletStore store([path = (folder.path / "wallet.sqlite").string()] { return sql::OpenSqlite(path); }, keys);
    store.ApplySchema();
    // The player gets exactly the sum of the prices. A pack charged too much would leave a later
    // one unaffordable, and one charged too little would leave coins over.
    std::int64_t total = 0;
    for (int i = 0; i < ShopPackCount(ShopPack::Chat); ++i) total += ShopPackPrice(ShopPack::Chat, i);
    for (int i = 0; i < ShopPackCount(ShopPack::Emoji); ++i) total += ShopPackPrice(ShopPack::Emoji, i);
    store.RegisterNewUser({"ana", "ana", "", "9000000011"}, "", total);
    const DeploymentSettings settings;
    wallet::WalletGate gate(store, settings);
    GateShopWallet wallet(gate, "ana");

    ManualClock clock{0.05};
    Screen screen{"ShopScene", clock, ElementSet::Lookup::CreateOnFirstUse};
    PlayerSession session;
    // The session's record starts with the same total as the store's row, so the shop and the
    // services begin from equal balances.
    session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Coins", std::to_string(total)}});
    HeldWritesBackend backend;
    MemoryLog log;
    ShopPurchases purchases{ShopPorts{session, backend, nullptr, &wallet, log}};
    ShopScreen shop(screen, ShopScreenPorts{purchases, session, clock, {}});
    shop.Start();
    for (const char* list : {"ShopPhraseRows", "ShopEmojiRows"}) {
        for (std::size_t r = 0; r < screen.List(list).RowCount(); ++r) {
            ASSERT_TRUE(screen.List(list).Row(r).Button("BuyButton").Click());
            // The newest write is the one this click made. It has to be confirmed before the next
            // click, because the shop takes no second purchase while one is open.
            backend.Confirm(backend.writes.size() - 1);
            EXPECT_EQ(screen.List(list).Row(r).Button("BuyButton").Label(), "Owned") << list << " " << r;
        }
    }
    EXPECT_EQ(wallet.refusals, std::vector<std::string>{});
    // The loop follows the rows on the screen while this count comes from the catalogue, so a pack
    // without a row would be noticed here.
    EXPECT_EQ(wallet.applied, static_cast<std::size_t>(ShopPackCount(ShopPack::Chat) + ShopPackCount(ShopPack::Emoji)));
    // The store and the session's record reach 0 separately, one through the gate's changes and
    // the other through the shop's own subtraction, so this also shows that they agree.
    EXPECT_EQ(store.SumCoins("ana"), 0);
    EXPECT_EQ(session.myPlayerData.GetCoins(), 0);
}

}  // namespace
}  // namespace tavorin
