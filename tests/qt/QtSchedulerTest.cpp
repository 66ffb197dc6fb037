/*
 * Runs QtScheduler on the real Qt event loop and real time, so the tests wait by pumping events
 * through SpinUntil rather than by moving a clock.
 */
#include "platform/qt/QtScheduler.h"
#include "tests/qt/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <vector>

namespace tavorin {
namespace {

// Spins the Qt event loop until `done` holds or a few seconds have passed.
bool SpinUntil(const std::function<bool()>& done) {
    QElapsedTimer deadline;
    deadline.start();
    while (!done()) {
        if (deadline.elapsed() > 5000) return false;
        // The 10 ms limit hands control back even while events keep coming, so `done` and the
        // deadline are looked at again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(QtScheduler, DelayedCallsAndFrameTasksRunWhenTheEventLoopSpins) {
    testing::TestApplication();
    QtScheduler scheduler;
    bool called = false;
    double calledAt = -1;
    int frames = 0;
    double frameTimeSum = 0;
    scheduler.After(0.05, [&] {
        called = true;
        calledAt = scheduler.Now();
    });
    scheduler.OnFrame([&](double frameTime) {
        ++frames;
        frameTimeSum += frameTime;
    });
    EXPECT_FALSE(called) << "a call never runs inside the call that scheduled it";
    ASSERT_TRUE(SpinUntil([&] { return called && frames >= 3; }));
    // Only a lower bound holds here, since a busy machine may run the call later than asked.
    EXPECT_GE(calledAt, 0.05);
    EXPECT_GT(frameTimeSum, 0.0);
    EXPECT_GE(scheduler.FrameRate(), 1.0);
}

TEST(QtScheduler, RepeatingAndNamedCallsFollowTheSchedulersRules) {
    testing::TestApplication();
    QtScheduler scheduler;
    std::vector<std::string> ran;
    int repeats = 0;
    scheduler.Every(0, 0.01, [&] { ++repeats; });
    // Two calls under one name: the second takes the place of the first, so "first" never runs
    // although it was due earlier, at 0.02 s against 0.03 s.
    scheduler.Invoke("StartGameWithBots", 0.02, [&] { ran.push_back("first"); });
    scheduler.Invoke("StartGameWithBots", 0.03, [&] { ran.push_back("replacement"); });
    scheduler.Invoke("AddBots", 0.01, [&] { ran.push_back("cancelled"); });
    scheduler.CancelInvoke("AddBots");
    bool last = false;
    // 0.1 s lies past the named calls' delays of 0.01, 0.02 and 0.03 s, so a call wrongly kept
    // would be due before the checks.
    scheduler.After(0.1, [&] { last = true; });
    ASSERT_TRUE(SpinUntil([&] { return last; }));
    EXPECT_EQ(ran, std::vector<std::string>{"replacement"});
    EXPECT_GE(repeats, 2);
    EXPECT_FALSE(scheduler.IsInvoking("StartGameWithBots"));
}

TEST(QtScheduler, NothingRunsAfterTheSchedulerIsGone) {
    testing::TestApplication();
    bool called = false;
    {
        QtScheduler scheduler;
        scheduler.After(0, [&] { called = true; });
    }
    // A second scheduler keeps the same event loop turning for 0.05 s, which gives a call left
    // behind by the destroyed one its chance to run.
    QtScheduler witness;
    bool witnessed = false;
    witness.After(0.05, [&] { witnessed = true; });
    ASSERT_TRUE(SpinUntil([&] { return witnessed; }));
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tavorin
