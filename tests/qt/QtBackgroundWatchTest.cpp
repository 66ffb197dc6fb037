/*
 * Puts a real top-level widget on screen, gives a second one the focus, then minimizes and
 * restores the first. The event loop is pumped after each step so the watch hears of the change
 * before it is checked.
 */
#include "platform/qt/QtBackgroundWatch.h"
#include "tests/qt/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <vector>

namespace tavorin {
namespace {

TEST(QtBackgroundWatch, AMinimizedWindowIsTheBackgroundAndAnUnfocusedOneIsNot) {
    testing::TestApplication();
    QWidget window;
    std::vector<bool> told;
    QtBackgroundWatch watch(window, [&told](bool inBackground) { told.push_back(inBackground); });
    window.show();
    QCoreApplication::processEvents();
    // Another window in front takes the focus: the table is still in front of the player.
    QWidget other;
    other.show();
    other.activateWindow();
    QCoreApplication::processEvents();
    EXPECT_FALSE(watch.InBackground());
    // Losing focus must add no entry, or the exact {true, false} expected at the end would fail
    // too.
    EXPECT_TRUE(told.empty());

    window.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_TRUE(watch.InBackground());
    window.showNormal();
    QCoreApplication::processEvents();
    EXPECT_FALSE(watch.InBackground());
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace tavorin
