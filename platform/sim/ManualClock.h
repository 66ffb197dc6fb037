#pragma once
// A scheduler whose time moves only when told. Tests advance it by a span; the simulator
// jumps from one due callback to the next, so a whole match takes no real time.
//
// Frames happen at whole multiples of the frame interval, and only while some frame task
// exists; between frames the clock jumps straight to the next due call.

#include "platform/LoopScheduler.h"

namespace tavorin {

class ManualClock final : public LoopScheduler {
public:
    explicit ManualClock(double frameInterval = 1.0 / 60.0);

    // Runs everything due within the next `seconds`, frames included; Now() ends there.
    void Advance(double seconds);
    // Jumps to the next due call or frame and runs it. False when nothing is pending.
    bool RunNext();
    // Runs due calls and frames until nothing is pending or `maxSeconds` have passed.
    // Returns false when it stopped because of the limit.
    bool RunUntilIdle(double maxSeconds);

    double FrameInterval() const { return frameInterval_; }

private:
    // The time of the next frame after Now(), if any frame task exists.
    std::optional<double> NextFrameTime() const;
    void RunFrameAt(double time);

    double frameInterval_;
    long long lastFrame_ = 0;  // index of the last frame that ran
};

}  // namespace tavorin
