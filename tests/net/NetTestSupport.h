#pragma once
// What the network adapters' tests share: the one Qt application of the process, a scheduler
// on its event loop, and running the loop until something has happened.

#include "platform/qt/QtScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace tavorin::testing {

inline QCoreApplication& NetTestApplication() {
    static int argc = 1;
    static char name[] = "tests_net";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    return *application;
}

// A fixture's first member, so the application exists before any Qt object of the fixture.
struct ApplicationFirst {
    ApplicationFirst() { NetTestApplication(); }
};

// Runs the event loop until `done` holds or `seconds` have passed; whether it held.
inline bool RunUntil(const std::function<bool()>& done, double seconds = 5.0) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (static_cast<double>(clock.elapsed()) / 1000.0 > seconds) return false;
        // The scheduler's frame timer wakes the loop at least once a frame.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop for `seconds` (to see that nothing more happens).
inline void RunFor(double seconds) {
    RunUntil([] { return false; }, seconds);
}

}  // namespace tavorin::testing
