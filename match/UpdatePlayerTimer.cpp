/*
 * Drains a ring from 1 to 0 by a per-frame task that exists only while the ring is visible and not
 * paused. Show, Hide, Pause and RestartTimer change those two conditions and then call
 * UpdateFrameTask, which starts or cancels the task to match.
 */
#include "match/UpdatePlayerTimer.h"

#include "ludo/MatchState.h"
#include "platform/Log.h"

#include <algorithm>
#include <string>

namespace tavorin {

UpdatePlayerTimer::UpdatePlayerTimer(ElementSet& screen, Scheduler& scheduler, Log& log, int screenPosition,
                                     std::function<void()> onLocalTimeOut)
    : screen_(screen),
      scheduler_(scheduler),
      log_(log),
      element_(screen.Image("Timer" + std::to_string(screenPosition))),
      warning_(screen.Sound("Timer" + std::to_string(screenPosition) + "Warning")),
      onLocalTimeOut_(std::move(onLocalTimeOut)),
      myTimer_(screenPosition == 0) {
    element_.SetVisible(false);
}

// The frame task captures this object, so it must not outlive it.
UpdatePlayerTimer::~UpdatePlayerTimer() { scheduler_.Cancel(frame_); }

void UpdatePlayerTimer::SetFill(float fill) {
    fill_ = fill;
    if (onFill_) onFill_(fill_);
}

// A frame_ of 0 means no task is running, so repeated calls neither start a second task nor cancel
// twice.
void UpdatePlayerTimer::UpdateFrameTask() {
    const bool run = element_.IsVisible() && !paused_;
    if (run && !frame_) {
        frame_ = scheduler_.OnFrame([this](double frameTime) { Step(frameTime); });
    } else if (!run && frame_) {
        scheduler_.Cancel(frame_);
        frame_ = 0;
    }
}

// Neither the fill nor the pause is touched here: the ring is full because Hide() refilled it, and
// a paused clock stays still until Hide() or RestartTimer().
void UpdatePlayerTimer::Show() {
    element_.SetVisible(true);
    UpdateFrameTask();
}

void UpdatePlayerTimer::Hide() {
    element_.SetVisible(false);
    SetFill(1.0f);
    paused_ = false;
    UpdateFrameTask();
}

void UpdatePlayerTimer::Pause() {
    paused_ = true;
    UpdateFrameTask();
}

void UpdatePlayerTimer::RestartTimer() {
    paused_ = false;
    SetFill(1.0f);
    UpdateFrameTask();
}

void UpdatePlayerTimer::Step(double frameTime) {
    if (!element_.IsVisible() || paused_) return;
    playerTime = MatchTable::playerTime;
    // With a playerTime of 20, a frame of 0.5 seconds takes 0.025 off the ring, and the result
    // stops at 0.
    SetFill(std::max(0.0f, fill_ - static_cast<float>(frameTime) / playerTime));
    if (fill_ < 0.25f && !timeSoundsStarted_) {
        warning_.Play();
        timeSoundsStarted_ = true;
    }
    if (fill_ > 0.0f) return;
    log_.Write("TIME 0");
    if (!myTimer_) return;
    log_.Write("Timer call finish turn");
    // The hand-over hides this clock (and refills it); when it is refused the ring stays
    // empty and asks again next frame.
    if (onLocalTimeOut_) onLocalTimeOut_();
}

}  // namespace tavorin
