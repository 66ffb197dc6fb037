// The match controller over the Qt match screen, in the client's offline practice game:
// presses on the board view and clicks on the real widgets, on a manual clock.
#include "BoardPress.h"
#include "app/Client.h"
#include "app/PracticeSeats.h"
#include "config/StaticStrings.h"
#include "ludo/GameDiceController.h"
#include "ludo/LudoBoard.h"
#include "match/ConnectionLostController.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/qt/BoardView.h"
#include "platform/qt/ListWidget.h"
#include "platform/qt/MatchLayout.h"
#include "platform/qt/MatchScreenLayout.h"
#include "platform/qt/QtScreen.h"
#include "platform/sim/ManualClock.h"
#include "tests/qt/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tavorin {
namespace {

class MatchScreen {
public:
    MatchScreen(std::uint64_t seed, MyGameMode mode) : random_(seed) {
        screen_.Page()->resize(960, 700);
        screen_.Page()->show();
        QApplication::processEvents();
        match_ = std::make_unique<PracticeGame>(
            PracticeGamePorts{client_.playerSession(), clock_, screen_.Elements(), preferences_, log_, random_,
                              [this] { ++leaves_; }, {}, [this] { client_.tableChoice().ForgetRoom(); }},
            PracticeSeats(random_, mode));
        for (int p = 0; p < board::kPositions; ++p) {
            match_->Controller().Timer(p).SetOnFill(MatchScreenLayout::ClockFollower(screen_.Elements(), p));
        }
        match_->Start();
    }
    ~MatchScreen() { match_.reset(); }

    ManualClock& Clock() { return clock_; }
    Screen& Elements() { return screen_.Elements(); }
    GameGUIController& Gui() { return match_->Controller(); }
    PracticeGame& Match() { return *match_; }
    QWidget* Widget(const std::string& name) { return screen_.WidgetOf(name); }
    QPushButton* PushButton(const std::string& name) { return qobject_cast<QPushButton*>(Widget(name)); }
    QString Label(const std::string& name) { return qobject_cast<QLabel*>(Widget(name))->text(); }
    int Leaves() const { return leaves_; }

    // A left-button press on the board view at a point in board units.
    void Press(Vec2 boardUnits) { testing::PressBoard(*view_, boardUnits); }
    bool MayRoll() { return Elements().Button("Dice0").IsVisible() && Elements().Button("Dice0").IsInteractable(); }
    // The first pawn of the local player that is highlighted and pressable, -1 if none.
    int HighlightedPawn() {
        for (int i = 0; i < board::kPawnsPerSeat; ++i) {
            const std::string name = LudoBoard::PawnElementName(0, i);
            if (Elements().Image(name + "Highlight").IsVisible() && Elements().Button(name + "Button").IsInteractable()) {
                return i;
            }
        }
        return -1;
    }
    QImage Grab(const std::string& name) {
        QApplication::processEvents();
        return Widget(name)->grab().toImage();
    }

private:
    testing::ApplicationFirst application_;
    ManualClock clock_;
    MemoryPreferences preferences_;
    NullLog log_;
    SeededRandom random_;
    SystemRandom system_;
    Client client_{ClientPorts{clock_, preferences_, log_, random_, system_}, DeploymentSettings{}};
    QtScreen screen_{MatchLayout::kScreenName, clock_};
    BoardView* view_ = &MatchScreenLayout::Build(screen_);
    std::unique_ptr<PracticeGame> match_;
    int leaves_ = 0;
};

// Whether a pixel is the ring's colour rather than the faint track or the panel.
bool Bright(const QColor& c) { return c.saturation() > 120 && c.value() > 150; }

// A whole offline match, the local player rolling and pressing the first highlighted pawn by
// presses on the board view, in each rule set, to the finish window.
TEST(QtMatchScreen, AWholeOfflinePracticeMatchPlayedByPressesEndsInTheFinishWindowWithThePlacings) {
    struct Case {
        MyGameMode mode;
        std::uint64_t seed;
    };
    for (const Case& c : {Case{MyGameMode::Classic, 3}, Case{MyGameMode::Master, 4}, Case{MyGameMode::Quick, 5}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        MatchScreen screen(c.seed, c.mode);
        GameGUIController& gui = screen.Gui();
        ASSERT_EQ(gui.state().playerObjects.size(), 4u);
        EXPECT_EQ(gui.state().myIndex, 0);
        EXPECT_EQ(screen.Label("Player0Name"), "You");
        for (int p = 1; p < board::kPositions; ++p) EXPECT_FALSE(screen.Label("Player" + std::to_string(p) + "Name").isEmpty());
        int rolls = 0, presses = 0;
        while (!gui.FinishWindowActive && screen.Clock().Now() < 6 * 60 * 60) {
            screen.Clock().Advance(0.05);
            if (screen.MayRoll()) {
                screen.Press(MatchLayout::DicePlace(0));
                ASSERT_FALSE(screen.MayRoll()) << "a press on the dice did not roll it";
                ++rolls;
                continue;
            }
            const int pawn = screen.HighlightedPawn();
            if (pawn < 0) continue;
            screen.Press(screen.Elements().Image(LudoBoard::PawnElementName(0, pawn)).Position());
            ASSERT_GT(gui.game().MovesInFlight(), 0) << "a press on highlighted pawn " << pawn << " did not move it";
            ++presses;
        }
        ASSERT_TRUE(gui.FinishWindowActive) << "the match did not end";
        std::printf("match over after %.0f s of play, %d rolls, %d presses\n", screen.Clock().Now(), rolls, presses);
        EXPECT_GT(rolls, 5);
        EXPECT_GT(presses, 0);
        EXPECT_TRUE(screen.Widget("GameFinishWindow")->isVisible());

        // Every seat has its row, in the order of finishing, with its place badge; only the
        // local player's row is highlighted.
        ASSERT_EQ(gui.playersFinished.size(), 4u);
        std::set<std::string> ids;
        for (int r = 0; r < 4; ++r) {
            SCOPED_TRACE(r);
            const std::string row = "FinishRow" + std::to_string(r);
            const auto& seat = gui.playersFinished[r];
            ids.insert(seat->id);
            EXPECT_TRUE(screen.Widget(row)->isVisible());
            EXPECT_EQ(screen.Label(row + "Name").toStdString(), seat->name);
            EXPECT_EQ(screen.Elements().Image(row + "Avatar").Image(), seat->avatar);
            EXPECT_EQ(screen.Elements().Image(row + "Place").Image().name, "place/" + std::to_string(r + 1));
            EXPECT_EQ(screen.Widget(row + "Highlight")->isVisible(), seat->id == PracticeGame::kLocalId);
        }
        EXPECT_EQ(ids.size(), 4u);
        // The winner's panel wears the crown; the finished seats their badges.
        const int winnerPosition = gui.PositionOfSeat(gui.GetPlayerPosition(gui.playersFinished[0]->id));
        EXPECT_TRUE(screen.Widget("Player" + std::to_string(winnerPosition) + "Crown")->isVisible());
        EXPECT_FALSE(screen.Widget("FinishPrize2")->isVisible());
        EXPECT_NE(screen.Match().PlacingsText().find("You"), std::string::npos);
        // The highlight tag of the local row is drawn.
        int localRow = 0;
        while (gui.playersFinished[localRow]->id != PracticeGame::kLocalId) ++localRow;
        const QImage tag = screen.Grab("FinishRow" + std::to_string(localRow) + "Highlight");
        const QColor middle = tag.pixelColor(tag.width() / 2 + 12, 3);
        EXPECT_GT(middle.red(), 200) << middle.name().toStdString();
        EXPECT_GT(middle.green(), 180);

        // Leave from the finish window: the way to the menu.
        screen.PushButton("FinishLeaveButton")->click();
        EXPECT_EQ(screen.Leaves(), 1);
        EXPECT_EQ(screen.Elements().MissingElements(), std::vector<std::string>{});
    }
}

TEST(QtMatchScreen, TheCurrentSeatsClockIsARingAroundItsAvatarThatEmptiesClockwise) {
    MatchScreen screen(8, MyGameMode::Classic);
    screen.Clock().Advance(0.2);  // the ready wait: the local player begins
    ASSERT_TRUE(screen.MayRoll());
    EXPECT_TRUE(screen.Widget("Timer0")->isVisible());
    for (int p = 1; p < board::kPositions; ++p) EXPECT_FALSE(screen.Widget("Timer" + std::to_string(p))->isVisible());

    // Points on the ring of the 72-pixel avatar: top, right (a quarter on), left (three
    // quarters on). The fitted ring's radius is 32 − 2.5 units at 72/64 pixels per unit.
    const double scale = MatchScreenLayout::kAvatarSide / PicturePainter::kAvatarSize;
    const double radius = (PicturePainter::kAvatarSize / 2 - PicturePainter::kClockWidth / 2) * scale;
    const double c = MatchScreenLayout::kAvatarSide / 2.0;
    const auto at = [&](const QImage& image, double degrees) {
        const double a = degrees * M_PI / 180;
        return image.pixelColor(static_cast<int>(c + radius * std::sin(a)), static_cast<int>(c - radius * std::cos(a)));
    };
    QImage full = screen.Grab("Player0Avatar");
    EXPECT_TRUE(Bright(at(full, 0)));
    EXPECT_TRUE(Bright(at(full, 90)));
    EXPECT_TRUE(Bright(at(full, 270)));
    EXPECT_GT(at(full, 90).green(), 150);

    // 8 s of 20: 0.6 left, still green, the last three quarters' point already empty.
    screen.Clock().Advance(8);
    EXPECT_NEAR(screen.Gui().Timer(0).Fill(), 0.6, 0.01);
    QImage later = screen.Grab("Player0Avatar");
    EXPECT_TRUE(Bright(at(later, 90)));
    EXPECT_FALSE(Bright(at(later, 270)));
    // 4 s more: 0.4, amber.
    screen.Clock().Advance(4);
    const QColor amber = at(screen.Grab("Player0Avatar"), 90);
    EXPECT_GT(amber.red(), 200);
    EXPECT_LT(amber.blue(), 80);
    EXPECT_GT(amber.green(), 120);
    EXPECT_LT(amber.green(), 220);

    // The roll pauses the ring; once the dice settles it is full again.
    const std::string paused = screen.Elements().Image("Timer0").Image().name;
    screen.Press(MatchLayout::DicePlace(0));
    screen.Clock().Advance(0.1);
    EXPECT_EQ(screen.Elements().Image("Timer0").Image().name, paused);
    screen.Clock().Advance(GameDiceController::kRollSeconds + 0.1);
    EXPECT_EQ(screen.Elements().Image("Timer0").Image().name, "clock/1000");
    EXPECT_EQ(screen.Elements().MissingElements(), std::vector<std::string>{});
}

TEST(QtMatchScreen, AChatPhraseOrEmojiClickedShowsInTheLocalBubbleAndTheBubbleGoesAway) {
    MatchScreen screen(9, MyGameMode::Classic);
    QPushButton* chat = screen.PushButton("ChatButton");
    ASSERT_NE(chat, nullptr);
    EXPECT_FALSE(screen.Widget("ChatWindow")->isVisible());
    chat->click();
    EXPECT_TRUE(screen.Widget("ChatWindow")->isVisible());
    EXPECT_EQ(chat->text(), "X");

    auto* phrases = static_cast<ListWidget*>(screen.Widget("ChatPhrases"));
    ASSERT_EQ(phrases->BuiltRowCount(), static_cast<int>(StaticStrings::chatMessages.size()));
    QWidget* row = phrases->RowWidget(3);
    EXPECT_EQ(row->findChild<QLabel*>("Text")->text().toStdString(), StaticStrings::chatMessages[3]);
    row->findChild<QPushButton*>("Button")->click();
    EXPECT_FALSE(screen.Widget("ChatWindow")->isVisible());
    EXPECT_EQ(chat->text(), "CHAT");
    QWidget* bubble = screen.Widget("Player0")->parentWidget()->findChild<QWidget*>("ChatBubble0Frame");
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_TRUE(screen.Widget("ChatBubble0Text")->isVisible());
    EXPECT_EQ(screen.Label("ChatBubble0Text").toStdString(), StaticStrings::chatMessages[3]);
    EXPECT_FALSE(screen.Widget("ChatBubble0Image")->isVisible());
    for (int p = 1; p < board::kPositions; ++p) {
        EXPECT_FALSE(bubble->parentWidget()->findChild<QWidget*>(QString("ChatBubble%1Frame").arg(p))->isVisible());
    }

    // An emoji replaces the phrase at once; the bubble closes when its animation ends.
    chat->click();
    auto* emoji = static_cast<ListWidget*>(screen.Widget("ChatEmoji"));
    ASSERT_EQ(emoji->BuiltRowCount(), 12);  // the free set only
    emoji->RowWidget(5)->findChild<QPushButton*>("Button")->click();
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_FALSE(screen.Widget("ChatBubble0Text")->isVisible());
    EXPECT_TRUE(screen.Widget("ChatBubble0Image")->isVisible());
    EXPECT_EQ(screen.Elements().Image("ChatBubble0Image").Image().name, "emoji/5");
    const QImage drawn = screen.Grab("ChatBubble0Image");
    EXPECT_GT(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2).alpha(), 200);
    screen.Clock().Advance(kBubbleSeconds + 0.1);
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_EQ(screen.Elements().MissingElements(), std::vector<std::string>{});
}

TEST(QtMatchScreen, ASeatThatLeavesShowsItsMarkerOnAShrunkPanelAndNoLongerOpensItsInformation) {
    MatchScreen screen(11, MyGameMode::Classic);
    GameGUIController& gui = screen.Gui();
    screen.Clock().Advance(0.2);
    const int seat = (gui.state().myIndex + 1) % 4;
    ASSERT_EQ(gui.PositionOfSeat(seat), 1);
    QApplication::processEvents();
    const QRect before = screen.Widget("Player1Avatar")->geometry();
    EXPECT_FALSE(screen.Widget("Player1LeftRoom")->isVisible());

    gui.OnPlayerLeftRoom(RoomPlayer{2, gui.state().playerObjects[seat]->id, gui.state().playerObjects[seat]->id});
    QApplication::processEvents();
    EXPECT_TRUE(screen.Widget("Player1LeftRoom")->isVisible());
    EXPECT_TRUE(screen.Label("Player1Name").isEmpty());
    EXPECT_EQ(screen.Elements().Sound("Player1LeftRoomAudio").PlayCount(), 1);
    // The panel's body is drawn at 0.8: its avatar moves inwards, keeping its size.
    const QRect after = screen.Widget("Player1Avatar")->geometry();
    EXPECT_EQ(after.size(), before.size());
    EXPECT_GT(after.left(), before.left());
    EXPECT_GT(after.top(), before.top());
    const QImage marker = screen.Grab("Player1LeftRoom");
    EXPECT_GT(marker.pixelColor(marker.width() / 2 + 4, marker.height() / 2 + 4).red(), 200);

    screen.PushButton("Player1AvatarButton")->click();
    EXPECT_FALSE(screen.Widget("PlayerInfoWindow")->isVisible());
    EXPECT_EQ(screen.Elements().MissingElements(), std::vector<std::string>{});
}

TEST(QtMatchScreen, ASeatsProfileButtonOpensItsInformationWithoutAFriendToAddOffline) {
    MatchScreen screen(10, MyGameMode::Classic);
    GameGUIController& gui = screen.Gui();
    EXPECT_FALSE(screen.Widget("Player0AvatarButton")->isVisible());
    screen.PushButton("Player2AvatarButton")->click();
    ASSERT_TRUE(screen.Widget("PlayerInfoWindow")->isVisible());
    const int seat = (gui.state().myIndex + 2) % 4;
    EXPECT_EQ(screen.Label("PlayerInfoName").toStdString(), gui.state().playerObjects[seat]->name);
    EXPECT_EQ(screen.Label("PlayerInfoName"), screen.Label("Player2Name"));
    EXPECT_FALSE(screen.Label("PlayerInfoGamesPlayed").isEmpty());
    // The practice game is offline: no friend to add, and the button does nothing.
    EXPECT_FALSE(screen.Widget("PlayerInfoAddFriendButton")->isVisible());
    screen.PushButton("PlayerInfoAddFriendButton")->click();
    EXPECT_FALSE(screen.Widget("AddedFriendWindow")->isVisible());

    // The no-connection dialog of the same screen, on a device without network.
    bool quit = false;
    ConnectionLostController lost(screen.Elements(), false, [&quit] { quit = true; });
    EXPECT_TRUE(screen.Widget("ConnectionLostWindow")->isVisible());
    screen.PushButton("ConnectionLostQuitButton")->click();
    EXPECT_TRUE(quit);
    EXPECT_EQ(screen.Elements().MissingElements(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tavorin
