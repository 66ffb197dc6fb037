/*
 * Checks how PlayerObject::Create fills a seat, along with a few constant tables and enum values.
 * An id containing "_BOT" gets statistics drawn from the random source passed in and causes no
 * request; the human id tested goes to the PlayerDataSource and leaves the seat without data.
 * RecordingSource stands in for that source and notes who was asked for, so both paths can be told
 * apart.
 */
#include "config/GameTypes.h"
#include "config/StaticStrings.h"
#include "ludo/PlayerObject.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

class RecordingSource : public PlayerDataSource {
public:
    void RequestPlayerData(const std::shared_ptr<PlayerObject>& seat) override { requested.push_back(seat->id); }
    std::vector<std::string> requested;
};

TEST(PlayerObject, BotIdsAreThoseContainingTheMarkerAnywhere) {
    struct Case {
        const char* id;
        bool bot;
    };
    // The match is case-sensitive and needs the underscore: "A_BOTB" counts despite text on both
    // sides, while "_bot1" and "BOT" do not.
    const Case cases[] = {{"_BOT1", true}, {"X7F3_BOT", true}, {"A_BOTB", true}, {"_bot1", false},
                          {"BOT", false},  {"9A1B2C3D", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(PlayerObject::IsBotId(c.id), c.bot) << c.id;
}

TEST(PlayerObject, ABotGetsMadeUpStatisticsInTheirRangesAndNoBackendRequest) {
    SeededRandom random(11);
    RecordingSource source;
    // Ranges are checked by sampling 300 seats from one seeded generator, so a failure repeats on
    // the next run.
    for (int i = 0; i < 300; ++i) {
        const auto seat = PlayerObject::Create("Bot", "_BOT" + std::to_string(i % 3), {}, random, &source);
        ASSERT_TRUE(seat->isBot);
        const auto number = [&](std::string_view key) { return std::stoi(seat->data.Value(key).value()); };
        EXPECT_GE(number("GamesPlayed"), 500);
        EXPECT_LE(number("GamesPlayed"), 999);
        for (const auto key : {"TwoPlayerWins", "FourPlayerWins"}) {
            EXPECT_GE(number(key), 1);
            EXPECT_LE(number(key), 249);
        }
        // Amounts come in whole hundreds, which is why the upper bounds are 4999900 and 999900.
        EXPECT_EQ(number("TotalEarnings") % 100, 0);
        EXPECT_GE(number("TotalEarnings"), 1000000);
        EXPECT_LE(number("TotalEarnings"), 4999900);
        EXPECT_EQ(number("Coins") % 100, 0);
        EXPECT_GE(number("Coins"), 100);
        EXPECT_LE(number("Coins"), 999900);
    }
    EXPECT_TRUE(source.requested.empty());
}

TEST(PlayerObject, BotStatisticsDifferBetweenClientsBecauseEachDrawsItsOwn) {
    SeededRandom firstClient(1), secondClient(2);
    const auto a = PlayerObject::Create("Bot", "_BOT1", {}, firstClient, nullptr);
    const auto b = PlayerObject::Create("Bot", "_BOT1", {}, secondClient, nullptr);
    // Name and id are equal, so only the seeds can make the records differ. The contents are
    // compared, not the pointers.
    EXPECT_NE(*a->data.Data(), *b->data.Data());
}

TEST(PlayerObject, AHumanSeatAlwaysAsksTheBackendAndWaitsWithAnEmptyRecord) {
    SeededRandom random(5);
    RecordingSource source;
    const auto seat = PlayerObject::Create("Asha", "9A1B2C3D", Picture{"avatar/1", nullptr}, random, &source);
    EXPECT_FALSE(seat->isBot);
    // RecordingSource never answers, so the record is still empty here.
    EXPECT_FALSE(seat->data.HasData());
    EXPECT_EQ(source.requested, std::vector<std::string>{"9A1B2C3D"});
    EXPECT_EQ(seat->avatar.name, "avatar/1");
}

TEST(StaticStrings, FeesAndTheirTextsMatchIndexForIndex) {
    // Must stop the test on failure, because the loop below uses one index for both arrays.
    ASSERT_EQ(StaticStrings::bidValues.size(), StaticStrings::bidValuesStrings.size());
    for (std::size_t i = 0; i < StaticStrings::bidValues.size(); ++i) {
        EXPECT_EQ(std::to_string(StaticStrings::bidValues[i]), StaticStrings::bidValuesStrings[i]);
    }
    EXPECT_EQ(StaticStrings::chatMessages.size(), 18u);
    EXPECT_EQ(StaticStrings::chatMessagesExtended[1][3], ";D");
}

TEST(GameTypes, KeepTheirIntegerValues) {
    EXPECT_EQ(static_cast<int>(MyGameType::Practice), 3);
    EXPECT_EQ(static_cast<int>(MyGameType::Private), 2);
    EXPECT_EQ(static_cast<int>(MyGameMode::Quick), 2);
    EXPECT_STREQ(ToString(MyGameMode::Master), "Master");
}

}  // namespace
}  // namespace tavorin
