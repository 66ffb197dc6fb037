#pragma once
// The scheduler of the node's I/O thread: LoopScheduler's bookkeeping on a steady clock,
// driven by one Asio timer that is armed for the earliest due call. Time moves in steps:
// Now() is the time of the current (or last) step, and the node takes a step (Step()) before
// it handles anything that arrives, so a delay asked for by a handler counts from the moment
// its frame came in. Frame tasks run at a fixed rate while there are any.
//
// Every member is for the I/O thread only.

#include "platform/LoopScheduler.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>

namespace tavorin::server {

class AsioScheduler final : public LoopScheduler {
public:
    static constexpr double kFrameInterval = 1.0 / 60;

    explicit AsioScheduler(boost::asio::io_context& io);
    AsioScheduler(const AsioScheduler&) = delete;
    AsioScheduler& operator=(const AsioScheduler&) = delete;

    Handle After(double delay, Task task) override;
    Handle Every(double firstDelay, double interval, Task task) override;
    Handle OnFrame(FrameTask task) override;

    // Runs every call that has come due by the clock, then arms the timer again.
    void Step();
    // Stops the timer; nothing runs after this until the next Step().
    void Halt();

    // Seconds on the steady clock since the scheduler was made.
    double Elapsed() const;

private:
    void Arm();

    std::chrono::steady_clock::time_point start_;
    boost::asio::steady_timer timer_;
    std::uint64_t generation_ = 0;  // a wait of an older arming finds a newer one and does nothing
    double lastFrame_ = 0;
    bool stepping_ = false;
    bool halted_ = false;
};

}  // namespace tavorin::server
