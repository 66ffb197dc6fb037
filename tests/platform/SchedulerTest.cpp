/*
 * Checks the timing rules of a clock that moves only when told to, through Advance, RunNext or
 * RunUntilIdle, and runs the calls that fall due on the way. The tests cover single, repeating,
 * named and per-frame calls, the order in which they run, and how they are cancelled or scheduled
 * again from inside a running call.
 */
#include "platform/sim/ManualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavorin {
namespace {

TEST(ManualClock, RunsDelayedCallsInDueOrderWithTiesInSchedulingOrder) {
    ManualClock clock;
    std::vector<std::string> ran;
    // Scheduled first but due last, so the due time must win over the order of scheduling.
    clock.After(2.0, [&] { ran.push_back("b@" + std::to_string(clock.Now())); });
    clock.After(1.0, [&] { ran.push_back("a1"); });
    clock.After(1.0, [&] { ran.push_back("a2"); });
    clock.Advance(0.5);
    EXPECT_TRUE(ran.empty());
    clock.Advance(2.0);
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[0], "a1");
    EXPECT_EQ(ran[1], "a2");
    EXPECT_EQ(ran[2].substr(0, 3), "b@2");
    EXPECT_DOUBLE_EQ(clock.Now(), 2.5);
}

TEST(ManualClock, ZeroDelayNeverRunsInsideTheCallThatScheduledIt) {
    ManualClock clock;
    bool inside = false;
    bool ran = false;
    clock.After(0.0, [&] {
        inside = true;
        // The flag is up while the outer call runs, so this records true only if it starts after
        // the outer call has returned.
        clock.After(0.0, [&] { ran = !inside; });
        inside = false;
    });
    EXPECT_FALSE(ran);
    // An advance by zero is enough for both calls, including the one that is scheduled during it.
    clock.Advance(0.0);
    EXPECT_TRUE(ran);
}

TEST(ManualClock, RepeatingCallsRepeatUntilCancelledEvenFromInside) {
    ManualClock clock;
    int count = 0;
    // Declared ahead of the lambda, which captures it by reference, because its value is known
    // only once Every has returned.
    Scheduler::Handle handle = 0;
    handle = clock.Every(0.1, 0.1, [&] {
        if (++count == 3) clock.Cancel(handle);
    });
    // There is time for far more than three runs, so the count of 3 comes from the cancel inside
    // the call.
    clock.Advance(1.0);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(clock.IsPending(handle));
}

TEST(ManualClock, NamedCallsAreReplacedAndCancelledByName) {
    ManualClock clock;
    std::vector<int> ran;
    clock.Invoke("StartWithBots", 5.0, [&] { ran.push_back(1); });
    clock.Invoke("StartWithBots", 5.0, [&] { ran.push_back(2); });  // replaces the first
    clock.Advance(3.0);
    EXPECT_TRUE(clock.IsInvoking("StartWithBots"));
    clock.Advance(3.0);
    EXPECT_EQ(ran, std::vector<int>{2});
    EXPECT_FALSE(clock.IsInvoking("StartWithBots"));

    clock.Invoke("StartWithBots", 1.0, [&] { ran.push_back(3); });
    clock.CancelInvoke("StartWithBots");
    clock.Advance(2.0);
    EXPECT_EQ(ran, std::vector<int>{2});
}

TEST(ManualClock, ANamedCallMayScheduleItsOwnNameAgain) {
    ManualClock clock;
    int count = 0;
    std::function<void()> again = [&] {
        // The name is scheduled again while its own call is still running; clearing the name after
        // the run would lose the new call. The runs fall at 1, 2 and 3, and then nothing is left.
        if (++count < 3) clock.Invoke("tick", 1.0, again);
    };
    clock.Invoke("tick", 1.0, again);
    clock.Advance(10.0);
    EXPECT_EQ(count, 3);
}

TEST(ManualClock, FramesRunAtTheFrameIntervalOnlyWhileAFrameTaskExists) {
    ManualClock clock(0.25);
    std::vector<double> frames;
    const auto handle = clock.OnFrame([&](double dt) {
        EXPECT_DOUBLE_EQ(dt, 0.25);
        frames.push_back(clock.Now());
    });
    clock.Advance(1.0);
    // Multiples of 0.25 are exact in a double, so the times can be compared with plain equality.
    EXPECT_EQ(frames, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    clock.Cancel(handle);
    clock.Advance(1.0);
    EXPECT_EQ(frames.size(), 4u);
}

TEST(ManualClock, RunNextJumpsStraightToTheNextDueCall) {
    ManualClock clock;
    bool ran = false;
    clock.After(120.0, [&] { ran = true; });
    ASSERT_TRUE(clock.RunNext());
    EXPECT_TRUE(ran);
    EXPECT_DOUBLE_EQ(clock.Now(), 120.0);
    EXPECT_FALSE(clock.RunNext());
}

TEST(ManualClock, RunUntilIdleStopsAtItsLimit) {
    ManualClock clock;
    int count = 0;
    clock.Every(1.0, 1.0, [&] { ++count; });
    // A repeating call leaves the clock with work forever, so the limit has to end the run. The
    // calls at 1 to 5 fit below 5.5, and false tells that it did not become idle.
    EXPECT_FALSE(clock.RunUntilIdle(5.5));
    EXPECT_EQ(count, 5);
}

TEST(ManualClock, CancelledCallsNeverRun) {
    ManualClock clock;
    bool ran = false;
    const auto handle = clock.After(1.0, [&] { ran = true; });
    EXPECT_TRUE(clock.IsPending(handle));
    clock.Cancel(handle);
    clock.Cancel(handle);  // twice is harmless
    clock.Cancel(9999);    // unknown is harmless
    clock.Advance(2.0);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(clock.NextTimerDue().has_value());
}

}  // namespace
}  // namespace tavorin

namespace tavorin {
namespace {

TEST(ManualClock, RepeatingAndFrameTasksKeepTheirOwnStateBetweenRuns) {
    ManualClock clock(0.1);
    std::vector<int> seen;
    // The counter lives inside the lambda, so 1, 2, 3 appears only if the same stored object runs
    // each time. Running a fresh copy would give 1, 1, 1.
    clock.Every(0.1, 0.1, [count = 0, &seen]() mutable { seen.push_back(++count); });
    std::vector<int> frames;
    Scheduler::Handle frame = 0;
    frame = clock.OnFrame([count = 0, &frames, &clock, &frame](double) mutable {
        frames.push_back(++count);
        if (count == 3) clock.Cancel(frame);  // cancelling itself while it runs
    });
    // Ending between two steps keeps rounding out of the result: sums of 0.1 are not exact, and a
    // run due right at the end could fall on either side.
    clock.Advance(0.35);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace tavorin
