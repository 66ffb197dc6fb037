// One client plays part of a match, the match goes away in the middle of a move together with
// its board, its controllers and its screen, and the next match starts on the same client
// and plays on. Under the address sanitizer this shows that nothing of a match is reached
// once it is gone: no seat, no pending call, no screen element.
#include "app/Client.h"
#include "app/PracticeSeats.h"
#include "ludo/LudoBoard.h"
#include "match/GameGUIController.h"
#include "match/PracticeGame.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/Screen.h"
#include "platform/sim/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tavorin {
namespace {

class MoveCounter final : public LudoObserver {
public:
    void OnMoveStarted(int, int, int) override { ++moves; }
    int moves = 0;
};

// One client and the match screen it has open, the local player tapping the dice and the
// first highlighted pawn as soon as it may.
class PracticeClient {
public:
    ~PracticeClient() { Close(); }

    void Open(MyGameMode mode) {
        screen_ = std::make_unique<Screen>("GameScene", clock_, ElementSet::Lookup::CreateOnFirstUse);
        match_ = std::make_unique<PracticeGame>(
            PracticeGamePorts{client_.playerSession(), clock_, *screen_, preferences_, log_, random_, [this] { ++leaves; },
                              {}, [this] { client_.tableChoice().ForgetRoom(); }},
            PracticeSeats(random_, mode));
        counter_ = MoveCounter{};
        match_->Controller().game().SetObserver(&counter_);
        match_->Start();
    }
    // The match, its controllers and board, and the screen with every element go, in one step.
    void Close() {
        match_.reset();
        screen_.reset();
    }

    PracticeGame& match() { return *match_; }
    GameGUIController& gui() { return match_->Controller(); }
    int Moves() const { return counter_.moves; }
    Client& client() { return client_; }
    Screen& screen() { return *screen_; }

    // Steps the clock frame by frame, tapping for the local player, until `done` holds or
    // `limit` seconds pass; true when it held.
    template <class Done>
    bool PlayUntil(Done done, double limit) {
        for (double t = 0; t < limit; t += clock_.FrameInterval()) {
            if (done()) return true;
            Tap();
            clock_.Advance(clock_.FrameInterval());
        }
        return done();
    }

    int leaves = 0;

private:
    void Tap() {
        if (!match_->LocalTurn()) return;
        if (screen_->Button("Dice0").Click()) return;
        for (int i = 0; i < board::kPawnsPerSeat; ++i) {
            if (!gui().board().Pawn(0, i).IsHighlighted()) continue;
            screen_->Button(LudoBoard::PawnElementName(0, i) + "Button").Click();
            return;
        }
    }

    ManualClock clock_{1.0 / 20.0};
    MemoryPreferences preferences_;
    MemoryLog log_;
    SeededRandom random_{7};
    SeededRandom ids_{8};
    Client client_{ClientPorts{clock_, preferences_, log_, random_, ids_}, DeploymentSettings{}};
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<PracticeGame> match_;
    MoveCounter counter_;
};

// The moments a match is left at: a pawn hopping on the tweener, a bot's roll waiting on
// the scheduler, a dice roll playing on the screen.
enum class Moment { PawnHops, BotAboutToRoll, DiceRolls };

bool At(PracticeClient& c, Moment moment) {
    GameGUIController& gui = c.gui();
    const PlayerObject* current = gui.state().CurrentPlayer();
    if (!gui.AllPlayersReady || !current || current->position < 0) return false;
    const bool rolling = c.screen().Animation("Dice" + std::to_string(current->position) + "Anim").IsPlaying();
    const bool hopping = gui.game().MovesInFlight() > 0;
    switch (moment) {
        case Moment::PawnHops: return hopping;
        case Moment::BotAboutToRoll: return current->isBot && !rolling && !hopping;
        case Moment::DiceRolls: return rolling;
    }
    return false;
}

TEST(MatchRestart, AMatchLeftAtAnyMomentLeavesNothingBehindAndTheNextOnePlaysToItsEnd) {
    PracticeClient c;
    struct Case {
        const char* label;
        MyGameMode mode;
        Moment moment;
    };
    const Case interrupted[] = {
        {"master, a pawn hops", MyGameMode::Master, Moment::PawnHops},
        {"quick, a bot is about to roll", MyGameMode::Quick, Moment::BotAboutToRoll},
        {"classic, the dice rolls", MyGameMode::Classic, Moment::DiceRolls},
        {"master, a bot is about to roll", MyGameMode::Master, Moment::BotAboutToRoll},
    };
    std::shared_ptr<PlayerObject> keptSeat;
    for (const Case& k : interrupted) {
        c.Open(k.mode);
        ASSERT_EQ(c.gui().state().playerObjects.size(), 4u) << k.label;
        EXPECT_EQ(c.gui().state().table.mode, k.mode) << k.label;
        ASSERT_TRUE(c.PlayUntil([&] { return c.Moves() >= 12 && At(c, k.moment); }, 900))
            << k.label << ": the moment never came";
        ASSERT_FALSE(c.match().Over()) << k.label;
        // A seat may outlive its match: it holds its screen position, nothing of the board.
        keptSeat = c.gui().state().playerObjects[1];
        const int keptPosition = keptSeat->position;
        c.Close();
        EXPECT_EQ(keptSeat->position, keptPosition) << k.label;
        EXPECT_FALSE(keptSeat->name.empty()) << k.label;
    }

    // Classic has no home lock, so every match of it ends.
    c.Open(MyGameMode::Classic);
    const GameGUIController& gui = c.gui();
    for (int seat = 0; seat < 4; ++seat) {
        for (int i = 0; i < board::kPawnsPerSeat; ++i) {
            EXPECT_EQ(c.gui().game().SeatPawn(seat, i)->currentPosition(), -1) << "a new board starts empty";
        }
    }
    ASSERT_TRUE(c.PlayUntil([&] { return c.match().Over(); }, 20000)) << "the last match never ended";
    EXPECT_GT(c.Moves(), 20);
    EXPECT_FALSE(gui.playersFinished.empty());
    EXPECT_EQ(c.leaves, 0) << "no leave button was pressed";
}

}  // namespace
}  // namespace tavorin
