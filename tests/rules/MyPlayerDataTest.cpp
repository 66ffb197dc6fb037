/*
 * Pins down how a player record is built, changed and read as text pairs, and the text formats
 * kept in those pairs. InitialUserData gives the ordered starting entries; a MyPlayerData wraps a
 * map whose held keys ApplyLocalUpdate overwrites, and the getters turn its text into numbers or
 * strings. The later tests cover the static helpers for coin sums and pack lists, and the tick
 * counts. Tests share no state, as each builds its own records.
 */
#include "config/StaticStrings.h"
#include "rules/MyPlayerData.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavorin {
namespace {

using Entries = MyPlayerData::Entries;

TEST(MyPlayerData, InitialDataOfGuestAndFacebookAccountsInWritingOrder) {
    const std::int64_t now = 638400000000000000;
    const Entries guest = MyPlayerData::InitialUserData(false, now);
    const Entries expectedGuest = {
        {"TotalEarnings", "0"}, {"Chats", ""},         {"Emoji", ""},
        {"Coins", std::to_string(StaticStrings::initCoinsCountGuest)},
        {"AvatarIndex", "0"},   {"GamesPlayed", "0"}, {"TwoPlayerWins", "0"},
        {"FourPlayerWins", "0"}, {"TitleFirstLogin", "1"}, {"FortuneWheelLastFreeTime", "638400000000000000"},
    };
    EXPECT_EQ(guest, expectedGuest);

    // Patching two entries of a copy checks that nothing else differs for Facebook accounts, order
    // included. Index 3 is Coins and index 4 is AvatarIndex, so inserting an entry before them in
    // expectedGuest means moving these indices too.
    Entries expectedFacebook = expectedGuest;
    expectedFacebook[3].second = std::to_string(StaticStrings::initCoinsCountFacebook);
    expectedFacebook[4].second = "fb";
    EXPECT_EQ(MyPlayerData::InitialUserData(true, now), expectedFacebook);
}

TEST(MyPlayerData, LocalUpdateReplacesOnlyKeysTheMapHolds) {
    MyPlayerData record(MyPlayerData::UserData{{"Coins", "100"}, {"PlayerName", "Asha"}});
    record.ApplyLocalUpdate({{"Coins", "150"}, {"PlayerAvatarUrl", "http://pictures.test/a.png"}});
    EXPECT_EQ(record.Value("Coins"), "150");
    EXPECT_EQ(record.Value("PlayerName"), "Asha");
    EXPECT_FALSE(record.Has("PlayerAvatarUrl"));
    EXPECT_EQ(record.Data()->size(), 2u);

    // A default-constructed record holds no map at all, unlike the empty map in the next test. An
    // update must not create one, so GetCoins still gives its fallback.
    MyPlayerData placeholder;
    placeholder.ApplyLocalUpdate({{"Coins", "150"}});
    EXPECT_FALSE(placeholder.HasData());
    EXPECT_EQ(placeholder.GetCoins(), -1);
}

TEST(MyPlayerData, MissingKeysGiveTheirDefaultsOrFail) {
    const MyPlayerData empty(MyPlayerData::UserData{});
    // Coins and Emoji have fallbacks for a missing key, while the getters after them give nullopt.
    // A missing Coins key reads as -1 but a malformed one as nullopt, as the integer table below
    // expects.
    EXPECT_EQ(empty.GetCoins(), -1);
    EXPECT_EQ(empty.GetEmoji(), "error");
    EXPECT_EQ(empty.GetPlayerName(), std::nullopt);
    EXPECT_EQ(empty.GetTotalEarnings(), std::nullopt);
    EXPECT_EQ(empty.GetTwoPlayerWins(), std::nullopt);
    EXPECT_EQ(empty.GetFourPlayerWins(), std::nullopt);
    EXPECT_EQ(empty.GetPlayedGamesCount(), std::nullopt);
    EXPECT_EQ(empty.GetAvatarIndex(), std::nullopt);
    EXPECT_EQ(empty.GetChats(), std::nullopt);

    const MyPlayerData full(MyPlayerData::UserData{{"Coins", "42"},       {"Emoji", ";'1'"},
                                                   {"PlayerName", "Ravi"}, {"TotalEarnings", "900"},
                                                   {"TwoPlayerWins", "3"}, {"FourPlayerWins", "4"},
                                                   {"GamesPlayed", "12"},  {"AvatarIndex", "fb"},
                                                   {"Chats", ""}});
    EXPECT_EQ(full.GetCoins(), 42);
    EXPECT_EQ(full.GetEmoji(), ";'1'");
    EXPECT_EQ(full.GetPlayerName(), "Ravi");
    EXPECT_EQ(full.GetTotalEarnings(), 900);
    EXPECT_EQ(full.GetTwoPlayerWins(), 3);
    EXPECT_EQ(full.GetFourPlayerWins(), 4);
    EXPECT_EQ(full.GetPlayedGamesCount(), 12);
    EXPECT_EQ(full.GetAvatarIndex(), "fb");
    EXPECT_EQ(full.GetChats(), "");
}

TEST(MyPlayerData, IntegerValuesReadAsSignedDecimalsWithSurroundingSpace) {
    // Counters are 32-bit; coin amounts (Coins, TotalEarnings) are 64-bit.
    struct Case {
        const char* text;
        std::optional<int> value;
        std::optional<std::int64_t> amount;
    };
    // The smallest value is written -kMost - 1 in the table because 9223372036854775808 does not
    // fit a signed 64-bit literal to negate.
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    const Case cases[] = {
        {"0", 0, 0},
        {"  17 ", 17, 17},
        {"+5", 5, 5},
        {"-250", -250, -250},
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", -2147483647 - 1, -2147483648LL},
        {"2147483648", std::nullopt, 2147483648LL},
        {"-2147483649", std::nullopt, -2147483649LL},
        {"3000000000", std::nullopt, 3000000000LL},
        {"9223372036854775807", std::nullopt, kMost},
        {"-9223372036854775808", std::nullopt, -kMost - 1},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"-9223372036854775809", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
        {"1 2", std::nullopt, std::nullopt},
        {"1,000", std::nullopt, std::nullopt},
        {"3.5", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"+-1", std::nullopt, std::nullopt},
        {"--1", std::nullopt, std::nullopt},
    };
    // One text goes under all three keys, so each row checks both widths: 2147483648 is one past
    // the 32-bit maximum, giving nullopt for GamesPlayed but a valid amount for Coins and
    // TotalEarnings.
    for (const Case& c : cases) {
        const MyPlayerData record(
            MyPlayerData::UserData{{"Coins", c.text}, {"TotalEarnings", c.text}, {"GamesPlayed", c.text}});
        EXPECT_EQ(record.GetCoins(), c.amount) << "'" << c.text << "'";
        EXPECT_EQ(record.GetTotalEarnings(), c.amount) << "'" << c.text << "'";
        EXPECT_EQ(record.GetPlayedGamesCount(), c.value) << "'" << c.text << "'";
    }
}

// Signed overflow is undefined in C++, so a sum outside the range has to come back as nullopt, not
// as a wrapped number. Operands of opposite sign cannot overflow: kLeast + kMost is -1.
TEST(MyPlayerData, SumsOfAmountsThatDoNotFitAreNone) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t a, b;
        std::optional<std::int64_t> sum;
    };
    for (const Case& c : {Case{3000000000LL, 3000000000LL, 6000000000LL}, Case{kMost, 0, kMost},
                          Case{kMost - 1, 1, kMost}, Case{kMost, 1, std::nullopt}, Case{kLeast, -1, std::nullopt},
                          Case{kLeast, kMost, -1}, Case{10, -25, -15}}) {
        EXPECT_EQ(MyPlayerData::AddAmounts(c.a, c.b), c.sum) << c.a << " + " << c.b;
    }
}

TEST(MyPlayerData, BoughtPackListsAppendAndTestByQuotedIndex) {
    // Each pack is stored as ;'n' with the separator first, so appending works the same on an
    // empty list.
    std::string list = MyPlayerData::AppendPack("", 1);
    list = MyPlayerData::AppendPack(list, 10);
    EXPECT_EQ(list, ";'1';'10'");
    EXPECT_EQ(MyPlayerData::AppendPack(";'2'", 5), ";'2';'5'");

    struct Case {
        const char* list;
        int pack;
        bool owned;
    };
    // The quotes take part in the match: pack 1 is not found in ;'10' or ;'11';'2', where a bare
    // digit search would hit.
    const Case cases[] = {
        {";'1';'10'", 1, true}, {";'1';'10'", 10, true}, {";'1';'10'", 0, false},
        {";'10'", 1, false},    {";'10'", 0, false},     {";'0'", 0, true},
        {"", 0, false},         {";'11';'2'", 1, false}, {";'11';'2'", 2, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MyPlayerData::OwnsPack(c.list, c.pack), c.owned) << c.list << " pack " << c.pack;
    }
}

TEST(MyPlayerData, TicksCountHundredNanosecondsFromTheFirstDayOfYearOne) {
    struct Case {
        LocalDateTime time;
        std::int64_t ticks;
    };
    // The fields run from year down to second, then a count of 100 ns units. One day is 86400 s *
    // 10000000 = 864000000000 ticks, and the last row is one tick before year 10000.
    const Case cases[] = {
        {{1, 1, 1, 0, 0, 0, 0}, 0},
        {{1, 1, 2, 0, 0, 0, 0}, 864000000000},
        {{1, 1, 1, 0, 0, 1, 5}, 10000005},
        {{1970, 1, 1, 0, 0, 0, 0}, 621355968000000000},
        {{2000, 3, 1, 0, 0, 0, 0}, 630874656000000000},   // after a leap day of a 400-year leap year
        {{2024, 2, 29, 13, 45, 30, 1234567}, 638448111301234567},
        {{9999, 12, 31, 23, 59, 59, 9999999}, 3155378975999999999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TicksFromLocalTime(c.time), c.ticks) << c.time.year << "-" << c.time.month << "-" << c.time.day;
    }
    EXPECT_EQ(TicksText(638448111301234567), "638448111301234567");
}

}  // namespace
}  // namespace tavorin
