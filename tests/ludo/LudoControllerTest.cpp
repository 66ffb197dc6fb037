// The controllers on a manual clock: the order of a joint's two arrivals, the bot list
// entries a bot turn reads, automatic moves, three sixes, and the checks on received events.
#include "ludo/GameDiceController.h"
#include "ludo/IGameGUIController.h"
#include "ludo/LudoBoard.h"
#include "ludo/LudoGameController.h"
#include "ludo/MatchState.h"
#include "ludo/Tweener.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/Screen.h"
#include "platform/sim/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavorin {
namespace {

class CountingGui final : public IGameGUIController {
public:
    int GetCurrentPlayerIndex() const override { return current; }
    void PauseTimers() override {}
    void RestartTimer() override {}
    void SendFinishTurn() override { ++finishTurns; }
    void FinishedGame() override { ++finishedGames; }
    void PlayMyTurnSound() override {}
    int current = 0;
    int finishTurns = 0;
    int finishedGames = 0;
};

class SentEvents final : public GameEventSender {
public:
    void RaiseEvent(int code, const std::string& content) override { sent.push_back(std::to_string(code) + ":" + content); }
    std::vector<std::string> sent;
};

// Two seats: seat 0 at the bottom (a human or a bot), seat 1 opposite.
class Table : public ::testing::Test {
protected:
    void Build(MyGameMode mode, bool seat0Bot, bool seat1Bot) {
        match.table.mode = mode;
        match.needToKillOpponentToEnterHome = mode != MyGameMode::Classic;
        board = std::make_unique<LudoBoard>(screen, match);
        board->Start(board::kBoardWidth);
        game = std::make_unique<LudoGameController>(
            match, *board, gui, LudoPorts{clock, tweener, screen, random, &preferences, &events, &log, {}});
        const int positions[2] = {0, 2};
        const char* ids[2] = {seat0Bot ? "A_BOT" : "alice", seat1Bot ? "B_BOT" : "bob"};
        for (int seat = 0; seat < 2; ++seat) {
            auto player = PlayerObject::Create("p", ids[seat], Picture{}, random, nullptr);
            for (int i = 0; i < 4; ++i) board->Pawn(positions[seat], i).SetPlayerIndex(seat);
            player->position = positions[seat];
            match.playerObjects.push_back(player);
        }
        game->Start();
    }
    void Turn(int seat) {
        gui.current = seat;
        match.currentPlayerIndex = seat;
    }
    // Puts pawn `index` of `seat` at a path index, listed on its square.
    LudoPawnController& Put(int seat, int index, int pathIndex) {
        LudoPawnController& pawn = *game->SeatPawn(seat, index);
        BoardState& state = board->State();
        state.pawns[pawn.Id()].position = static_cast<std::int8_t>(pathIndex);
        state.pawns[pawn.Id()].isOnBoard = true;
        state.squares[board::PathSquare(pawn.ScreenPosition(), pathIndex)].Add(pawn.Id());
        return pawn;
    }
    void Joint(LudoPawnController& main, LudoPawnController& other) {
        BoardState& state = board->State();
        state.pawns[main.Id()].partner = other.Id();
        state.pawns[main.Id()].mainInJoint = true;
        state.pawns[other.Id()].partner = main.Id();
    }

    ManualClock clock{1.0 / 60.0};
    Screen screen{"GameScene", clock, ElementSet::Lookup::CreateOnFirstUse};
    Tweener tweener{clock};
    MatchState match;
    CountingGui gui;
    SentEvents events;
    MemoryPreferences preferences;
    MemoryLog log;
    SeededRandom random{5};
    std::unique_ptr<LudoBoard> board;
    std::unique_ptr<LudoGameController> game;
};

TEST_F(Table, TappingTheMainMemberStillHandlesItsArrivalFirst) {
    // The joint dissolves on the star square; the freed partner's arrival takes the turn
    // follow-up, whichever member was tapped.
    for (const bool tapMain : {true, false}) {
        match.playerObjects.clear();
        Build(MyGameMode::Master, false, true);
        Turn(0);
        LudoPawnController& other = Put(0, 0, 5);
        LudoPawnController& main = Put(0, 1, 5);
        Joint(main, other);
        Put(0, 2, 30);  // a third movable pawn, so the player must choose
        game->HighlightPawnsToMove(1, 6);
        ASSERT_TRUE(main.IsHighlighted());
        screen.Button(LudoBoard::PawnElementName(0, tapMain ? 1 : 0) + "Button").Click();
        clock.Advance(1.0);
        EXPECT_EQ(main.pawnInJoint(), nullptr);
        EXPECT_EQ(other.pawnInJoint(), nullptr);
        EXPECT_EQ(main.currentPosition(), 8);
        EXPECT_EQ(board->Square(board::PathSquare(0, 8)).pawns().Count(), 2);
        // The six earned another roll: the dice is tappable again, and no hand-over.
        EXPECT_TRUE(game->Dice(0).button().IsInteractable()) << (tapMain ? "main tapped" : "other tapped");
        EXPECT_EQ(gui.finishTurns, 0);
    }
}

TEST_F(Table, AJointReachingHomeCountsBothPawns) {
    Build(MyGameMode::Master, true, true);
    Turn(0);
    board->State().seats[0].canEnterHome = true;
    Put(0, 2, 56);
    Put(0, 3, 56);
    board->State().seats[0].finishedPawns = 2;
    LudoPawnController& other = Put(0, 0, 53);
    LudoPawnController& main = Put(0, 1, 53);
    Joint(main, other);
    game->turn.steps = 6;  // three squares for the joint: home
    other.MakeMovePC();
    clock.Advance(2.0);
    EXPECT_EQ(main.currentPosition(), 56);
    EXPECT_EQ(other.currentPosition(), 56);
    EXPECT_EQ(board->State().seats[0].finishedPawns, 4);
    EXPECT_EQ(gui.finishedGames, 1);
    EXPECT_EQ(gui.finishTurns, 0);
}

TEST_F(Table, BotTurnReadsPauseTwoThenValueThree) {
    Build(MyGameMode::Classic, true, true);
    match.table.botDelays = {9, 9, 1.5f, 9, 9};
    match.table.botDiceValues = {1, 1, 1, 6, 1};
    Turn(0);
    game->BotTurn(true);
    EXPECT_EQ(game->botCounter, 1);
    clock.Advance(1.4);
    EXPECT_FALSE(screen.Animation("Dice0Anim").IsPlaying()) << "the pause is botDelays[2]";
    clock.Advance(0.2);
    EXPECT_TRUE(screen.Animation("Dice0Anim").IsPlaying());
    clock.Advance(GameDiceController::kRollSeconds);
    EXPECT_EQ(game->Dice(0).steps, 6) << "the value is botDiceValues[3]";
    // A six with four pawns in base: a choice, so the bot waits botDelays[3] before moving.
    EXPECT_EQ(board->Pawn(0, 0).currentPosition(), -1);
    clock.Advance(9.5);
    EXPECT_EQ(board->Pawn(0, 0).currentPosition(), 0) << "ties go to the first pawn";
    // The six earns another roll: the next bot turn's pause read advances the counter.
    EXPECT_EQ(game->botCounter, 3);
}

TEST_F(Table, OneMovablePawnMovesWithoutATapAndIsAnnounced) {
    Build(MyGameMode::Classic, false, true);
    Turn(0);
    LudoPawnController& pawn = Put(0, 3, 20);
    random = SeededRandom(5);
    game->SetMyTurn();
    ASSERT_TRUE(game->Dice(0).button().Click());
    const int value = game->Dice(0).steps;
    clock.Advance(GameDiceController::kRollSeconds + 0.01);
    if (value == 6) GTEST_SKIP() << "seed rolled a six";
    EXPECT_EQ(pawn.currentPosition(), 20 + value);
    ASSERT_EQ(events.sent.size(), 2u);
    EXPECT_EQ(events.sent[0], "50:" + std::to_string(value) + ";0");
    EXPECT_EQ(events.sent[1], "51:3;0;" + std::to_string(value));
}

TEST_F(Table, ThirdSixIsNotPlayedAndEndsTheTurn) {
    Build(MyGameMode::Classic, true, true);
    Turn(0);
    Put(0, 0, 10);
    game->turn.SixStepsCount = 2;
    game->HighlightPawnsToMove(1, 6);
    EXPECT_TRUE(game->botPawns.empty());
    clock.Advance(0.9);
    EXPECT_EQ(gui.finishTurns, 0);
    clock.Advance(0.2);
    EXPECT_EQ(gui.finishTurns, 1);
    EXPECT_EQ(board->Pawn(0, 0).currentPosition(), 10);
    EXPECT_EQ(game->turn.SixStepsCount, 3);
}

TEST_F(Table, ReceivedMovesNeedTheTurnOwnerAndALegalMove) {
    Build(MyGameMode::Classic, false, false);
    Turn(1);
    LudoPawnController& pawn = Put(1, 2, 10);
    struct Case {
        const char* content;
        const char* sender;
        bool moves;
    };
    const Case cases[] = {
        {"2;1;3", "alice", false},  // not the turn owner
        {"2;0;3", "bob", false},    // names another seat
        {"0;1;3", "bob", false},    // that pawn is in its base
        {"2;1;7", "bob", false},    // value out of range
        {"2;1", "bob", false},      // malformed
        {"2;1;3", "bob", true},
    };
    int position = 10;
    for (const Case& c : cases) {
        game->OnEvent(static_cast<int>(EnumGame::PawnMove), c.content, c.sender);
        clock.Advance(2.0);
        if (c.moves) position += 3;
        EXPECT_EQ(pawn.currentPosition(), position) << c.content << " from " << c.sender;
    }
    // A second move while one still hops is not taken.
    game->OnEvent(static_cast<int>(EnumGame::PawnMove), "2;1;2", "bob");
    game->OnEvent(static_cast<int>(EnumGame::PawnMove), "2;1;2", "bob");
    clock.Advance(2.0);
    EXPECT_EQ(pawn.currentPosition(), position + 2);
    EXPECT_EQ(board->Square(board::PathSquare(2, position + 2)).pawns().Count(), 1);
    // PawnRemove is ignored.
    game->OnEvent(static_cast<int>(EnumGame::PawnRemove), "1;2", "bob");
    EXPECT_EQ(pawn.currentPosition(), position + 2);
}

// A refereed room: the tap asks the services and sends no roll of its own; the dice rolls
// on, playing nothing, until the services' value; a value for the local seat that this
// client did not ask for, and a member's roll, are not played.
TEST_F(Table, ARefereedTapWaitsForTheServicesValue) {
    match.table.refereed = true;
    Build(MyGameMode::Classic, false, false);
    Turn(0);
    game->OnServicesDiceRoll("6;0");
    clock.Advance(1.0);
    EXPECT_EQ(game->BoardActions(), 0) << "a value nobody asked for was played";
    game->SetMyTurn();
    ASSERT_TRUE(game->Dice(0).button().Click());
    EXPECT_EQ(events.sent, std::vector<std::string>{"53:0"});
    EXPECT_TRUE(game->Dice(0).AwaitingValue());
    EXPECT_FALSE(game->Dice(0).Rolling()) << "a dice waiting for its value holds up nothing";
    EXPECT_FALSE(game->Dice(0).button().IsInteractable());
    clock.Advance(3.0);
    EXPECT_TRUE(game->Dice(0).AwaitingValue());
    EXPECT_TRUE(screen.Animation("Dice0Anim").IsPlaying());
    EXPECT_FALSE(game->SeatPawn(0, 0)->IsHighlighted());
    game->OnServicesDiceRoll("6;1");  // another seat's
    game->OnServicesDiceRoll("6;0");
    EXPECT_TRUE(game->Dice(0).Rolling());
    clock.Advance(0.6);
    EXPECT_EQ(screen.Image("Dice0Value").Image().name, "dice/6");
    for (int i = 0; i < board::kPawnsPerSeat; ++i) EXPECT_TRUE(game->SeatPawn(0, i)->IsHighlighted()) << i;

    // Seat 1's turn: its player's own roll is not one; the services' is.
    game->Unhighlight();
    Turn(1);
    game->OnEvent(static_cast<int>(EnumGame::DiceRoll), "4;1", "bob");
    EXPECT_FALSE(screen.Animation("Dice2Anim").IsPlaying());
    game->OnServicesDiceRoll("4;1");
    EXPECT_TRUE(screen.Animation("Dice2Anim").IsPlaying());
    clock.Advance(0.6);
    EXPECT_EQ(screen.Image("Dice2Value").Image().name, "dice/4");
}

// A replaced state is shown at rest: glides stop, every pawn in its base stands in its base
// place, every listed pawn on its square's row, the joints with their tops.
TEST_F(Table, LayingOutTheBoardShowsEveryPawnWhereTheStateSays) {
    Build(MyGameMode::Master, false, false);
    Turn(1);
    // Seat 1 captures seat 0's pawn: it glides back to its base.
    LudoPawnController& captured = Put(0, 3, 30);
    captured.picture().SetPosition(captured.Path(30).position);
    Put(1, 0, 3);
    game->OnEvent(static_cast<int>(EnumGame::PawnMove), "0;1;1", "bob");
    clock.Advance(0.2);
    ASSERT_EQ(captured.currentPosition(), -1);
    const Vec2 gliding = captured.picture().Position();
    ASSERT_TRUE(gliding.x != captured.initPosition.x || gliding.y != captured.initPosition.y)
        << "the capture's glide is not under way";

    BoardState replaced;
    for (int seat = 0; seat < 2; ++seat) {
        for (int i = 0; i < 4; ++i) replaced.pawns[game->SeatPawn(seat, i)->Id()].seat = static_cast<std::int8_t>(seat);
    }
    const auto put = [&](int seat, int index, int pathIndex) {
        const board::PawnId id = game->SeatPawn(seat, index)->Id();
        replaced.pawns[id].position = static_cast<std::int8_t>(pathIndex);
        replaced.pawns[id].isOnBoard = true;
        replaced.squares[board::PathSquare(board->Pawn(id).ScreenPosition(), pathIndex)].Add(id);
        return id;
    };
    const board::PawnId a = put(0, 0, 10);
    const board::PawnId b = put(0, 1, 10);
    replaced.pawns[a].partner = b;
    replaced.pawns[b].partner = a;
    replaced.pawns[b].mainInJoint = true;
    const board::PawnId shared = put(0, 2, 20);
    const board::PawnId visitor = put(1, 1, 46);  // seat 1's path index 46 is seat 0's 20
    put(0, 3, 40);  // the pawn whose glide home is under way stands on the board again
    ASSERT_EQ(board::PathSquare(0, 20), board::PathSquare(2, 46));
    ASSERT_FALSE(BoardInconsistency(replaced));
    board->State() = replaced;
    board->LayOutPawns();

    for (int id = 0; id < board::kPawnCount; ++id) {
        LudoPawnController& pawn = board->Pawn(static_cast<board::PawnId>(id));
        EXPECT_FALSE(pawn.IsHighlighted()) << id;
        const bool joint = id == a || id == b;
        EXPECT_EQ(screen.Image(LudoBoard::PawnElementName(pawn.ScreenPosition(), pawn.index()) + "TopMultiple").IsVisible(),
                  joint)
            << id;
        EXPECT_LE(pawn.picture().Scale().x, pawn.initScale.x) << id;
        if (pawn.currentPosition() < 0) {
            EXPECT_EQ(pawn.picture().Position().x, pawn.initPosition.x) << id;
            EXPECT_EQ(pawn.picture().Position().y, pawn.initPosition.y) << id;
            continue;
        }
        const Vec2 square = board->Square(board->State().SquareOf(pawn.Id())).position;
        EXPECT_EQ(pawn.picture().Position().y, square.y) << id;
        EXPECT_NEAR(pawn.picture().Position().x, square.x, 10.0f) << id;
    }
    // Two on a square stand side by side.
    EXPECT_NE(board->Pawn(shared).picture().Position().x, board->Pawn(visitor).picture().Position().x);
    // Its glide was stopped: later steps leave it on its square.
    clock.Advance(1.0);
    EXPECT_EQ(captured.picture().Position().x, captured.Path(40).position.x);
    EXPECT_EQ(captured.picture().Position().y, captured.Path(40).position.y);
}

}  // namespace
}  // namespace tavorin
