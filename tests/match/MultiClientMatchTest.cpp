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
    // Per human: how long its room client holds what arrives before handing it over at once
    // (0: every message on its own step, as soon as it is sent).
    std::vector<double> holds = {};
};

// Plays the case to its end (the next seed when the rules stall it at the turn cap) and checks
// the boards after every move, the same finish on every client, and the coins.
void PlayCase(const MatchCase& c, std::uint64_t& seed, std::unique_ptr<Services>& services) {
    TableOptions o;
    MatchOutcome outcome = MatchOutcome::TurnCapReached;
    // The home lock allows positions from which no seat can move again; such a match stops
    // at the turn cap and the next seed plays the case instead.
    for (int attempt = 0; attempt < 4 && outcome == MatchOutcome::TurnCapReached; ++attempt) {
        services = std::make_unique<Services>();
        o.humans = c.humans;
        o.bots = c.bots;
        o.mode = c.mode;
        o.type = c.type;
        o.fee = c.fee;
        o.firstSeat = c.firstSeat;
        o.seed = seed++;
        MultiClientTable& table = services->Table(o, c.holds);
        ASSERT_TRUE(table.Gather()) << c.label << ": " << table.Error();
        table.StartAll();
        outcome = table.Play();
    }
    MultiClientTable& table = *services->table;
    ASSERT_EQ(outcome, MatchOutcome::Ended) << c.label << ": " << table.Error();
    EXPECT_GT(table.MovesCompared(), 20) << c.label;
    // Every client saw the same seats finish in the same order.
    std::vector<std::string> placings;
    for (const auto& seat : table.gui(0).playersFinished) placings.push_back(seat->id);
    for (int h = 1; h < table.HumanCount(); ++h) {
        std::vector<std::string> seen;
        for (const auto& seat : table.gui(h).playersFinished) seen.push_back(seat->id);
        EXPECT_EQ(seen, placings) << c.label << " human " << h;
    }
    ExpectCoinsFollowTheRules(table, o, c.label);
}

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
        std::unique_ptr<Services> services;
        PlayCase(c, seed, services);
    }
}

// Over a network a client gets its events late and several at once: a roll, the move that
// uses it and the hand-over after it arrive while the move before is still being shown, or
// while that client still plays a bot's turn the sender has played through. Every client
// still plays every move, in order, on the board its sender had.
TEST(MultiClientMatch, EventsArrivingInBurstsDuringAnimationsKeepEveryBoardEqualMoveByMove) {
    const std::vector<MatchCase> cases = {
        {"two humans classic, one late", 2, 0, MyGameMode::Classic, MyGameType::TwoPlayer, 10, 0, {0, 1.7}},
        {"two humans master, both late", 2, 0, MyGameMode::Master, MyGameType::TwoPlayer, 50, 1, {0.9, 2.3}},
        {"two humans two bots quick", 2, 2, MyGameMode::Quick, MyGameType::FourPlayer, 50, 3, {2.1, 0}},
        {"three humans one bot master", 3, 1, MyGameMode::Master, MyGameType::FourPlayer, 100, 2, {0.6, 0, 1.9}},
        {"four humans classic", 4, 0, MyGameMode::Classic, MyGameType::FourPlayer, 250, 1, {1.3, 0, 2.6, 0.4}},
    };
    std::uint64_t seed = 41;
    for (const MatchCase& c : cases) {
        std::unique_ptr<Services> services;
        PlayCase(c, seed, services);
        if (::testing::Test::HasFatalFailure()) return;
        MultiClientTable& table = *services->table;
        for (int h = 0; h < table.HumanCount(); ++h) {
            // Every client started every move: none was lost on the way.
            EXPECT_EQ(table.human(h).moves, table.human(0).moves) << c.label << " human " << h;
            if (c.holds[h] == 0) continue;
            const auto* room = dynamic_cast<const BurstRoomClient*>(table.human(h).room.get());
            ASSERT_NE(room, nullptr) << c.label;
            EXPECT_GE(room->LargestBurst(), 2) << c.label << " human " << h;
            // Events did arrive before this board was ready for them, and waited.
            EXPECT_GT(table.gui(h).received().Deferred(), 0) << c.label << " human " << h;
        }
    }
}

}  // namespace
}  // namespace tavorin
