// The practice game (the match controller offline) on the Qt match screen, driven through
// the board view as a player drives it: real mouse presses on the dice and the pawns, on a
// manual clock. The harness's recorder checks the board at every quiet moment.
#include "BoardPress.h"
#include "accounts/PlayerSession.h"
#include "app/PracticeSeats.h"
#include "harness/HeadlessMatch.h"
#include "harness/MatchRecorder.h"
#include "ludo/GameDiceController.h"
#include "ludo/LudoBoard.h"
#include "ludo/SeatColors.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/qt/BoardView.h"
#include "platform/qt/MatchLayout.h"
#include "platform/qt/MatchScreenLayout.h"
#include "platform/qt/QtScreen.h"
#include "platform/sim/ManualClock.h"
#include "rules/BoardData.h"
#include "tests/qt/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tavorin {
namespace {

using namespace board;

constexpr int kSide = 480;

// The client's parts a practice game runs on, with the client's Random given by the test.
class PracticeScreen {
public:
    PracticeScreen(Random& random, MyGameMode mode) : random_(random) {
        screen_.Page()->resize(kSide, kSide);
        screen_.Page()->show();
        game_ = std::make_unique<PracticeGame>(
            PracticeGamePorts{session_, clock_, screen_.Elements(), preferences_, log_, random_, {}, {}, {}},
            PracticeSeats(random_, mode));
        recorder_ = std::make_unique<sim::MatchRecorder>(game_->Controller(), sim::RecorderOptions{});
        game_->Start();
    }
    ~PracticeScreen() {
        recorder_.reset();
        game_.reset();
    }

    ManualClock& Clock() { return clock_; }
    BoardView& View() { return *view_; }
    Screen& Elements() { return screen_.Elements(); }
    PracticeGame& Game() { return *game_; }
    const sim::MatchRecord& Record() const { return recorder_->Record(); }
    bool Ended() const { return recorder_->Ended(); }

    // A left-button press on the board view at a point in board units.
    void Press(Vec2 boardUnits) { testing::PressBoard(*view_, boardUnits); }
    void PressDice() { Press(MatchLayout::DicePlace(0)); }
    void PressPawn(int position, int index) { Press(Pawn(position, index).Position()); }

    PictureElement& Pawn(int position, int index) { return Elements().Image(LudoBoard::PawnElementName(position, index)); }
    bool Highlighted(int index) {
        const std::string name = LudoBoard::PawnElementName(0, index);
        return Elements().Image(name + "Highlight").IsVisible() && Elements().Button(name + "Button").IsInteractable();
    }
    int PathIndex(int index) { return Game().Controller().board().Pawn(0, index).currentPosition(); }
    bool MayRoll() { return Elements().Button("Dice0").IsInteractable(); }
    bool Moving() { return Game().Controller().game().MovesInFlight() > 0; }

    // Advances the clock by `seconds` and lets the recorder read the step.
    void Advance(double seconds) {
        clock_.Advance(seconds);
        recorder_->AfterStep();
    }
    // Advances the clock until `done` holds, at most `limit` seconds; true when it held.
    template <class Done>
    bool AdvanceUntil(Done done, double limit = 60) {
        for (double t = 0; t < limit; t += clock_.FrameInterval()) {
            if (done()) return true;
            Advance(clock_.FrameInterval());
        }
        return done();
    }
    // Rolls `value` with a press on the local dice and waits for the face.
    void Roll(sim::ScriptedRandom& dice, int value) {
        ASSERT_TRUE(AdvanceUntil([this] { return MayRoll(); })) << "the local player never got the dice";
        dice.Push(value);
        PressDice();
        ASSERT_TRUE(Elements().Animation("Dice0Anim").IsPlaying());
        Advance(GameDiceController::kRollSeconds + clock_.FrameInterval());
    }
    void Settle() { ASSERT_TRUE(AdvanceUntil([this] { return !Moving(); })); }
    QImage Render() { return view_->grab().toImage(); }
    QColor ColorAt(const QImage& image, Vec2 boardUnits) const {
        const QPointF p = view_->ToPixels(boardUnits);
        return image.pixelColor(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
    }

private:
    testing::ApplicationFirst application_;
    ManualClock clock_;
    MemoryPreferences preferences_;
    NullLog log_;
    Random& random_;
    PlayerSession session_;
    QtScreen screen_{MatchLayout::kScreenName, clock_};
    BoardView* view_ = &MatchScreenLayout::Build(screen_);
    std::unique_ptr<PracticeGame> game_;
    std::unique_ptr<sim::MatchRecorder> recorder_;
};

// The client's Random is scripted: every bot list entry draws 0, so the bots roll ones and
// never leave their bases, and the local player's rolls are the values the test pushes.
class QtPracticeScripted : public ::testing::Test {
protected:
    sim::ScriptedRandom dice_;
    PracticeScreen practice_{dice_, MyGameMode::Classic};
};

TEST_F(QtPracticeScripted, APressOnTheLocalDiceRollsItAndTheFaceShowsWhenTheAnimationEnds) {
    Screen& elements = practice_.Elements();
    EXPECT_FALSE(practice_.MayRoll()) << "the dice waits for the players to be ready";
    practice_.Advance(0.2);
    ASSERT_TRUE(practice_.MayRoll());
    EXPECT_TRUE(elements.Image("Dice0Arrow").IsVisible());
    EXPECT_FALSE(elements.Image("Dice0Shadow").IsVisible());
    EXPECT_TRUE(elements.Image("Dice1Shadow").IsVisible());
    const Vec2 centre = MatchLayout::DicePlace(0);
    const QColor blank = practice_.ColorAt(practice_.Render(), centre);

    // A bot's dice does not answer a press.
    practice_.Press(MatchLayout::DicePlace(1));
    EXPECT_EQ(elements.Animation("Dice1Anim").PlayCount(), 0);

    dice_.Push(3);
    practice_.PressDice();
    AnimationElement& animation = elements.Animation("Dice0Anim");
    EXPECT_TRUE(animation.IsPlaying());
    EXPECT_EQ(animation.Clip(), "roll");
    EXPECT_FALSE(practice_.MayRoll());
    EXPECT_FALSE(elements.Image("Dice0Arrow").IsVisible());
    EXPECT_FALSE(elements.Image("Dice0Value").IsVisible());
    // While it rolls, the rolling face shows and changes.
    PictureElement& rolling = elements.Image(MatchLayout::DiceRollingName(0));
    std::set<std::string> faces;
    for (int frame = 0; frame < 20; ++frame) {
        practice_.Advance(practice_.Clock().FrameInterval());
        if (!animation.IsPlaying()) break;
        EXPECT_TRUE(rolling.IsVisible());
        faces.insert(rolling.Image().name);
    }
    EXPECT_GE(faces.size(), 3u);
    practice_.Advance(GameDiceController::kRollSeconds);
    EXPECT_FALSE(animation.IsPlaying());
    EXPECT_FALSE(rolling.IsVisible());
    PictureElement& value = elements.Image("Dice0Value");
    EXPECT_TRUE(value.IsVisible());
    EXPECT_EQ(value.Image().name, "dice/3");
    // Three shows its middle pip, where the blank die was white.
    const QColor pip = practice_.ColorAt(practice_.Render(), centre);
    EXPECT_GT(blank.lightness(), 200);
    EXPECT_LT(pip.lightness(), 80);
    // No pawn can leave its base with a three: the turn passes and the dice is dimmed.
    practice_.Advance(1.1);
    EXPECT_TRUE(elements.Image("Dice0Shadow").IsVisible());
    EXPECT_FALSE(elements.Image("Dice1Shadow").IsVisible());
    EXPECT_EQ(practice_.Record().error, "");
}

TEST_F(QtPracticeScripted, PressesMoveOnlyHighlightedPawnsAndAPawnHopsSquareBySquare) {
    Screen& elements = practice_.Elements();
    // A six: all four pawns may leave the base; nothing moves until one is pressed.
    practice_.Roll(dice_, 6);
    for (int i = 0; i < kPawnsPerSeat; ++i) EXPECT_TRUE(practice_.Highlighted(i)) << "pawn " << i;
    EXPECT_FALSE(practice_.Moving());
    practice_.PressPawn(0, 0);
    EXPECT_TRUE(practice_.Moving());
    for (int i = 0; i < kPawnsPerSeat; ++i) EXPECT_FALSE(practice_.Highlighted(i)) << "pawn " << i;
    practice_.Settle();
    EXPECT_EQ(practice_.Pawn(0, 0).Position(), SquareCenter(PathSquare(0, 0)));
    // The six's extra roll: a four moves the one pawn out without a press.
    practice_.Roll(dice_, 4);
    practice_.Settle();
    EXPECT_EQ(practice_.PathIndex(0), 4);
    // The bots pass; the next six brings pawn 1 out, and a three leaves a choice of two.
    practice_.Roll(dice_, 6);
    practice_.PressPawn(0, 1);
    practice_.Settle();
    practice_.Roll(dice_, 3);
    ASSERT_TRUE(practice_.Highlighted(0));
    ASSERT_TRUE(practice_.Highlighted(1));
    ASSERT_FALSE(practice_.Highlighted(2));
    ASSERT_FALSE(practice_.Highlighted(3));

    // The ring shows around a highlighted pawn and not around the others.
    const QImage image = practice_.Render();
    const Vec2 ringOffset{PicturePainter::kRingSize / 2 - 2.2f, 0};
    const QColor ring = practice_.ColorAt(image, practice_.Pawn(0, 0).Position() + ringOffset);
    const QColor noRing = practice_.ColorAt(image, practice_.Pawn(0, 2).Position() + ringOffset);
    EXPECT_GT(ring.red(), 200);
    EXPECT_GT(ring.green(), 200);
    EXPECT_LT(ring.blue(), 150);
    EXPECT_NE(noRing, ring);

    // Presses on a pawn that may not move, on a bot's pawn and on the empty board do nothing.
    practice_.PressPawn(0, 2);
    practice_.PressPawn(1, 0);
    practice_.Press(SquareCenter(PathSquare(0, 20)));
    EXPECT_FALSE(practice_.Moving());
    EXPECT_EQ(practice_.PathIndex(2), -1);
    EXPECT_EQ(practice_.PathIndex(0), 4);
    EXPECT_TRUE(practice_.Highlighted(0));
    EXPECT_TRUE(practice_.Highlighted(1));

    // Pawn 0 hops 4 → 7, through the points between the squares, a little larger in flight.
    practice_.PressPawn(0, 0);
    ASSERT_TRUE(practice_.Moving());
    std::vector<Vec2> squares;
    for (int k = 4; k <= 7; ++k) squares.push_back(SquareCenter(PathSquare(0, k)));
    PictureElement& pawn = practice_.Pawn(0, 0);
    int between = 0;
    int reached = 0;  // the furthest square the samples have passed
    while (practice_.Moving()) {
        practice_.Advance(practice_.Clock().FrameInterval());
        if (!practice_.Moving()) break;
        const Vec2 p = pawn.Position();
        EXPECT_FLOAT_EQ(pawn.Scale().x, 1.2f);
        // The point lies on the segment from square k to k + 1, for some k not behind.
        bool onSegment = false;
        for (int k = reached; k + 1 < static_cast<int>(squares.size()) && !onSegment; ++k) {
            const Vec2 a = squares[k], b = squares[k + 1];
            const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            const float dot = (p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y);
            const float length = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
            if (std::abs(cross) < 1e-2f * length && dot >= -1e-3f && dot <= length * (1 + 1e-3f)) {
                onSegment = true;
                reached = k;
                if (dot > 0.05f * length && dot < 0.95f * length) ++between;
            }
        }
        EXPECT_TRUE(onSegment) << "off the path at " << p.x << "," << p.y;
    }
    EXPECT_EQ(reached, 2) << "the last hop was sampled";
    EXPECT_GE(between, 3);
    EXPECT_EQ(pawn.Position(), squares.back());
    EXPECT_FLOAT_EQ(pawn.Scale().x, 1.0f);
    EXPECT_EQ(practice_.PathIndex(0), 7);
    EXPECT_EQ(practice_.PathIndex(1), 0);
    EXPECT_TRUE(elements.MissingElements().empty());
    EXPECT_EQ(practice_.Record().error, "");
}

// A whole practice match, the local player always rolling and always pressing the first
// highlighted pawn, in each rule set; the client's Random is seeded.
TEST(QtPractice, AWholeMatchPlayedByPressesReachesItsEndInEveryMode) {
    struct Case {
        MyGameMode mode;
        std::uint64_t seed;
    };
    for (const Case& c : {Case{MyGameMode::Classic, 5}, Case{MyGameMode::Master, 6}, Case{MyGameMode::Quick, 7}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        SeededRandom random(c.seed);
        PracticeScreen practice(random, c.mode);
        Screen& elements = practice.Elements();
        const bool locked = c.mode != MyGameMode::Classic;
        for (int p = 0; p < kPositions; ++p) {
            EXPECT_EQ(elements.Image("HomeLock" + std::to_string(p)).IsVisible(), locked);
        }
        int rolls = 0, presses = 0;
        bool jointShown = false;
        const double limit = 6 * 60 * 60;
        while (!practice.Ended() && practice.Clock().Now() < limit) {
            practice.Advance(0.05);
            if (practice.MayRoll()) {
                practice.PressDice();
                ASSERT_FALSE(practice.MayRoll());
                ++rolls;
                continue;
            }
            for (int i = 0; i < kPawnsPerSeat; ++i) {
                if (!practice.Highlighted(i)) continue;
                practice.PressPawn(0, i);
                ASSERT_TRUE(practice.Moving()) << "a press on highlighted pawn " << i << " did not move it";
                ++presses;
                break;
            }
            for (int p = 0; p < kPositions && !jointShown; ++p) {
                for (int i = 0; i < kPawnsPerSeat; ++i) {
                    jointShown = jointShown || elements.Image(LudoBoard::PawnElementName(p, i) + "TopMultiple").IsVisible();
                }
            }
        }
        ASSERT_TRUE(practice.Ended()) << "the match did not end";
        EXPECT_TRUE(practice.Game().Over());
        const sim::MatchRecord& record = practice.Record();
        EXPECT_EQ(record.error, "");
        EXPECT_FALSE(record.turnCapReached);
        ASSERT_EQ(record.placings.size(), 4u);
        EXPECT_EQ(std::set<int>(record.placings.begin(), record.placings.end()), (std::set<int>{0, 1, 2, 3}));
        EXPECT_GT(rolls, 10);
        EXPECT_GT(presses, 0);
        EXPECT_EQ(jointShown, c.mode == MyGameMode::Master);
        EXPECT_FALSE(practice.MayRoll());
        EXPECT_EQ(elements.MissingElements(), std::vector<std::string>{});
        EXPECT_NE(practice.Game().PlacingsText().find("You"), std::string::npos);
    }
}

// A new game on the same client, its screen made afresh while the last game's pawns were
// still hopping: the new game starts from its own seats, with every pawn in its base.
TEST(QtPractice, ANewGameReplacesAMatchLeftInTheMiddleOfAMove) {
    testing::TestApplication();
    ManualClock clock;
    MemoryPreferences preferences;
    NullLog log;
    SeededRandom random(21);
    PlayerSession session;
    const auto ports = [&](Screen& screen) {
        return PracticeGamePorts{session, clock, screen, preferences, log, random, {}, {}, {}};
    };
    auto screen = std::make_unique<QtScreen>(MatchLayout::kScreenName, clock);
    MatchScreenLayout::Build(*screen);
    OfflineTable table = PracticeSeats(random, MyGameMode::Classic);
    table.firstSeat = 1;
    auto game = std::make_unique<PracticeGame>(ports(screen->Elements()), table);
    game->Start();
    double waited = 0;
    while (game->Controller().game().MovesInFlight() == 0 && waited < 600) {
        clock.Advance(clock.FrameInterval());
        waited += clock.FrameInterval();
        screen->Elements().Button("Dice0").Click();  // the local player only rolls
    }
    ASSERT_GT(game->Controller().game().MovesInFlight(), 0) << "no bot moved";
    game.reset();
    screen.reset();

    screen = std::make_unique<QtScreen>(MatchLayout::kScreenName, clock);
    MatchScreenLayout::Build(*screen);
    game = std::make_unique<PracticeGame>(ports(screen->Elements()), PracticeSeats(random, MyGameMode::Classic));
    auto recorder = std::make_unique<sim::MatchRecorder>(game->Controller(), sim::RecorderOptions{});
    game->Start();
    const MatchState& match = game->Controller().state();
    ASSERT_EQ(match.playerObjects.size(), 4u);
    EXPECT_EQ(match.currentPlayerIndex, 0);
    EXPECT_EQ(match.CurrentPlayer(), match.playerObjects[0].get());
    clock.Advance(0.2);  // the ready wait
    recorder->AfterStep();
    EXPECT_TRUE(screen->Elements().Button("Dice0").IsInteractable());
    for (int id = 0; id < kPawnCount; ++id) {
        const LudoPawnController& pawn = game->Controller().board().Pawn(static_cast<PawnId>(id));
        EXPECT_EQ(pawn.currentPosition(), -1);
        EXPECT_EQ(pawn.picture().Position(), BasePlace(PositionOf(static_cast<PawnId>(id)), IndexOf(static_cast<PawnId>(id))));
    }
    clock.Advance(5);  // nothing of the old game is left to run
    recorder->AfterStep();
    EXPECT_EQ(recorder->Record().error, "");
    EXPECT_EQ(screen->Elements().MissingElements(), std::vector<std::string>{});
    recorder.reset();
    game.reset();
}

}  // namespace
}  // namespace tavorin
