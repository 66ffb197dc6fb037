#include "platform/qt/QtScheduler.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace tavorin {

namespace {
constexpr double kFallbackRate = 60.0;
}  // namespace

QtScheduler::QtScheduler() : frameRate_(DisplayRefreshRate()) {
    clock_.start();
    // A precise timer: the coarse default may stretch a 16 ms interval by up to 5 %.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(std::max(1, static_cast<int>(std::lround(1000.0 / frameRate_))));
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Tick(); });
    timer_.start();
}

double QtScheduler::DisplayRefreshRate() {
    // Only a GUI application has screens; a core application (or a display that reports
    // nonsense, as some virtual ones do) gets the usual rate.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return kFallbackRate;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return kFallbackRate;
    const double rate = screen->refreshRate();
    if (!std::isfinite(rate) || rate < 1.0 || rate > 1000.0) return kFallbackRate;
    return rate;
}

void QtScheduler::Tick() {
    // A callback that spins a nested event loop (a modal dialog) would otherwise enter the
    // timer and frame passes a second time while the first is still running.
    if (ticking_) return;
    ticking_ = true;
    const double now = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
    RunTimersUntil(now);
    RunFrame(now - lastFrame_);
    lastFrame_ = now;
    ticking_ = false;
}

}  // namespace tavorin
