#include "MatchTestSupport.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::Services;

int Place(GameGUIController& gui) {
    for (std::size_t i = 0; i < gui.playersFinished.size(); ++i) {
        if (gui.playersFinished[i]->id == gui.myId) return static_cast<int>(i) + 1;
    }
    return 0;
}

std::string Stored(const UserDataRecords& data, std::string_view key) {
    const auto it = data.find(key);
    return it == data.end() ? "(missing)" : it->second.Value;
}

// Checks every human's coins and statistics, in the record and in the store, against the
// fee and prize rules; returns the winner's id as its own client saw it.
void ExpectCoinsFollowTheRules(MultiClientTable& table, const TableOptions& o, const std::string& label) {
    const int seats = o.humans + o.bots;
    const int prize = (o.fee - o.fee * 10 / 100) * seats;
    for (int h = 0; h < table.HumanCount(); ++h) {
        auto& human = table.human(h);
        GameGUIController& gui = *human.Match();
        const int place = Place(gui);
        ASSERT_GT(place, 0) << label << " human " << h << " has no place";
        const bool won = place == 1;
        const int coins = o.startingCoins - o.fee + (won ? prize : 0);
        const MyPlayerData& data = human.session.myPlayerData;
        EXPECT_EQ(data.GetCoins(), coins) << label << " human " << h;
        EXPECT_EQ(data.GetPlayedGamesCount(), 1) << label;
        EXPECT_EQ(data.GetTotalEarnings(), won ? prize : 0) << label;
        EXPECT_EQ(data.GetTwoPlayerWins(), won && o.type == MyGameType::TwoPlayer ? 1 : 0) << label;
        EXPECT_EQ(data.GetFourPlayerWins(), won && o.type == MyGameType::FourPlayer ? 1 : 0) << label;
        const auto stored = table.StoredData(h);
        ASSERT_TRUE(stored) << label;
        EXPECT_EQ(Stored(*stored, "Coins"), std::to_string(coins)) << label << " human " << h;
        EXPECT_EQ(Stored(*stored, "TotalEarnings"), std::to_string(won ? prize : 0)) << label;
        ASSERT_FALSE(human.wallet.changes.empty()) << label;
        EXPECT_EQ(human.wallet.changes.front().delta, -o.fee) << label;
        EXPECT_EQ(human.wallet.changes.back().balanceAfter, coins) << label;
    }
}

struct MatchCase {
    const char* label;
    int humans;
    int bots;
    MyGameMode mode;
    MyGameType type;
    int fee;
    int firstSeat;
};

TEST(MultiClientMatch, WholeMatchesKeepEveryBoardEqualAndPayByTheRules) {
    const std::vector<MatchCase> cases = {
        {"two humans classic", 2, 0, MyGameMode::Classic, MyGameType::TwoPlayer, 10, 0},
        {"two humans master", 2, 0, MyGameMode::Master, MyGameType::TwoPlayer, 50, 1},
        {"two humans quick", 2, 0, MyGameMode::Quick, MyGameType::TwoPlayer, 15, 0},
        {"two humans two bots classic", 2, 2, MyGameMode::Classic, MyGameType::FourPlayer, 50, 3},
        {"three humans one bot master", 3, 1, MyGameMode::Master, MyGameType::FourPlayer, 100, 2},
        {"four humans quick", 4, 0, MyGameMode::Quick, MyGameType::FourPlayer, 250, 1},
        {"four humans private classic", 4, 0, MyGameMode::Classic, MyGameType::Private, 20, 0},
    };
    std::uint64_t seed = 11;
    for (const MatchCase& c : cases) {
        // The home lock allows positions from which no seat can move again; such a match
        // stops at the turn cap and the next seed plays the case instead.
        std::unique_ptr<Services> services;
        TableOptions o;
        MatchOutcome outcome = MatchOutcome::TurnCapReached;
        for (int attempt = 0; attempt < 4 && outcome == MatchOutcome::TurnCapReached; ++attempt) {
            services = std::make_unique<Services>();
            o.humans = c.humans;
            o.bots = c.bots;
            o.mode = c.mode;
            o.type = c.type;
            o.fee = c.fee;
            o.firstSeat = c.firstSeat;
            o.seed = seed++;
            MultiClientTable& table = services->Table(o);
            ASSERT_TRUE(table.Gather()) << c.label << ": " << table.Error();
            table.StartAll();
            outcome = table.Play();
        }
        MultiClientTable& table = *services->table;
        ASSERT_EQ(outcome, MatchOutcome::Ended) << c.label << ": " << table.Error();
        if (c.humans >= 2) {
            EXPECT_GT(table.MovesCompared(), 20) << c.label;
        }
        // Every client saw the same seat finish first.
        const std::string winner = table.gui(0).playersFinished.front()->id;
        for (int h = 1; h < table.HumanCount(); ++h) {
            EXPECT_EQ(table.gui(h).playersFinished.front()->id, winner) << c.label;
        }
        ExpectCoinsFollowTheRules(table, o, c.label);
    }
}

}  // namespace
}  // namespace tavorin
