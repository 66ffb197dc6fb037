/*
 * Subscribes to the loop's frames for the object's lifetime and turns each into timer and frame
 * runs through Advance.
 */
#include "tests/e2e/ScaledClock.h"

#include <algorithm>
#include <stdexcept>

namespace tavorin::e2e {

ScaledClock::ScaledClock(Scheduler& loop, double scale) : loop_(loop), scale_(0) {
    SetScale(scale);
    frame_ = loop_.OnFrame([this](double frameTime) { Advance(frameTime); });
}

ScaledClock::~ScaledClock() { loop_.Cancel(frame_); }

void ScaledClock::SetScale(double scale) {
    // Negated so that NaN is refused too.
    if (!(scale > 0)) throw std::invalid_argument("a clock's scale must be above 0");
    scale_ = scale;
}

void ScaledClock::Advance(double loopFrameTime) {
    // Fixed before stepping, so a SetScale made by a timer counts from the next loop frame.
    const double end = Now() + std::max(0.0, loopFrameTime) * scale_;
    for (double time = Now(); time < end;) {
        const double from = time;
        // A 0.025 s frame at scale 2 gives steps of 1/30 and 1/60 s.
        time = std::min(end, time + kStepSeconds);
        RunTimersUntil(time);
        RunFrame(time - from);
    }
}

}  // namespace tavorin::e2e
