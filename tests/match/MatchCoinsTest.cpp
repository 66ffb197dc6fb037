/*
 * Charges entry fees and pays prizes through MatchCoins and checks both places a change shows up:
 * the session's player data, held as text, and the wallet, which records the delta, resulting
 * balance, reason and room. The tests cover amounts too large for 32 bits, changes that would
 * overflow 64 bits, and the room name attached to each change. Most build their state from
 * CoinsAtTable, which starts with nonzero counters so that an unwanted write is noticed.
 */
#include "accounts/PlayerSession.h"
#include "harness/RecordingPorts.h"
#include "match/MatchCoins.h"
#include "platform/Log.h"
#include "platform/local/LocalRoomClient.h"
#include "tests/support/TokenHub.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavorin {
namespace {

constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();

struct CoinsAtTable {
    explicit CoinsAtTable(const std::string& coins, const std::string& earnings = "0") {
        session.myPlayerData = MyPlayerData(MyPlayerData::UserData{
            {"Coins", coins}, {"GamesPlayed", "4"}, {"TotalEarnings", earnings}, {"TwoPlayerWins", "1"}});
    }
    // The fallback text keeps a missing key distinct from one that holds an empty value.
    std::string Value(std::string_view key) const { return session.myPlayerData.Value(key).value_or("(none)"); }

    PlayerSession session;
    RecordingCoinWallet wallet;
    MemoryLog log;
    // Members are initialised in declaration order, and this one is built from the three above, so
    // it must stay below them.
    MatchCoins coins{session, MatchCoinPorts{nullptr, &wallet}, log};
};

TEST(MatchCoins, BalancesBeyondThirtyTwoBitsArePaidAndChargedExactly) {
    CoinsAtTable table("3000000000", "2999999999");
    table.coins.ChargeEntryFee(50);
    EXPECT_EQ(table.Value("Coins"), "2999999950");
    EXPECT_EQ(table.Value("GamesPlayed"), "5");
    // The prize raises both totals: 2999999950 + 90 = 3000000040 coins and 2999999999 + 90 =
    // 3000000089 earnings. The fee before it left the earnings alone.
    table.coins.PayPrize(90, true, MyGameType::TwoPlayer);
    EXPECT_EQ(table.Value("Coins"), "3000000040");
    EXPECT_EQ(table.Value("TotalEarnings"), "3000000089");
    EXPECT_EQ(table.Value("TwoPlayerWins"), "2");
    ASSERT_EQ(table.wallet.changes.size(), 2u);
    EXPECT_EQ(table.wallet.changes[0].delta, -50);
    EXPECT_EQ(table.wallet.changes[0].balanceAfter, 2999999950);
    EXPECT_EQ(table.wallet.changes[1].delta, 90);
    EXPECT_EQ(table.wallet.changes[1].balanceAfter, 3000000040);
}

TEST(MatchCoins, AChangeThatWouldLeaveTheRangeOfCoinsIsRefusedAndWritesNothing) {
    struct Case {
        const char* label;
        std::string coins;
        std::string earnings;
        bool prize;  // else the entry fee
    };
    const std::string most = std::to_string(kMost);
    const std::string least = std::to_string(std::numeric_limits<std::int64_t>::min());
    // Each case crosses one limit: kMost - 10 + 18 is 8 too high, and the lowest value minus 10 is
    // too low. In the middle case the balance of 100 could take the prize but the earnings could
    // not, so the whole change must be refused before either value is written.
    for (const Case& c : {Case{"balance at the top, prize", std::to_string(kMost - 10), "0", true},
                          Case{"earnings at the top, prize", "100", most, true},
                          Case{"balance at the bottom, fee", least, "0", false}}) {
        CoinsAtTable table(c.coins, c.earnings);
        if (c.prize) {
            table.coins.PayPrize(18, true, MyGameType::TwoPlayer);
        } else {
            table.coins.ChargeEntryFee(10);
        }
        EXPECT_EQ(table.Value("Coins"), c.coins) << c.label;
        EXPECT_EQ(table.Value("TotalEarnings"), c.earnings) << c.label;
        EXPECT_EQ(table.Value("GamesPlayed"), "4") << c.label;
        EXPECT_TRUE(table.wallet.changes.empty()) << c.label;
        // A refusal is reported by exactly one log line.
        EXPECT_EQ(table.log.Lines().size(), 1u) << c.label;
    }
}

TEST(MatchCoins, TheFeeAndThePrizeNameTheMatchsRoomEvenAfterTheRoomIsLeft) {
    testing::TokenHub world;
    LocalRoomClient room(world.hub, world.clock);
    ASSERT_TRUE(room.Connect({"ana", "ana", "t-ana"}, "1.4"));
    world.clock.Advance(0.1);
    ASSERT_TRUE(room.CreateRoom(std::string("R-42"), RoomOptions{}));
    world.clock.Advance(0.1);
    ASSERT_TRUE(room.InRoom());
    CoinsAtTable table("500");
    // A second MatchCoins on the same session and wallet, this time with a room port; the table's
    // own one is not used here.
    MatchCoins coins{table.session, MatchCoinPorts{nullptr, &table.wallet, &room}, table.log};
    coins.ChargeEntryFee(50);
    // Leaving before the prize is paid means the name cannot come from a room the client is still
    // in.
    room.LeaveRoom();
    world.clock.Advance(0.1);
    ASSERT_FALSE(room.InRoom());
    coins.PayPrize(90, true, MyGameType::TwoPlayer);
    ASSERT_EQ(table.wallet.changes.size(), 2u);
    EXPECT_EQ(table.wallet.changes[0].reason, CoinWallet::Reason::EntryFee);
    EXPECT_EQ(table.wallet.changes[0].room, "R-42");
    EXPECT_EQ(table.wallet.changes[1].reason, CoinWallet::Reason::Prize);
    EXPECT_EQ(table.wallet.changes[1].room, "R-42");
    // Without a room port the changes name none.
    CoinsAtTable practice("500");
    practice.coins.ChargeEntryFee(10);
    ASSERT_EQ(practice.wallet.changes.size(), 1u);
    EXPECT_EQ(practice.wallet.changes[0].room, "");
}

}  // namespace
}  // namespace tavorin
