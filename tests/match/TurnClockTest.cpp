#include "match/UpdatePlayerTimer.h"

#include "platform/Log.h"
#include "platform/sim/ManualClock.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

struct ClockCase {
    int position;
    double runSeconds;
    bool warned;
    int timeOuts;  // calls of the local expiry
};

TEST(TurnClock, WarnsBelowAQuarterAndOnlyTheLocalClockEndsTheTurn) {
    const std::vector<ClockCase> cases = {
        {0, 14.9, false, 0}, {0, 15.1, true, 0}, {0, 20.1, true, 1}, {2, 25.0, true, 0},
    };
    for (const ClockCase& c : cases) {
        ManualClock clock(0.05);
        Screen screen("GameScene", clock, ElementSet::Lookup::CreateOnFirstUse);
        NullLog log;
        int timeOuts = 0;
        UpdatePlayerTimer timer(screen, clock, log, c.position, [&] {
            ++timeOuts;
        });
        timer.Show();
        clock.Advance(c.runSeconds);
        EXPECT_EQ(timer.WarningPlayed(), c.warned) << c.position << " " << c.runSeconds;
        // The local clock asks once per frame while run out; the first ask is what counts.
        EXPECT_EQ(timeOuts > 0 ? 1 : 0, c.timeOuts) << c.position << " " << c.runSeconds;
        EXPECT_EQ(screen.Sound("Timer" + std::to_string(c.position) + "Warning").PlayCount(), c.warned ? 1 : 0);
    }
}

TEST(TurnClock, PauseHoldsTheRingAndRestartGivesAFullOne) {
    ManualClock clock(0.05);
    Screen screen("GameScene", clock, ElementSet::Lookup::CreateOnFirstUse);
    NullLog log;
    int timeOuts = 0;
    UpdatePlayerTimer timer(screen, clock, log, 0, [&] { ++timeOuts; });
    timer.Show();
    clock.Advance(19.0);
    timer.Pause();
    const float held = timer.Fill();
    clock.Advance(30.0);
    EXPECT_FLOAT_EQ(timer.Fill(), held);
    EXPECT_EQ(timeOuts, 0);
    timer.RestartTimer();  // the roll settled after 19 s: a fresh 20 s to choose
    EXPECT_FLOAT_EQ(timer.Fill(), 1.0f);
    clock.Advance(19.0);
    EXPECT_EQ(timeOuts, 0);
    // The warning sounded once in the first run and never again.
    EXPECT_EQ(screen.Sound("Timer0Warning").PlayCount(), 1);
    timer.Hide();
    EXPECT_FLOAT_EQ(timer.Fill(), 1.0f);
}

}  // namespace
}  // namespace tavorin
