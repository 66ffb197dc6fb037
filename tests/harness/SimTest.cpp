// The simulator: every mode and seat count keeps the board invariants through the match
// controller, the fast path plays the match controller's matches move for move (dead boards
// included), two processes fed the same lists play identical matches, and scenario files
// replay or are refused.
#include "harness/FastMatch.h"
#include "harness/HeadlessMatch.h"
#include "harness/Scenario.h"
#include "harness/SimRunner.h"
#include "platform/Random.h"
#include "rules/MatchEnd.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tavorin::sim {
namespace {

TEST(Simulator, InvariantsHoldInEveryModeAndSeatCount) {
    for (const MyGameMode mode : {MyGameMode::Classic, MyGameMode::Master, MyGameMode::Quick}) {
        for (const int seats : {2, 4}) {
            GamesOptions options;
            options.games = 200;
            options.seats = seats;
            options.mode = mode;
            options.seed = 11;
            options.quiet = true;
            std::ostringstream out;
            EXPECT_EQ(RunGames(options, out), 0) << out.str();
            EXPECT_NE(out.str().find("invariant failures: 0"), std::string::npos);
        }
    }
}

// Plays `setup` through the match controller and on the fast path and expects the same
// match: the same rolls and moves in the same order, the same end, the same board.
void ExpectSameMatch(const TableSetup& setup) {
    HeadlessMatch match(setup);
    const MatchRecord slow = match.Play();
    FastMatch fast(setup);
    const MatchRecord quick = fast.Play();
    ASSERT_EQ(slow.error, "");
    ASSERT_EQ(quick.error, "");
    // The digest covers every roll and move in order: one differing move changes it.
    EXPECT_EQ(slow.digest, quick.digest);
    EXPECT_EQ(slow.rolls, quick.rolls);
    EXPECT_EQ(slow.moves, quick.moves);
    EXPECT_EQ(slow.placings, quick.placings);
    if (!slow.turnCapReached) {
        EXPECT_EQ(slow.placings.size(), static_cast<std::size_t>(setup.seats));
    }
    EXPECT_EQ(slow.turns, quick.turns);
    EXPECT_EQ(slow.turnCapReached, quick.turnCapReached);
    EXPECT_EQ(slow.deadBoard, quick.deadBoard);
    EXPECT_EQ(slow.captures, quick.captures);
    EXPECT_EQ(slow.jointsFormed, quick.jointsFormed);
    EXPECT_EQ(BoardText(match.State(), setup.seats), BoardText(fast.State(), setup.seats));
}

TableSetup SeededSetup(MyGameMode mode, int seats, std::uint64_t seed, int firstSeat) {
    TableSetup setup;
    setup.mode = mode;
    setup.seats = seats;
    SeededRandom random(seed);
    MakeBotLists(random, setup.botDiceValues, setup.botDelays);
    setup.firstSeat = firstSeat;
    return setup;
}

// The fast path is a measured copy of the match controller's turn flow: from the same
// bot lists it plays the same rolls and moves, in the same order, to the same result.
TEST(Simulator, FastPathPlaysTheMatchControllersMatches) {
    struct Case {
        MyGameMode mode;
        int seats;
        std::uint64_t firstSeed;
        int matches;
    };
    const Case cases[] = {
        {MyGameMode::Classic, 4, 100, 10}, {MyGameMode::Classic, 2, 200, 10}, {MyGameMode::Master, 4, 300, 10},
        {MyGameMode::Master, 2, 400, 10},  {MyGameMode::Quick, 4, 500, 10},   {MyGameMode::Quick, 2, 600, 10},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < c.matches; ++i) {
            const std::uint64_t seed = c.firstSeed + static_cast<std::uint64_t>(i);
            SCOPED_TRACE("mode " + std::to_string(static_cast<int>(c.mode)) + ", " + std::to_string(c.seats) +
                         " seats, seed " + std::to_string(seed));
            ExpectSameMatch(SeededSetup(c.mode, c.seats, seed, i % c.seats));
        }
    }
}

// Matches that end on a dead board as a turn is about to start: both paths look at the
// board at the same moment and place the seats still playing alike.
TEST(Simulator, FastPathEndsTheMatchControllersDeadBoards) {
    struct Case {
        MyGameMode mode;
        int seats;
        std::uint64_t seed;  // bot lists that reach a dead board, first seat seed mod seats
    };
    const Case cases[] = {
        {MyGameMode::Quick, 2, 72},   {MyGameMode::Quick, 2, 78}, {MyGameMode::Quick, 4, 532},
        {MyGameMode::Quick, 4, 2283}, {MyGameMode::Master, 2, 45},       {MyGameMode::Master, 2, 441},
        {MyGameMode::Master, 4, 1991},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(static_cast<int>(c.mode)) + ", " + std::to_string(c.seats) +
                     " seats, seed " + std::to_string(c.seed));
        const TableSetup setup = SeededSetup(c.mode, c.seats, c.seed, static_cast<int>(c.seed % c.seats));
        ASSERT_TRUE(FastMatch(setup).Play().deadBoard) << "the case's lists no longer reach a dead board";
        ExpectSameMatch(setup);
    }
}

// A dead board ends its match at once instead of running into the turn cap, and the summary
// counts it.
TEST(Simulator, DeadBoardsAreCountedApartFromTheTurnCap) {
    GamesOptions options;
    options.games = 300;
    options.seats = 2;
    options.mode = MyGameMode::Quick;
    options.seed = 1;
    options.fast = true;
    options.quiet = true;
    std::ostringstream out;
    EXPECT_EQ(RunGames(options, out), 0) << out.str();
    const std::string text = out.str();
    const std::size_t at = text.find("dead boards: ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_GT(std::stoi(text.substr(at + 13)), 0) << text;
    EXPECT_NE(text.find("past the turn cap: 0 "), std::string::npos) << text;
}

// A bot's pauses may be longer than the turn clock: the clock of this client's own seat
// ends only a local player's turn, never the turn of the bot that has the seat.
TEST(Simulator, BotPausesLongerThanTheTurnClockPlayTheSameMatch) {
    for (const int seats : {2, 4}) {
        SCOPED_TRACE(seats);
        TableSetup setup;
        setup.mode = MyGameMode::Master;
        setup.seats = seats;
        SeededRandom random(77);
        MakeBotLists(random, setup.botDiceValues, setup.botDelays);
        for (float& pause : setup.botDelays) pause = 30.0f;
        const MatchRecord slow = HeadlessMatch(setup).Play();
        const MatchRecord quick = FastMatch(setup).Play();
        EXPECT_EQ(slow.error, "");
        EXPECT_EQ(slow.digest, quick.digest);
        EXPECT_EQ(slow.placings, quick.placings);
        EXPECT_EQ(slow.turns, quick.turns);
    }
}

// The simulator binary next to this test program's build folder.
std::string SimBinary() {
    std::array<char, 4096> self{};
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0) return {};
    std::string path(self.data(), static_cast<std::size_t>(n));
    path = path.substr(0, path.rfind('/'));  // .../tests
    return path.substr(0, path.rfind('/')) + "/app/tavorin-sim";
}

std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    while (const std::size_t got = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), got);
    pclose(pipe);
    return out;
}

std::string WriteScenario(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
}

TEST(Simulator, TwoProcessesFedTheSameListsPlayIdenticalMatches) {
    const std::string sim = SimBinary();
    ASSERT_EQ(access(sim.c_str(), X_OK), 0) << sim;
    std::string lists = "bot-dice";
    std::string other = "bot-dice";
    SeededRandom random(3);
    for (int i = 0; i < 100; ++i) {
        const int v = random.Range(1, 6);
        lists += " " + std::to_string(v);
        other += " " + std::to_string(i == 40 ? (v % 6) + 1 : v);
    }
    const std::string common = "mode master\nseats 4\nbot-delays";
    std::string delays;
    for (int i = 0; i < 100; ++i) delays += " 2.25";
    const std::string a = WriteScenario("lists_a.txt", common + delays + "\n" + lists + "\n");
    const std::string b = WriteScenario("lists_b.txt", common + delays + "\n" + other + "\n");
    const std::string first = RunCommand(sim + " --replay " + a);
    const std::string second = RunCommand(sim + " --replay " + a);
    ASSERT_NE(first.find("result:"), std::string::npos) << first.substr(0, 400);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, RunCommand(sim + " --replay " + b)) << "one changed value changes the match";
    // The many-match mode too.
    EXPECT_EQ(RunCommand(sim + " --games 30 --seats 2 --mode quick --seed 4"),
              RunCommand(sim + " --games 30 --seats 2 --mode quick --seed 4"));
}

TEST(Replay, LocalPlayerRollsAndPicksAndTheBoardIsPrinted) {
    const std::string text =
        "mode classic\nseats 2\nme 0\nfirst 0\nbot-dice 1 1 1 1\nbot-delays 2 2 2 2\n"
        "roll 6\npick 0\nroll 6\npick 1\nroll 3\n";
    std::ostringstream out, err;
    EXPECT_EQ(RunReplayText(text, out, err), 0) << err.str();
    const std::string s = out.str();
    EXPECT_NE(s.find("move 1: seat 0 pawn 0 by 6\n  seat 0: 0 -1 -1 -1\n"), std::string::npos) << s;
    EXPECT_NE(s.find("extra roll seat 0"), std::string::npos);
    EXPECT_NE(s.find("move 2: seat 0 pawn 1 by 6\n  seat 0: 0 0 -1 -1\n"), std::string::npos) << s;
    EXPECT_NE(s.find("squares: 0[0.0,0.1]"), std::string::npos) << s;
    EXPECT_NE(s.find("result: script ended"), std::string::npos) << s;
}

// A scenario of four bots in Master that ends on a dead board, through the match controller:
// seats 0 and 2 finish; then seat 3 (three pawns home, its last pawn behind seat 1's joints)
// and seat 1 (none home, two joints at its closed lock) can move no pawn with any value, and
// take the places left by pawns home: seat 3 third, seat 1 last.
TEST(Replay, ADeadBoardScenarioPlacesTheSeatsByTheirPawns) {
    std::string text;
    ASSERT_TRUE(ReadScenarioFile(TAVORIN_SOURCE_DIR "/tests/harness/scenarios/dead-board-master-four.txt", text).ok);
    Scenario scenario;
    ASSERT_TRUE(ParseScenario(text, scenario).ok);
    HeadlessMatch match(scenario.setup);
    const MatchRecord record = match.Play();
    ASSERT_EQ(record.error, "");
    EXPECT_TRUE(record.deadBoard);
    EXPECT_FALSE(record.turnCapReached);
    EXPECT_EQ(record.placings, (std::vector<int>{0, 2, 3, 1}));
    // The board the match ended on: dead for the two seats left, whose order is the standing's.
    const rules::RuleSet rules = rules::RuleSet::ForMode(MyGameMode::Master);
    const rules::SeatsPlaying left{false, true, false, true};
    EXPECT_TRUE(rules::BoardIsDead(match.State(), rules, left));
    EXPECT_EQ(rules::MovingValues(match.State(), rules, left), 0u);
    EXPECT_EQ(rules::TravelOf(match.State(), 3).pawnsHome, 3);
    EXPECT_EQ(rules::TravelOf(match.State(), 1).pawnsHome, 0);

    // The printout names the finishes and the dead board, and places the last two seats
    // without a finish of their own.
    std::ostringstream out, err;
    ASSERT_EQ(RunReplayText(text, out, err), 0) << err.str();
    const std::string s = out.str();
    EXPECT_NE(s.find("finished seat 0\n"), std::string::npos);
    EXPECT_NE(s.find("finished seat 2\n"), std::string::npos);
    EXPECT_EQ(s.find("finished seat 3\n"), std::string::npos);
    EXPECT_EQ(s.find("finished seat 1\n"), std::string::npos);
    EXPECT_NE(s.find("dead board: no value moves any pawn"), std::string::npos);
    EXPECT_NE(s.find("result: placings 0 2 3 1\n"), std::string::npos) << s.substr(s.size() > 600 ? s.size() - 600 : 0);
}

}  // namespace
}  // namespace tavorin::sim
