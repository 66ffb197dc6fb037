/*
 * Runs glides on a ManualClock, so time passes only inside Advance and the callbacks' effects can
 * be checked right after it. Glide takes the two end points, a duration, a delay, a callback for
 * each frame's point and one for the end, and returns a handle for cancelling.
 */
#include "ludo/Tweener.h"
#include "platform/sim/ManualClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavorin {
namespace {

TEST(Tweener, GlidesLinearlyReportingEveryFrameThenTheEnd) {
    ManualClock clock(0.1);
    Tweener tweener(clock);
    std::vector<Vec2> points;
    bool ended = false;
    // The end callback checks that the exact target was already reported before it ran.
    tweener.Glide({0, 0}, {10, 20}, 0.4, 0.0, [&](Vec2 p) { points.push_back(p); }, [&] {
        ended = true;
        EXPECT_EQ(points.back(), (Vec2{10, 20}));
    });
    clock.Advance(0.2);
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(points.front(), (Vec2{0, 0}));
    // Half of the 0.4 seconds has passed, so the point is halfway: (5, 10).
    EXPECT_NEAR(points.back().x, 5.0f, 1e-4);
    EXPECT_NEAR(points.back().y, 10.0f, 1e-4);
    EXPECT_FALSE(ended);
    clock.Advance(0.3);
    EXPECT_TRUE(ended);
    EXPECT_EQ(tweener.ActiveCount(), 0u);
}

TEST(Tweener, EndsAtTheTimedMomentWhateverTheFrameRate) {
    // The 0.5 frame is longer than the whole glide, yet the end must be stamped 0.26 + 0.13 =
    // 0.39, not 0.5.
    for (const double frame : {1.0 / 60.0, 0.5}) {
        ManualClock clock(frame);
        Tweener tweener(clock);
        double endedAt = -1;
        tweener.Glide({0, 0}, {1, 1}, 0.13, 0.26, nullptr, [&] { endedAt = clock.Now(); });
        clock.Advance(1.0);
        EXPECT_NEAR(endedAt, 0.39, 1e-9) << "frame interval " << frame;
    }
}

TEST(Tweener, GlidesWithEqualTimingsEndInTheOrderTheyStarted) {
    ManualClock clock;
    Tweener tweener(clock);
    std::vector<int> order;
    tweener.Glide({0, 0}, {1, 0}, 0.13, 0.0, nullptr, [&] { order.push_back(1); });
    tweener.Glide({0, 0}, {1, 0}, 0.13, 0.0, nullptr, [&] { order.push_back(2); });
    clock.Advance(1.0);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(Tweener, ACancelledGlideStopsAndNeverEnds) {
    ManualClock clock;
    Tweener tweener(clock);
    bool ended = false;
    const auto handle = tweener.Glide({0, 0}, {1, 0}, 0.5, 0.0, nullptr, [&] { ended = true; });
    clock.Advance(0.2);
    tweener.Cancel(handle);
    // Runs well past 0.5, when the glide would have ended.
    clock.Advance(1.0);
    EXPECT_FALSE(ended);
    EXPECT_FALSE(tweener.IsActive(handle));
}

}  // namespace
}  // namespace tavorin
