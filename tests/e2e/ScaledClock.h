#pragma once
// A game clock that runs `scale` times as fast as the main loop's: each frame of the loop
// advances it by that frame's time × scale, in steps of at most kStepSeconds of game time,
// running the calls that come due within each step (also the ones those calls schedule) and
// then one frame of the step's length. A chain of short calls (a pawn's hops, a roll followed
// by its turn's end) thus takes its game time at the scale, not a loop frame per link.
//
// The test client runs the game and its screens on one, so a whole match between real
// processes takes seconds; the network keeps the loop's own clock. The scale may change at
// any time; time already gone stays as it went.

#include "platform/LoopScheduler.h"
#include "platform/Scheduler.h"

namespace tavorin::e2e {

class ScaledClock final : public LoopScheduler {
public:
    static constexpr double kStepSeconds = 1.0 / 30.0;

    // `scale` > 0.
    ScaledClock(Scheduler& loop, double scale);
    ~ScaledClock() override;
    ScaledClock(const ScaledClock&) = delete;
    ScaledClock& operator=(const ScaledClock&) = delete;

    double scale() const { return scale_; }
    void SetScale(double scale);

private:
    void Advance(double loopFrameTime);

    Scheduler& loop_;
    double scale_;
    Scheduler::Handle frame_ = 0;
};

}  // namespace tavorin::e2e
