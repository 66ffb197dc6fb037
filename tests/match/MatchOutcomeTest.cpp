#include "MatchTestSupport.h"

#include "harness/HeadlessMatch.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::Services;

constexpr int kBeforeHomeColumn = board::kPathLength - board::kHomeColumn - 1;  // path index 50

TableOptions Options(int humans, int bots, MyGameMode mode, std::uint64_t seed) {
    TableOptions o;
    o.humans = humans;
    o.bots = bots;
    o.mode = mode;
    o.type = humans + bots == 2 ? MyGameType::TwoPlayer : MyGameType::FourPlayer;
    o.seed = seed;
    return o;
}

// Every pawn in play stands on the last shared square of its path, and pawn 0 of
// `aheadSeat` (when given) stands home. With the home lock closed no roll moves any pawn
// left: the board can never change again.
void HoldEveryPawnBeforeHome(GameGUIController& gui, int aheadSeat = -1) {
    BoardState& state = gui.board().State();
    for (int id = 0; id < board::kPawnCount; ++id) {
        const auto pawn = static_cast<board::PawnId>(id);
        const int seat = state.pawns[pawn].seat;
        if (seat < 0) continue;
        const bool home = seat == aheadSeat && board::IndexOf(pawn) == 0;
        const int at = home ? rules::kHome : kBeforeHomeColumn;
        state.pawns[pawn].position = static_cast<std::int8_t>(at);
        state.pawns[pawn].isOnBoard = true;
        state.squares[board::PathSquare(board::PositionOf(pawn), at)].Add(pawn);
        if (home) state.seats[seat].finishedPawns = 1;
    }
}

struct DeadBoardCase {
    const char* label;
    int humans;
    int bots;
    MyGameMode mode;
    bool refereed = false;
};

// A board no move can change ends the match before its first turn, on every client alike:
// the seats take their places by pawns home, then squares travelled, then seat index; the
// local first place is paid, and the finish window says how the places were decided.
TEST(MatchOutcome, DeadBoardEndsTheMatchAtOnceWithThePlacesOfItsStanding) {
    const std::vector<DeadBoardCase> cases = {
        {"one human one bot master", 1, 1, MyGameMode::Master},
        {"two humans quick", 2, 0, MyGameMode::Quick},
        {"two humans two bots master", 2, 2, MyGameMode::Master},
        {"two humans two bots master, refereed", 2, 2, MyGameMode::Master, true},
    };
    std::uint64_t seed = 61;
    int localFirstPlaces = 0;
    for (const DeadBoardCase& c : cases) {
        Services services;
        TableOptions o = Options(c.humans, c.bots, c.mode, seed++);
        MultiClientTable& table = c.refereed ? services.RefereedTable(o) : services.Table(o);
        ASSERT_TRUE(table.Gather()) << c.label << ": " << table.Error();
        if (c.refereed) services.MarkRefereed();
        table.StartAll();
        // Quick finishes a seat with one pawn home: there every seat has only pawns waiting.
        const int seats = c.humans + c.bots;
        const int ahead = c.mode == MyGameMode::Quick ? -1 : seats - 1;
        for (int h = 0; h < table.HumanCount(); ++h) HoldEveryPawnBeforeHome(table.gui(h), ahead);
        ASSERT_EQ(table.Play(), MatchOutcome::Ended) << c.label << ": " << table.Error();
        EXPECT_EQ(table.TurnsPlayed(), 0) << c.label;
        // No turn started, so no digest went to the services.
        EXPECT_TRUE(services.referee.digests.empty()) << c.label;
        std::vector<int> expected;
        if (ahead >= 0) expected.push_back(ahead);
        for (int s = 0; s < seats; ++s) {
            if (s != ahead) expected.push_back(s);
        }
        for (int h = 0; h < table.HumanCount(); ++h) {
            GameGUIController& gui = table.gui(h);
            ASSERT_TRUE(gui.FinishWindowActive) << c.label;
            EXPECT_TRUE(gui.EndedOnDeadBoard()) << c.label;
            EXPECT_EQ(gui.ActivePlayersInRoom, 0) << c.label;
            std::vector<int> placed;
            for (const auto& seat : gui.playersFinished) placed.push_back(gui.GetPlayerPosition(seat->id));
            EXPECT_EQ(placed, expected) << c.label << " on client " << h;
            Screen& screen = *table.human(h).MatchScreen();
            const TextElement& note = screen.Text("FinishNote");
            EXPECT_TRUE(note.IsVisible()) << c.label;
            EXPECT_EQ(note.Text(), GameGUIController::kDeadBoardNote) << c.label;
            const int firstPosition = gui.PositionOfSeat(expected.front());
            EXPECT_TRUE(screen.Image("Player" + std::to_string(firstPosition) + "Crown").IsVisible()) << c.label;
            for (std::size_t k = 0; k < expected.size(); ++k) {
                const PictureElement& badge =
                    screen.Image("Player" + std::to_string(gui.PositionOfSeat(expected[k])) + "Position");
                EXPECT_TRUE(badge.IsVisible()) << c.label;
                EXPECT_EQ(badge.Image().name, "place/" + std::to_string(k + 1)) << c.label;
            }
            // The fee, and for the first place the prize; no finish was announced.
            const bool first = gui.state().myIndex == expected.front();
            localFirstPlaces += first ? 1 : 0;
            const int prize = (o.fee - o.fee / 10) * seats;
            EXPECT_EQ(table.human(h).session.myPlayerData.GetCoins(),
                      o.startingCoins - o.fee + (first ? prize : 0))
                << c.label << " on client " << h;
        }
    }
    // The cases put a human in the first place at least once, so a prize was looked for.
    EXPECT_GT(localFirstPlaces, 0);
}

// The simulator's match through the match controller records a dead board's end as such,
// with the standing's places and no turn played.
TEST(MatchOutcome, TheSimulatorsRecordMarksADeadBoardsEnd) {
    struct Case {
        const char* label;
        int seats;
        int ahead;  // the seat with a pawn home
        std::vector<int> placings;
    };
    const std::vector<Case> cases = {
        {"four seats", 4, 2, {2, 0, 1, 3}},
        {"two seats", 2, 1, {1, 0}},
    };
    for (const Case& c : cases) {
        sim::TableSetup setup;
        setup.mode = MyGameMode::Master;
        setup.seats = c.seats;
        struct Watcher final : sim::TableWatcher {
            void OnFinished(int seat) override { finished.push_back(seat); }
            void OnDeadBoard() override { ++deadBoards; }
            std::vector<int> finished;
            int deadBoards = 0;
        } watcher;
        sim::HeadlessMatch match(setup, nullptr, &watcher);
        // Placed by screen position: the seats take theirs when the match starts.
        BoardState& state = match.Controller().board().State();
        for (int seat = 0; seat < c.seats; ++seat) {
            const int position = sim::PositionOfSeat(seat, c.seats, 0);
            for (int i = 0; i < board::kPawnsPerSeat; ++i) {
                const board::PawnId pawn = board::MakePawnId(position, i);
                const int at = seat == c.ahead && i == 0 ? rules::kHome : kBeforeHomeColumn;
                state.pawns[pawn].position = static_cast<std::int8_t>(at);
                state.pawns[pawn].isOnBoard = true;
                state.squares[board::PathSquare(position, at)].Add(pawn);
            }
        }
        state.seats[c.ahead].finishedPawns = 1;
        const sim::MatchRecord record = match.Play();
        EXPECT_TRUE(record.error.empty()) << c.label << ": " << record.error;
        EXPECT_TRUE(record.deadBoard) << c.label;
        EXPECT_EQ(record.placings, c.placings) << c.label;
        EXPECT_EQ(record.turns, 0) << c.label;
        EXPECT_EQ(record.rolls, 0) << c.label;
        EXPECT_EQ(watcher.deadBoards, 1) << c.label;
        EXPECT_TRUE(watcher.finished.empty()) << c.label << ": a seat placed by the dead board was told as finished";
    }
}

// A client that stops answering (its match screen gone, its connection kept) leaves the
// others waiting for its hand-over: the match hangs, and that is a failure, not a cap.
TEST(MatchOutcome, ClientThatStopsAnsweringIsAHang) {
    Services services;
    TableOptions o = Options(2, 2, MyGameMode::Classic, 71);
    o.stallSeconds = 120;
    MultiClientTable& table = services.Table(o);
    ASSERT_TRUE(table.Gather()) << table.Error();
    table.StartAll();
    ASSERT_TRUE(table.RunUntil([&] { return table.human(0).moves > 4; })) << table.Error();
    table.Freeze(1);
    EXPECT_EQ(table.Play(), MatchOutcome::Hung);
    EXPECT_NE(table.Error().find("no turn and no move"), std::string::npos) << table.Error();
    EXPECT_LE(table.TurnsPlayed(), o.turnCap);
}

// One client's board differs from the others' from the start: the board each client had
// as the first move started reports it.
TEST(MatchOutcome, BoardsThatDifferAreADivergence) {
    Services services;
    MultiClientTable& table = services.Table(Options(2, 0, MyGameMode::Classic, 81));
    ASSERT_TRUE(table.Gather()) << table.Error();
    table.StartAll();
    HoldEveryPawnBeforeHome(table.gui(1));
    EXPECT_EQ(table.Play(), MatchOutcome::Diverged);
    EXPECT_EQ(table.DivergedAtMove(), 1);
    EXPECT_NE(table.Error().find("boards differ before move 1"), std::string::npos) << table.Error();
}

}  // namespace
}  // namespace tavorin
