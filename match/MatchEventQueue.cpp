#include "match/MatchEventQueue.h"

#include <utility>

namespace tavorin {

MatchEventQueue::MatchEventQueue(Scheduler& scheduler, ReadyCheck ready, Apply apply)
    : scheduler_(scheduler), ready_(std::move(ready)), apply_(std::move(apply)) {}

MatchEventQueue::~MatchEventQueue() { scheduler_.Cancel(retry_); }

void MatchEventQueue::Push(ReceivedMatchEvent event) {
    // Behind another event it waits at least for that one.
    const bool behind = !queue_.empty();
    queue_.push_back({std::move(event), behind});
    Pump();
}

void MatchEventQueue::Pump() {
    // Applying may pump again: the loop here goes on with whatever is queued by then.
    if (pumping_) return;
    pumping_ = true;
    const std::weak_ptr<int> alive = alive_;
    while (!queue_.empty()) {
        if (!ready_(queue_.front().event)) {
            queue_.front().waited = true;
            if (retry_ == 0) Arm(kRetrySeconds);
            break;
        }
        // Taken off first: applying may clear the queue or push behind it.
        Entry entry = std::move(queue_.front());
        queue_.pop_front();
        ++applied_;
        if (entry.waited) ++deferred_;
        apply_(entry.event);
        if (alive.expired()) return;
    }
    pumping_ = false;
}

void MatchEventQueue::Clear() {
    queue_.clear();
    scheduler_.Cancel(retry_);
    retry_ = 0;
}

void MatchEventQueue::PumpSoon() {
    if (queue_.empty()) return;
    Arm(0);
}

void MatchEventQueue::Arm(double delay) {
    scheduler_.Cancel(retry_);
    retry_ = scheduler_.After(delay, [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired()) return;
        retry_ = 0;
        Pump();
    });
}

}  // namespace tavorin
