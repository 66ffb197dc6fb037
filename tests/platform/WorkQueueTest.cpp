/*
 * Checks two queues that run a job and then its completion, which receives the job's exception or
 * a null pointer on success. InlineWorkQueue does both inside Post. ThreadWorkQueue runs jobs on a
 * worker thread and holds each completion until the main thread advances the clock the queue was
 * given.
 */
#include "platform/WorkQueue.h"
#include "platform/sim/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace tavorin {
namespace {

TEST(InlineWorkQueue, RunsJobAndCompletionAtOnceAndPassesFailures) {
    InlineWorkQueue queue;
    std::vector<std::string> order;
    queue.Post([&] { order.push_back("job"); }, [&](std::exception_ptr e) { order.push_back(e ? "failed" : "done"); });
    queue.Post([] { throw std::runtime_error("server gone"); }, [&](std::exception_ptr e) {
        ASSERT_TRUE(e);
        try {
            // An exception_ptr cannot be looked into directly; throwing it again is how the
            // completion gets at the type and message.
            std::rethrow_exception(e);
        } catch (const std::runtime_error& error) {
            order.push_back(error.what());
        }
    });
    EXPECT_EQ(order, (std::vector<std::string>{"job", "done", "server gone"}));
}

TEST(ThreadWorkQueue, RunsJobsOffTheMainThreadInOrderAndCompletesOnItsFrames) {
    ManualClock clock;
    ThreadWorkQueue queue(clock);
    const auto mainThread = std::this_thread::get_id();
    std::atomic<int> ran{0};
    std::vector<int> jobOrder;  // touched by the worker only
    std::vector<int> completions;
    bool offMainThread = true;
    for (int i = 0; i < 20; ++i) {
        // The index is captured by value because the job may run after the loop has moved on or
        // ended.
        queue.Post([&, i] {
            offMainThread &= std::this_thread::get_id() != mainThread;
            jobOrder.push_back(i);
            ++ran;
        }, [&, i](std::exception_ptr) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            completions.push_back(i);
        });
    }
    // Completions arrive only on frames of the main thread; wait for the worker, bounded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (completions.size() < 20 && std::chrono::steady_clock::now() < deadline) {
        // Each step is one frame at 60 per second, which gives finished jobs a chance to complete;
        // the yield then lets the worker run.
        clock.Advance(1.0 / 60.0);
        std::this_thread::yield();
    }
    // Fatal, because the loop below indexes 20 entries and the wait may have ended on its deadline
    // instead.
    ASSERT_EQ(completions.size(), 20u);
    EXPECT_TRUE(offMainThread);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(jobOrder[i], i);
        EXPECT_EQ(completions[i], i);
    }
}

}  // namespace
}  // namespace tavorin
