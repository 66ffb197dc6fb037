#include "OnlineTestSupport.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::Services;
using testing::Tables;

// A practice table plays for nothing: whatever fee the table screen showed, however many
// coins the player has, the record and the wallet database end where they started.
TEST(OnlinePracticeTable, ThePracticeButtonOfTheTableScreenTakesNoFeeAndPaysNoPrize) {
    struct Case {
        const char* label;
        int coins;
    };
    for (const Case c : {Case{"fewer coins than the fee", 5}, Case{"enough coins", 1000}}) {
        Services s;
        OnlineClient& a = s.Player(c.coins);
        s.table.ChooseTable(a, MyGameType::TwoPlayer, MyGameMode::Classic, 20, false);
        a.Menu().Button("PraticeButton").Click();
        ASSERT_TRUE(s.table.RunUntil([&] { return a.InMatch(); }, 60)) << c.label;
        // The room keeps the table's fee: a room made after a failed search is found by it.
        EXPECT_EQ(a.room->CurrentRoom()->Property("m"), RoomProperty(std::string("ClassicTwoPlayer20"))) << c.label;
        EXPECT_EQ(a.Match()->firstPlacePrize, 0) << c.label;
        ASSERT_TRUE(s.table.PlayToEnd()) << c.label << ": " << s.table.Error();
        EXPECT_EQ(a.session.myPlayerData.GetCoins(), c.coins) << c.label;
        EXPECT_TRUE(s.table.WalletChanges(a).empty()) << c.label;
        EXPECT_EQ(a.session.myPlayerData.GetPlayedGamesCount(), 1) << c.label;
    }
}

TEST(OnlinePracticeTable, ATableStartedAfterAPracticeSearchChargesItsFeeAgain) {
    Services s;
    OnlineClient& a = s.Player(1000);
    s.table.ChooseTable(a, MyGameType::TwoPlayer, MyGameMode::Classic, 20, false);
    a.Menu().Button("PraticeButton").Click();
    s.table.RunFor(0.5);
    ASSERT_TRUE(a.room->InRoom());
    a.Menu().Button("cancelGameButton").Click();
    s.table.RunFor(3.5);
    ASSERT_FALSE(a.room->InRoom());
    Tables(a).HideThisScreen();
    s.table.ChooseTable(a, MyGameType::TwoPlayer, MyGameMode::Classic, 20);
    ASSERT_TRUE(s.table.RunUntil([&] { return a.InMatch(); }, 60));
    EXPECT_EQ(a.Match()->firstPlacePrize, 36);
    const std::vector<std::int64_t> changes = s.table.WalletChanges(a);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), -20);
}

TEST(OnlinePracticeTable, TheMenusPracticeGameTakesNoCoins) {
    Services s;
    OnlineClient& a = s.Player(5);
    a.Menu().Button("PracticeButton").Click();
    ASSERT_TRUE(s.table.RunUntil([&] { return a.InMatch(); }, 5));
    EXPECT_EQ(a.Match()->firstPlacePrize, 0);
    ASSERT_TRUE(s.table.PlayToEnd()) << s.table.Error();
    EXPECT_EQ(a.session.myPlayerData.GetCoins(), 5);
    EXPECT_TRUE(s.table.WalletChanges(a).empty());
}

}  // namespace
}  // namespace tavorin
