#pragma once
// The one application object the Qt tests share (Qt allows one per process). Made on first
// use and kept to the end of the process, as Qt objects of later tests need it.

#include <QApplication>

namespace tavorin::testing {

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "tests_qt";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// A fixture's first member, so the application exists before the fixture's widgets.
struct ApplicationFirst {
    ApplicationFirst() { TestApplication(); }
};

}  // namespace tavorin::testing
