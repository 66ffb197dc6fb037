/*
 * Keeps timers in a map by handle and their due times in a heap. The map decides what is alive:
 * cancelling erases only there, and stale heap entries are dropped when they reach the top. Frame
 * tasks sit in a separate list but draw handles from the same counter, so one Cancel serves both
 * kinds.
 */
#include "platform/LoopScheduler.h"

#include <algorithm>

namespace tavorin {

Scheduler::Handle LoopScheduler::After(double delay, Task task) {
    const Handle handle = nextHandle_++;
    timers_.emplace(handle, Timer{std::make_shared<Task>(std::move(task)), 0});
    // A negative delay counts as zero, so nothing is scheduled before the current time.
    Push(now_ + std::max(0.0, delay), handle);
    return handle;
}

Scheduler::Handle LoopScheduler::Every(double firstDelay, double interval, Task task) {
    const Handle handle = nextHandle_++;
    // A zero interval would spin forever at one instant; the smallest step is one microsecond.
    timers_.emplace(handle, Timer{std::make_shared<Task>(std::move(task)), std::max(interval, 1e-6)});
    Push(now_ + std::max(0.0, firstDelay), handle);
    return handle;
}

Scheduler::Handle LoopScheduler::OnFrame(FrameTask task) {
    const Handle handle = nextHandle_++;
    frames_.push_back(Frame{handle, std::make_shared<FrameTask>(std::move(task))});
    return handle;
}

void LoopScheduler::Cancel(Handle handle) {
    if (timers_.erase(handle) > 0) return;
    const auto it = std::find_if(frames_.begin(), frames_.end(),
                                 [handle](const Frame& f) { return f.handle == handle; });
    // Erasing here would shift the entries that RunFrame is walking by index.
    if (it != frames_.end()) it->task = nullptr;  // removed after the current frame pass
}

bool LoopScheduler::IsPending(Handle handle) const {
    if (timers_.count(handle) > 0) return true;
    return std::any_of(frames_.begin(), frames_.end(),
                       [handle](const Frame& f) { return f.handle == handle && f.task; });
}

void LoopScheduler::Push(double time, Handle handle) {
    due_.push(Due{time, nextSequence_++, handle});
}

void LoopScheduler::DropCancelled() const {
    while (!due_.empty() && timers_.count(due_.top().handle) == 0) due_.pop();
}

std::optional<double> LoopScheduler::NextTimerDue() const {
    DropCancelled();
    if (due_.empty()) return std::nullopt;
    return due_.top().time;
}

// With Now() at 0, Every(0, 0.5) and a limit of 1.2 run the task at 0, 0.5 and 1.0; Now() ends at
// 1.2 and the next call is due at 1.5.
void LoopScheduler::RunTimersUntil(double time) {
    for (;;) {
        DropCancelled();
        if (due_.empty() || due_.top().time > time) break;
        const Due next = due_.top();
        due_.pop();
        // The clock never moves backwards here, even if an entry's due time is already past.
        now_ = std::max(now_, next.time);
        auto it = timers_.find(next.handle);
        if (it->second.interval > 0) {
            // Re-arm before running, so the task may cancel its own repetition.
            Push(next.time + it->second.interval, next.handle);
            const std::shared_ptr<Task> task = it->second.task;  // may cancel itself while it runs
            (*task)();
        } else {
            const std::shared_ptr<Task> task = std::move(it->second.task);
            // Erased before the call, so the handle is no longer pending inside its own task; the
            // local pointer keeps the task alive.
            timers_.erase(it);
            (*task)();
        }
    }
    now_ = std::max(now_, time);
}

void LoopScheduler::RunFrame(double frameTime) {
    // Tasks added during this pass run from the next frame on.
    const std::size_t count = frames_.size();
    // Indexes stay valid when a task adds another and the vector reallocates; iterators would not.
    for (std::size_t i = 0; i < count; ++i) {
        if (!frames_[i].task) continue;
        const std::shared_ptr<FrameTask> task = frames_[i].task;  // may cancel itself while it runs
        (*task)(frameTime);
    }
    frames_.erase(std::remove_if(frames_.begin(), frames_.end(),
                                 [](const Frame& f) { return !f.task; }),
                  frames_.end());
}

}  // namespace tavorin
