#pragma once
// The application of the web view tests. The web engine needs a real display, so these
// tests use the X display of the run (under `xvfb-run -a`, a virtual one) and not the
// offscreen platform the other Qt tests use; without a display every test skips itself.

#include "platform/qt/web/QtWebView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <functional>
#include <string>

namespace tavorin::testing {

// The application, or null when there is no display to show a web view on.
inline QApplication* WebTestApplication() {
    static QApplication* application = [] () -> QApplication* {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return nullptr;
        // The X display first; should it refuse the connection, the offscreen platform takes
        // over and the tests skip.
        ::setenv("QT_QPA_PLATFORM", "xcb;offscreen", 1);
        PrepareWebEngine();
        static int argc = 1;
        static char name[] = "tests_qtweb";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    if (application && QApplication::platformName() != QLatin1String("xcb")) return nullptr;
    return application;
}

inline std::string NoDisplayReason() {
    return "no X display: run the web view tests under a virtual one, e.g. xvfb-run -a ctest -R QtWebView";
}

// Runs the event loop until `done` holds or `limitMs` pass; whether `done` held. The limit
// only ends a test that would otherwise hang; nothing is measured.
inline bool RunUntil(const std::function<bool()>& done, int limitMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace tavorin::testing
