/*
 * Runs delayed, repeating and per-frame calls by waiting on a single timer for whichever comes due
 * first. The registering methods store the call in LoopScheduler and re-arm; the end of a wait
 * calls Step, which runs the due timers, then at most one frame, and arms the next wait. After
 * Halt, new calls are stored but no wait starts until Step runs.
 */
#include "services/server/AsioScheduler.h"

#include <algorithm>

namespace tavorin::server {

AsioScheduler::AsioScheduler(boost::asio::io_context& io) : start_(std::chrono::steady_clock::now()), timer_(io) {}

double AsioScheduler::Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

Scheduler::Handle AsioScheduler::After(double delay, Task task) {
    const Handle handle = LoopScheduler::After(delay, std::move(task));
    Arm();
    return handle;
}

Scheduler::Handle AsioScheduler::Every(double firstDelay, double interval, Task task) {
    const Handle handle = LoopScheduler::Every(firstDelay, interval, std::move(task));
    Arm();
    return handle;
}

Scheduler::Handle AsioScheduler::OnFrame(FrameTask task) {
    const Handle handle = LoopScheduler::OnFrame(std::move(task));
    Arm();
    return handle;
}

void AsioScheduler::Step() {
    if (stepping_) return;  // a task that makes the node step again runs nothing twice
    halted_ = false;
    stepping_ = true;
    const double now = Elapsed();
    RunTimersUntil(now);
    if (HasFrameTasks() && now - lastFrame_ >= kFrameInterval) {
        // A late step makes one long frame, not several: 0.05 s after the last one, the tasks get
        // 0.05.
        const double frameTime = now - lastFrame_;
        lastFrame_ = now;
        RunFrame(frameTime);
    }
    stepping_ = false;
    Arm();
}

void AsioScheduler::Halt() {
    halted_ = true;
    ++generation_;
    timer_.cancel();
}

void AsioScheduler::Arm() {
    // Calls scheduled while a step runs are armed for once the step is over.
    if (stepping_ || halted_) return;
    std::optional<double> due = NextTimerDue();
    if (HasFrameTasks()) due = std::min(due.value_or(lastFrame_ + kFrameInterval), lastFrame_ + kFrameInterval);
    // Cancelling can't recall a handler already queued as successful; the new number makes such a
    // handler return without stepping.
    ++generation_;
    timer_.cancel();
    if (!due) return;
    const auto at = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(std::max(*due, Now())));
    timer_.expires_at(at);
    timer_.async_wait([this, generation = generation_](const boost::system::error_code& error) {
        if (error || generation != generation_) return;
        Step();
    });
}

}  // namespace tavorin::server
