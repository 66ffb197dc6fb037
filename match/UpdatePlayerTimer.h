#pragma once
// The turn clock of one screen position: a ring that empties while the seat's player has
// to act. Only the current seat's clock is shown; showing it starts it full, hiding it
// refills it. The warning sound plays once per clock and match, when the ring first falls
// below a quarter. When the local player's clock (screen position 0) runs out, the local
// turn ends; the other clocks only show time.
//
// Screen elements of position <p>:
//   "Timer<p>"         picture  the ring; its visibility is the clock's on/off switch
//   "Timer<p>Warning"  sound    the warning below a quarter
// The ring's fill (1 full, 0 run out) is Fill(); the layout follows it through SetOnFill.

#include "platform/Scheduler.h"
#include "platform/Screen.h"

#include <functional>

namespace tavorin {

class Log;

class UpdatePlayerTimer {
public:
    UpdatePlayerTimer(ElementSet& screen, Scheduler& scheduler, Log& log, int screenPosition,
                      std::function<void()> onLocalTimeOut);
    ~UpdatePlayerTimer();
    UpdatePlayerTimer(const UpdatePlayerTimer&) = delete;
    UpdatePlayerTimer& operator=(const UpdatePlayerTimer&) = delete;

    void Show();
    void Hide();
    void Pause();
    void RestartTimer();

    // One frame of `frameTime` seconds (the frame task calls it; tests may too).
    void Step(double frameTime);

    bool IsShown() const { return element_.IsVisible(); }
    bool IsPaused() const { return paused_; }
    float Fill() const { return fill_; }
    bool WarningPlayed() const { return timeSoundsStarted_; }
    bool myTimer() const { return myTimer_; }
    void SetOnFill(std::function<void(float)> onFill) { onFill_ = std::move(onFill); }

    float playerTime = 20.0f;

private:
    void SetFill(float fill);
    // Runs frames only while the clock is shown and not paused.
    void UpdateFrameTask();

    ElementSet& screen_;
    Scheduler& scheduler_;
    Log& log_;
    PictureElement& element_;
    SoundElement& warning_;
    std::function<void()> onLocalTimeOut_;
    std::function<void(float)> onFill_;
    Scheduler::Handle frame_ = 0;
    float fill_ = 1.0f;
    bool paused_ = false;
    bool timeSoundsStarted_ = false;
    bool myTimer_;
};

}  // namespace tavorin
