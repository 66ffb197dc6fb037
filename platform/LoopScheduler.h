#pragma once
// The scheduler's bookkeeping, shared by every loop that drives it: the manual clock of
// tests and simulations, and the toolkit's frame timer in the app. It owns no time source;
// the driver says when timers are due and when a frame happens.

#include "platform/Scheduler.h"

#include <memory>
#include <optional>
#include <queue>
#include <vector>

namespace tavorin {

class LoopScheduler : public Scheduler {
public:
    double Now() const override { return now_; }
    Handle After(double delay, Task task) override;
    Handle Every(double firstDelay, double interval, Task task) override;
    Handle OnFrame(FrameTask task) override;
    void Cancel(Handle handle) override;
    bool IsPending(Handle handle) const override;

    // Runs every call due at or before `time` in due order (ties in scheduling order),
    // with Now() at each call's due time, and leaves Now() at `time`.
    void RunTimersUntil(double time);
    // Runs the frame tasks once, at Now().
    void RunFrame(double frameTime);

    bool HasFrameTasks() const { return !frames_.empty(); }
    std::optional<double> NextTimerDue() const;
    std::size_t PendingTimerCount() const { return timers_.size(); }

protected:
    void SetNow(double time) { now_ = time; }

private:
    // Tasks are held by shared pointer and called in place: a task keeps its own state
    // from one run to the next (a mutable lambda), and survives cancelling itself while
    // it runs.
    struct Timer {
        std::shared_ptr<Task> task;
        double interval = 0;  // 0 for a single call
    };
    struct Due {
        double time;
        std::uint64_t sequence;
        Handle handle;
        bool operator>(const Due& other) const {
            return time != other.time ? time > other.time : sequence > other.sequence;
        }
    };
    struct Frame {
        Handle handle;
        std::shared_ptr<FrameTask> task;  // null once cancelled
    };

    void Push(double time, Handle handle);
    // Pops heap entries whose timer was cancelled.
    void DropCancelled() const;

    double now_ = 0;
    Handle nextHandle_ = 1;
    std::uint64_t nextSequence_ = 0;
    std::unordered_map<Handle, Timer> timers_;
    mutable std::priority_queue<Due, std::vector<Due>, std::greater<>> due_;
    std::vector<Frame> frames_;
};

}  // namespace tavorin
