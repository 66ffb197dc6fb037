#include "MatchTestSupport.h"

#include "ludo/GameDiceController.h"
#include "rules/BoardDigest.h"
#include "rules/BoardTransfer.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::FakeReferee;
using testing::Services;

TableOptions Options(int humans, int bots, MyGameMode mode, std::uint64_t seed) {
    TableOptions o;
    o.humans = humans;
    o.bots = bots;
    o.mode = mode;
    o.type = humans + bots == 2 ? MyGameType::TwoPlayer : MyGameType::FourPlayer;
    o.seed = seed;
    o.maxThinkSeconds = 2.0;
    return o;
}

int Seats(GameGUIController& gui) { return static_cast<int>(gui.state().playerObjects.size()); }

// A refereed table gathered and started, the services' reference board being client 0's.
MultiClientTable& StartRefereed(Services& services, const TableOptions& o) {
    MultiClientTable& table = services.RefereedTable(o);
    EXPECT_TRUE(table.Gather()) << table.Error();
    services.MarkRefereed();
    services.referee.boardOf = [&table](int client) {
        GameGUIController& gui = table.gui(client);
        return EncodeBoardTransfer(gui.board().State(), Seats(gui));
    };
    table.StartAll();
    return table;
}

// The human whose turn it is on every client, and the screen position its dice has on
// client `viewer`.
int CurrentHuman(MultiClientTable& table) {
    GameGUIController& gui = table.gui(0);
    const std::string& id = gui.state().CurrentPlayer()->id;
    for (int h = 0; h < table.HumanCount(); ++h) {
        if (table.human(h).id == id) return h;
    }
    return -1;
}

struct RefereedCase {
    const char* label;
    int humans;
    int bots;
    MyGameMode mode;
};

// Whole matches on the services' dice: every board stays equal, each human roll is one the
// services drew (the seats that asked, in order), and each client sent one digest per turn
// it started, numbered 1, 2, … with every client's digest of a turn the same.
TEST(RefereedMatch, WholeMatchesPlayOnTheServicesDiceWithADigestAtEveryTurnsStart) {
    const std::vector<RefereedCase> cases = {
        {"two humans classic", 2, 0, MyGameMode::Classic},
        {"two humans two bots master", 2, 2, MyGameMode::Master},
        {"three humans one bot quick", 3, 1, MyGameMode::Quick},
    };
    std::uint64_t seed = 301;
    for (const RefereedCase& c : cases) {
        Services services;
        MultiClientTable& table = StartRefereed(services, Options(c.humans, c.bots, c.mode, seed++));
        ASSERT_TRUE(table.PlayToEnd()) << c.label << ": " << table.Error();
        const FakeReferee& referee = services.referee;
        EXPECT_GT(referee.rolls.size(), 10u) << c.label;
        EXPECT_TRUE(referee.mismatchesSent.empty()) << c.label;
        for (const auto& roll : referee.asked) {
            const auto& seat = table.gui(0).state().playerObjects[roll.seat];
            EXPECT_FALSE(seat->isBot) << c.label << ": a bot's roll was asked for";
        }
        std::map<int, std::uint64_t> digestOfTurn;
        for (int h = 0; h < table.HumanCount(); ++h) {
            const std::vector<int> turns = referee.TurnsDigested(h);
            std::vector<int> expected(static_cast<std::size_t>(table.gui(h).TurnsStarted()));
            for (std::size_t k = 0; k < expected.size(); ++k) expected[k] = static_cast<int>(k) + 1;
            EXPECT_EQ(turns, expected) << c.label << " client " << h;
        }
        for (const auto& d : referee.digests) {
            const auto [it, fresh] = digestOfTurn.emplace(d.event.turn, d.event.digest);
            EXPECT_EQ(it->second, d.event.digest) << c.label << ": turn " << d.event.turn << " client " << d.client;
        }
    }
}

// The roller's tap asks the services and the dice rolls on, playing nothing, until the value
// comes; then the roller and the others play the services' value. A member's own DiceRoll is
// not a roll in a refereed room.
TEST(RefereedMatch, TheRollersValueComesOnlyFromTheServices) {
    Services services;
    TableOptions o = Options(2, 0, MyGameMode::Classic, 311);
    MultiClientTable& table = StartRefereed(services, o);
    for (int h = 0; h < 2; ++h) table.SetIdle(h, true);
    ASSERT_TRUE(table.RunUntil([&] { return table.gui(0).AllPlayersReady && table.gui(1).AllPlayersReady; }, 10));
    const int roller = CurrentHuman(table);
    ASSERT_GE(roller, 0);
    const int other = 1 - roller;
    GameGUIController& rollerGui = table.gui(roller);
    GameGUIController& otherGui = table.gui(other);
    Screen& rollerScreen = *table.human(roller).MatchScreen();
    Screen& otherScreen = *table.human(other).MatchScreen();
    const int seat = rollerGui.state().myIndex;
    const std::string otherDice = "Dice" + std::to_string(otherGui.PositionOfSeat(seat));

    FakeReferee& referee = services.referee;
    referee.holdRolls = true;
    referee.script = {6};
    ASSERT_TRUE(rollerScreen.Button("Dice0").Click());
    EXPECT_TRUE(rollerScreen.Animation("Dice0Anim").IsPlaying());
    EXPECT_FALSE(rollerScreen.Image("Dice0Value").IsVisible());
    ASSERT_EQ(referee.asked.size(), 1u);
    EXPECT_EQ(referee.asked[0].seat, seat);

    // A member's DiceRoll, as an unrefereed client sends it, reaches the other client.
    services.RoomOf(roller).inner().RaiseEvent(static_cast<std::uint8_t>(EnumGame::DiceRoll),
                                               EncodeDiceRoll({5, seat}));
    services.clock.Advance(2.0);
    EXPECT_TRUE(rollerScreen.Animation("Dice0Anim").IsPlaying()) << "the dice stopped before its value came";
    EXPECT_GT(rollerScreen.Animation("Dice0Anim").PlayCount(), 2);
    EXPECT_TRUE(rollerGui.game().Dice(0).AwaitingValue());
    EXPECT_FALSE(otherScreen.Animation(otherDice + "Anim").IsPlaying()) << "a member's roll was played";
    for (int i = 0; i < board::kPawnsPerSeat; ++i) EXPECT_FALSE(rollerGui.game().SeatPawn(seat, i)->IsHighlighted());

    referee.ReleaseRolls();
    services.clock.Advance(1.0);
    for (Screen* screen : {&rollerScreen, &otherScreen}) {
        const std::string dice = screen == &rollerScreen ? "Dice0" : otherDice;
        EXPECT_TRUE(screen->Image(dice + "Value").IsVisible());
        EXPECT_EQ(screen->Image(dice + "Value").Image().name, "dice/6");
    }
    EXPECT_EQ(rollerGui.game().turn.steps, 6);
    EXPECT_EQ(otherGui.game().turn.steps, 6);
    // A six moves a pawn out of the base: one is offered to the roller.
    bool offered = false;
    for (int i = 0; i < board::kPawnsPerSeat; ++i) offered = offered || rollerGui.game().SeatPawn(seat, i)->IsHighlighted();
    EXPECT_TRUE(offered);

    for (int h = 0; h < 2; ++h) table.SetIdle(h, false);
    ASSERT_TRUE(table.PlayToEnd()) << table.Error();
}

// A value that never comes: the turn clock ends the turn as it does for a player who does
// not tap, the waiting dice stops, and the value that comes late plays nothing.
TEST(RefereedMatch, AValueThatNeverComesEndsTheTurnByItsClock) {
    Services services;
    MultiClientTable& table = StartRefereed(services, Options(2, 0, MyGameMode::Classic, 321));
    for (int h = 0; h < 2; ++h) table.SetIdle(h, true);
    ASSERT_TRUE(table.RunUntil([&] { return table.gui(0).AllPlayersReady && table.gui(1).AllPlayersReady; }, 10));
    const int roller = CurrentHuman(table);
    GameGUIController& rollerGui = table.gui(roller);
    Screen& rollerScreen = *table.human(roller).MatchScreen();
    const int seat = rollerGui.state().myIndex;
    const int turns = rollerGui.TurnsStarted();
    services.referee.holdRolls = true;
    ASSERT_TRUE(rollerScreen.Button("Dice0").Click());
    services.clock.Advance(MatchTable::playerTime + 2.0);
    EXPECT_EQ(rollerGui.TurnsStarted(), turns + 1);
    EXPECT_NE(rollerGui.state().currentPlayerIndex, seat);
    EXPECT_FALSE(rollerGui.game().Dice(0).AwaitingValue());
    EXPECT_FALSE(rollerScreen.Animation("Dice0Anim").IsPlaying());
    const int actions = rollerGui.game().BoardActions();
    services.referee.ReleaseRolls();
    services.clock.Advance(1.0);
    EXPECT_EQ(rollerGui.game().BoardActions(), actions) << "the late value was played";
    GameGUIController& otherGui = table.gui(1 - roller);
    EXPECT_EQ(otherGui.game().BoardActions(), 0) << "the late value was played by the others";
}

// Client 1's board goes out of step just before a turn of its own starts (a home lock it
// alone thinks open: no move reads it in Classic, the digest does). Its digest of that turn
// differs; the services' board of the turn replaces its own while nothing has moved, and the
// match goes on to its end with every board equal. When the answer comes only after the
// turn was played on, the client leaves the match.
TEST(RefereedMatch, ABoardOutOfStepIsReplacedWhileItsTurnIsUntouchedAndLeftOtherwise) {
    struct Case {
        const char* label;
        double mismatchDelay;
        bool recovers;
    };
    const std::vector<Case> cases = {
        {"answered at once", 0.0, true},
        {"answered after the turn was played on", 4.0, false},
    };
    std::uint64_t seed = 331;
    for (const Case& c : cases) {
        Services services;
        services.referee.mismatchDelay = c.mismatchDelay;
        MultiClientTable& table = StartRefereed(services, Options(2, 0, MyGameMode::Classic, seed++));
        int corruptedAt = 0;
        // Client 0 has handed the turn to client 1, which has not started it yet.
        services.referee.onDigest = [&](int client, int turn) {
            GameGUIController& gui = table.gui(1);
            if (corruptedAt > 0 || client != 0 || turn < 6 || gui.TurnsStarted() != turn - 1) return;
            if (table.gui(0).state().currentPlayerIndex != gui.state().myIndex) return;
            const int seat = table.gui(0).state().myIndex;
            BoardState& state = gui.board().State();
            if (state.seats[seat].canEnterHome) return;
            state.seats[seat].canEnterHome = true;
            corruptedAt = turn;
        };
        ASSERT_TRUE(table.RunUntil([&] { return corruptedAt > 0; })) << c.label << ": " << table.Error();
        ASSERT_TRUE(table.RunUntil([&] { return !services.referee.mismatchesSent.empty(); }, 10))
            << c.label << ": " << table.Error();
        EXPECT_EQ(services.referee.mismatchesSent, std::vector<int>{1}) << c.label;
        GameGUIController& gui = table.gui(1);
        if (c.recovers) {
            ASSERT_TRUE(table.RunUntil([&] { return gui.BoardsRecovered() > 0; }, 5)) << c.label << ": " << table.Error();
            EXPECT_EQ(gui.TurnsStarted(), corruptedAt) << c.label;
            EXPECT_EQ(SharedBoardText(gui.board().State(), 2), SharedBoardText(table.gui(0).board().State(), 2))
                << c.label;
            ASSERT_TRUE(table.PlayToEnd()) << c.label << ": " << table.Error();
            EXPECT_FALSE(gui.HasLeft()) << c.label;
            EXPECT_EQ(gui.BoardsRecovered(), 1) << c.label;
            EXPECT_EQ(services.referee.mismatchesSent.size(), 1u) << c.label;
            EXPECT_EQ(gui.playersFinished.front()->id, table.gui(0).playersFinished.front()->id) << c.label;
        } else {
            // Out of step until it leaves: the table's own board comparison would stop here.
            const double end = services.clock.Now() + 10;
            while (!gui.HasLeft() && services.clock.Now() < end && table.Step()) {
            }
            ASSERT_TRUE(gui.HasLeft()) << c.label;
            EXPECT_EQ(gui.BoardsRecovered(), 0) << c.label;
            EXPECT_EQ(gui.LeaveNotice(), GameGUIController::kOutOfStepNotice) << c.label;
            EXPECT_TRUE(table.human(1).menuOpened) << c.label;
            services.clock.Advance(0.5);
            EXPECT_EQ(table.human(1).room->CurrentRoom(), nullptr) << c.label;
            // The other client sees a departure and wins.
            const double over = services.clock.Now() + 10;
            while (!table.gui(0).FinishWindowActive && services.clock.Now() < over && table.Step()) {
            }
            ASSERT_TRUE(table.gui(0).FinishWindowActive) << c.label;
            EXPECT_EQ(table.gui(0).playersFinished.front()->id, table.gui(0).myId) << c.label;
        }
    }
}

// The services play bots' turns at once and apply a departure when it comes: a player who
// leaves while bots play is gone, on the clients, only when the turn reaches a human.
TEST(RefereedMatch, ADepartureDuringTheBotsTurnsIsAppliedWhenTheTurnReachesAHuman) {
    Services services;
    TableOptions o = Options(2, 2, MyGameMode::Classic, 341);
    MultiClientTable& table = services.Table(o);
    ASSERT_TRUE(table.Gather()) << table.Error();
    table.StartAll();
    GameGUIController& gui = table.gui(0);
    const auto isBot = [&](int seat) { return gui.state().playerObjects[seat]->isBot; };
    const int n = Seats(gui);
    // The first of two bots in a row is playing on client 0.
    ASSERT_TRUE(table.RunUntil([&] {
        const int current = gui.state().currentPlayerIndex;
        return table.human(0).moves > 2 && isBot(current) && isBot((current + 1) % n);
    })) << table.Error();
    // The humans' ids sort before the bots': they hold seats 0 and 1.
    const int leaverSeat = 1 - gui.state().myIndex;
    ASSERT_FALSE(isBot(leaverSeat));
    ASSERT_EQ(gui.state().playerObjects[leaverSeat]->id, table.human(1).id);
    table.Leave(1);
    bool goneDuringBots = false;
    ASSERT_TRUE(table.RunUntil([&] {
        const bool botPlaying = isBot(gui.state().currentPlayerIndex);
        if (botPlaying && gui.Panel(leaverSeat).left) goneDuringBots = true;
        return !botPlaying;
    }, 120)) << table.Error();
    EXPECT_FALSE(goneDuringBots);
    services.clock.Advance(0.2);
    EXPECT_TRUE(gui.Panel(leaverSeat).left);
    EXPECT_EQ(gui.state().currentPlayerIndex, gui.state().myIndex);
    ASSERT_TRUE(table.PlayToEnd()) << table.Error();
}

}  // namespace
}  // namespace tavorin
