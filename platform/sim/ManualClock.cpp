#include "platform/sim/ManualClock.h"

#include <algorithm>
#include <cmath>

namespace tavorin {

ManualClock::ManualClock(double frameInterval)
    : frameInterval_(frameInterval > 0 ? frameInterval : 1.0 / 60.0) {}

std::optional<double> ManualClock::NextFrameTime() const {
    if (!HasFrameTasks()) return std::nullopt;
    // The first grid point at or after now that has not had its frame yet.
    const auto notBefore = static_cast<long long>(std::ceil(Now() / frameInterval_ - 1e-9));
    const long long index = std::max(lastFrame_ + 1, notBefore);
    return static_cast<double>(index) * frameInterval_;
}

void ManualClock::RunFrameAt(double time) {
    RunTimersUntil(time);
    lastFrame_ = std::llround(time / frameInterval_);
    RunFrame(frameInterval_);
}

void ManualClock::Advance(double seconds) {
    const double target = Now() + std::max(0.0, seconds);
    // Calls and frames interleave: a call may add the first frame task, and a frame task
    // may schedule calls, so each step takes whichever is due first.
    for (;;) {
        const auto timer = NextTimerDue();
        const auto frame = NextFrameTime();
        const bool frameFirst = frame && *frame <= target && (!timer || *frame <= *timer);
        if (frameFirst) {
            RunFrameAt(*frame);
        } else if (timer && *timer <= target) {
            RunTimersUntil(*timer);
        } else {
            break;
        }
    }
    RunTimersUntil(target);
}

bool ManualClock::RunNext() {
    const auto timer = NextTimerDue();
    const auto frame = NextFrameTime();
    if (!timer && !frame) return false;
    if (frame && (!timer || *frame <= *timer)) {
        RunFrameAt(*frame);
    } else {
        RunTimersUntil(*timer);
    }
    return true;
}

bool ManualClock::RunUntilIdle(double maxSeconds) {
    const double limit = Now() + maxSeconds;
    for (;;) {
        const auto timer = NextTimerDue();
        const auto frame = NextFrameTime();
        if (!timer && !frame) return true;
        const double next = (timer && frame) ? std::min(*timer, *frame) : (timer ? *timer : *frame);
        if (next > limit) return false;
        RunNext();
    }
}

}  // namespace tavorin
