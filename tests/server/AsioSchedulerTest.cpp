/*
 * Tests how AsioScheduler orders, times, cancels and repeats calls when an io_context drives it.
 * The first two tests queue calls and let RunUntil turn the loop until the calls have left their
 * marks in captured locals; the last one stops the scheduler and steps it by hand. Loop and calls
 * run on the test's own thread, so those locals need no lock.
 */
#include "services/server/AsioScheduler.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tavorin::server {
namespace {

// Runs the loop until `done` or a second has passed.
template <class Done>
void RunUntil(boost::asio::io_context& io, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        // A context that ran out of work stays stopped and would return at once from later run
        // calls, so it is restarted before each turn. The 20 ms slice lets the condition and the
        // deadline be checked even when no handler is ready.
        io.restart();
        io.run_one_for(std::chrono::milliseconds(20));
    }
}

TEST(AsioScheduler, DueCallsRunInDueOrderWithTiesInSchedulingOrderAtTheirDueTime) {
    boost::asio::io_context io;
    AsioScheduler scheduler(io);
    std::vector<std::string> order;
    std::vector<double> times;
    scheduler.After(0.03, [&] { order.push_back("late"); });
    scheduler.After(0.01, [&] {
        order.push_back("first");
        times.push_back(scheduler.Now());
    });
    scheduler.After(0.01, [&] { order.push_back("tie"); });
    const auto cancelled = scheduler.After(0.02, [&] { order.push_back("cancelled"); });
    scheduler.Cancel(cancelled);
    RunUntil(io, [&] { return order.size() >= 3; });

    EXPECT_EQ(order, (std::vector<std::string>{"first", "tie", "late"}));
    ASSERT_EQ(times.size(), 1u);
    EXPECT_DOUBLE_EQ(times[0], 0.01) << "a call sees the time it was due";
    EXPECT_GE(scheduler.Elapsed(), 0.03);
}

TEST(AsioScheduler, ACallScheduledByACallOrBetweenStepsRunsOnALaterStep) {
    boost::asio::io_context io;
    AsioScheduler scheduler(io);
    std::vector<std::string> order;
    scheduler.After(0, [&] {
        scheduler.After(0, [&] { order.push_back("inner"); });
        order.push_back("outer");
    });
    EXPECT_TRUE(order.empty()) << "nothing runs inside the call that scheduled it";
    RunUntil(io, [&] { return order.size() >= 2; });
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "inner"}));

    // A step the node takes on its own (a frame came in) runs what is due and no more.
    int repeats = 0;
    const auto every = scheduler.Every(0, 0.01, [&] { ++repeats; });
    RunUntil(io, [&] { return repeats >= 3; });
    EXPECT_GE(repeats, 3);
    scheduler.Cancel(every);
    // Neither the posted step nor 40 ms of the loop, four periods of 10 ms, may raise the count
    // once the repeating call is cancelled.
    const int stopped = repeats;
    boost::asio::post(io, [&] { scheduler.Step(); });
    io.restart();
    io.run_for(std::chrono::milliseconds(40));
    EXPECT_EQ(repeats, stopped);
}

TEST(AsioScheduler, AHaltedSchedulerRunsNothingUntilItStepsAgain) {
    boost::asio::io_context io;
    AsioScheduler scheduler(io);
    bool ran = false;
    scheduler.After(0.01, [&] { ran = true; });
    scheduler.Halt();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    io.restart();
    io.poll();  // the cancelled wait's own completion, which does nothing
    EXPECT_FALSE(ran);
    // The call's 10 ms passed during the 20 ms sleep, so this step runs it without the loop.
    scheduler.Step();
    EXPECT_TRUE(ran) << "it was due by then";
}

}  // namespace
}  // namespace tavorin::server
