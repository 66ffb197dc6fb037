// The client's screens opened through the screen registry onto the window's screen stack.
#include "platform/ScreenRegistry.h"
#include "platform/qt/QtScreenLayouts.h"
#include "platform/qt/QtScreenStack.h"
#include "platform/sim/HeadlessScreenHost.h"
#include "platform/sim/ManualClock.h"
#include "tests/qt/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include <stdexcept>
#include <string>
#include <vector>

namespace tavorin {
namespace {

// Walks six screens through one stack. `last` is a QPointer, which turns null when its widget is
// destroyed, so each pass after the first proves that opening a screen deleted the page before it.
TEST(QtScreenStack, EachClientScreenOpensOnItsLayoutInTheWindowAndTheLastPageGoes) {
    testing::ApplicationFirst application;
    ManualClock clock;
    QtScreenStack stack(clock);
    ScreenRegistry screens(stack);
    ASSERT_TRUE(QtScreenLayouts::RegisterAll(screens));
    ASSERT_EQ(screens.Names(),
              (std::vector<std::string>{"CashoutScene", "GameScene", "MenuScene", "ShopScene", "StartScene", "Webvieew"}));
    // Each screen's element a component asks for first, by kind, must be in its layout.
    const std::pair<const char*, const char*> probes[] = {{"StartScene", "GuestLoginButton"},
                                                          {"MenuScene", "FourPlayersButton"},
                                                          {"GameScene", "LeaveButton"},
                                                          {"Webvieew", "WebBackButton"},
                                                          {"CashoutScene", "Cashout_Btn"},
                                                          {"ShopScene", "ShopBackButton"}};
    QPointer<QWidget> last;
    for (const auto& [name, button] : probes) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(screens.Open(name));
        EXPECT_TRUE(last.isNull()) << "the last page is deleted";
        QtScreen* shown = stack.Current();
        ASSERT_NE(shown, nullptr);
        // Addresses are compared, not contents: the registry's current screen has to be the very
        // object behind the page in the window.
        EXPECT_EQ(&shown->Elements(), screens.Current());
        EXPECT_EQ(shown->Page()->objectName().toStdString(), name);
        EXPECT_EQ(shown->Page()->parentWidget(), stack.Widget());
        ASSERT_NE(shown->WidgetOf(button), nullptr);
        // The lookup by kind is made for its side effect: a button the layout lacks is recorded as
        // missing, and the next check reports it.
        shown->Elements().Button(button);
        EXPECT_EQ(shown->Elements().MissingElements(), std::vector<std::string>{});
        last = shown->Page();
    }
    // The test pumps no events between opening and closing, so the page must be gone when the call
    // returns; a deletion left waiting for the event loop would keep `last` set.
    screens.Close();
    EXPECT_TRUE(last.isNull());
    EXPECT_EQ(stack.Current(), nullptr);

    const Outcome again = QtScreenLayouts::RegisterAll(screens);
    EXPECT_FALSE(again);
    EXPECT_EQ(again.error, "screen StartScene has a layout already");
}

TEST(QtScreenStack, AQtLayoutOnAPageWithoutWidgetsIsABrokenContract) {
    testing::ApplicationFirst application;
    ManualClock clock;
    HeadlessScreenHost host(clock);
    ScreenRegistry screens(host);
    ASSERT_TRUE(QtScreenLayouts::RegisterAll(screens));
    // Registering needs no page and succeeds over the headless host. The mismatch shows only when
    // Open lays the screen out on a page without widgets.
    EXPECT_THROW(screens.Open("MenuScene"), std::logic_error);
}

}  // namespace
}  // namespace tavorin
