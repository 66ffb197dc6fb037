#include "MatchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavorin {
namespace {

using testing::Services;

int Mod4(int v) { return ((v % 4) + 4) % 4; }

struct TableCase {
    const char* label;
    int humans;
    int bots;
    MyGameType type;
    bool diagonal;
};

// Every client orders the same seats the same way, puts its own seat at the bottom, and
// places the others so that the board is the same board on every client: the screen
// positions of any two seats lie the same number of quarter turns apart everywhere. Then
// whole matches keep every board equal.
TEST(SeatPlacement, EveryClientOrdersSeatsAlikeAndKeepsTheBoardsGeometry) {
    const std::vector<TableCase> cases = {
        {"two seats, opponent opposite", 2, 0, MyGameType::TwoPlayer, true},
        {"two seats, opponent beside", 2, 0, MyGameType::TwoPlayer, false},
        {"one human one bot beside", 1, 1, MyGameType::TwoPlayer, false},
        {"three seats with a bot", 2, 1, MyGameType::FourPlayer, true},
        {"three players at a private table", 3, 0, MyGameType::Private, true},
        {"two humans two bots", 2, 2, MyGameType::FourPlayer, true},
        {"four humans", 4, 0, MyGameType::FourPlayer, true},
    };
    std::uint64_t seed = 91;
    for (const TableCase& c : cases) {
        Services services;
        TableOptions o;
        o.humans = c.humans;
        o.bots = c.bots;
        o.type = c.type;
        o.secondPlayerOnDiagonal = c.diagonal;
        o.seed = seed++;
        MultiClientTable& table = services.Table(o);
        ASSERT_TRUE(table.Gather()) << c.label << ": " << table.Error();
        table.StartAll();
        const int n = c.humans + c.bots;
        std::vector<std::string> ids;
        for (const auto& seat : table.gui(0).state().playerObjects) ids.push_back(seat->id);
        ASSERT_EQ(static_cast<int>(ids.size()), n) << c.label;
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << c.label;
        for (int h = 0; h < table.HumanCount(); ++h) {
            GameGUIController& gui = table.gui(h);
            std::vector<std::string> mine;
            for (const auto& seat : gui.state().playerObjects) mine.push_back(seat->id);
            EXPECT_EQ(mine, ids) << c.label << " client " << h;
            EXPECT_EQ(gui.state().playerObjects[gui.state().myIndex]->id, table.human(h).id) << c.label;
            EXPECT_EQ(gui.PositionOfSeat(gui.state().myIndex), 0) << c.label;
            std::vector<bool> used(4, false);
            for (int s = 0; s < n; ++s) {
                const int p = gui.PositionOfSeat(s);
                ASSERT_GE(p, 0) << c.label;
                EXPECT_FALSE(used[p]) << c.label << ": two seats at position " << p;
                used[p] = true;
                for (int t = 0; t < n; ++t) {
                    // Seat t's start lies this many quarters of the loop past seat s's start.
                    const int quarters = Mod4(gui.PositionOfSeat(t) - p);
                    const int expected = n == 2 && c.diagonal ? Mod4(2 * (t - s)) : Mod4(t - s);
                    EXPECT_EQ(quarters, expected) << c.label << " client " << h << " seats " << s << "," << t;
                }
            }
            Screen& screen = *table.human(h).MatchScreen();
            for (int p = 0; p < 4; ++p) {
                EXPECT_EQ(screen.Image("Player" + std::to_string(p)).IsVisible(), used[p])
                    << c.label << " client " << h << " panel " << p;
                EXPECT_EQ(gui.board().Pawn(p, 0).picture().IsVisible(), used[p])
                    << c.label << " client " << h << " pawns " << p;
            }
        }
        EXPECT_EQ(table.Play(), MatchOutcome::Ended) << c.label << ": " << table.Error();
    }
}

}  // namespace
}  // namespace tavorin
