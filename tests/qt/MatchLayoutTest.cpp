/*
 * Checks the Qt match layout against the names the board asks for: lookups on a built screen go
 * through its element set, which records what the layout cannot answer, and the tests read that
 * record afterwards.
 */
#include "ludo/LudoBoard.h"
#include "ludo/MatchState.h"
#include "ludo/SeatColors.h"
#include "platform/qt/BoardView.h"
#include "platform/qt/MatchLayout.h"
#include "platform/qt/QtScreen.h"
#include "platform/sim/ManualClock.h"
#include "tests/qt/QtTestApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavorin {
namespace {

TEST(QtMatchLayout, HasEveryElementTheBoardLooksUp) {
    // Qt needs its application object before any widget is constructed, so this comes ahead of the
    // screen.
    testing::TestApplication();
    ManualClock clock;
    QtScreen screen(MatchLayout::kScreenName, clock);
    MatchLayout::Build(screen);
    MatchState match;
    LudoBoard board(screen.Elements(), match);
    board.Start(480);
    board.TintPositions(SeatColorsForTurn(1));
    EXPECT_EQ(screen.Elements().MissingElements(), std::vector<std::string>{});
    EXPECT_EQ(screen.Elements().Policy(), ElementSet::Lookup::LayoutOnly);
    EXPECT_EQ(screen.Name(), "GameScene");
}

TEST(QtMatchLayout, LookupsTheLayoutCannotAnswerAreRecordedOnceEach) {
    testing::TestApplication();
    ManualClock clock;
    QtScreen screen(MatchLayout::kScreenName, clock);
    MatchLayout::Build(screen);
    Screen& elements = screen.Elements();
    elements.Image("Scoreboard").SetVisible(false);
    // Repeats the name and kind of the line above, so the expected list still holds one
    // "Scoreboard (picture)".
    elements.Image("Scoreboard");
    elements.Button(LudoBoard::kBoardElement);  // a name the layout has, asked for as another kind
    EXPECT_EQ(elements.MissingElements(), (std::vector<std::string>{"Scoreboard (picture)", "Board (button)"}));
    // Being looked up, even changed through SetVisible, does not make a name count as present.
    EXPECT_FALSE(elements.Has("Scoreboard"));
}

}  // namespace
}  // namespace tavorin
