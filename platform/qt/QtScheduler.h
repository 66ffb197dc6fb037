#pragma once
// The scheduler of the desktop client: a frame timer on the Qt event loop ticking at the
// display's refresh rate, with wall-clock time. Each tick runs the calls that have come due
// and then one frame with the time since the previous frame.
//
// Time moves in ticks: Now() is the time of the current (or last) tick, so a delay asked
// for from a click handler counts from the frame in which the click arrived, as the frame
// step sees it.

#include "platform/LoopScheduler.h"

#include <QElapsedTimer>
#include <QTimer>

namespace tavorin {

class QtScheduler final : public LoopScheduler {
public:
    // Starts ticking as soon as the event loop runs. Needs a Q(Core|Gui)Application.
    QtScheduler();
    QtScheduler(const QtScheduler&) = delete;
    QtScheduler& operator=(const QtScheduler&) = delete;

    // Frames per second of the tick: the primary screen's refresh rate, 60 without one.
    double FrameRate() const { return frameRate_; }

private:
    static double DisplayRefreshRate();
    void Tick();

    double frameRate_;
    QElapsedTimer clock_;
    QTimer timer_;
    double lastFrame_ = 0;
    bool ticking_ = false;
};

}  // namespace tavorin
