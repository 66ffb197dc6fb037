/*
 * Ties each screen name to the function that fills its page, and registers the pairs with the
 * screen registry. RegisterAll runs no builder itself: it hands over closures made by Layout. When
 * such a closure is called with a page, it finds the Qt screen behind it, lets the builder declare
 * the widgets, and then activates the surrounding layout.
 */
#include "platform/qt/QtScreenLayouts.h"

#include "platform/qt/CashoutScreenLayout.h"
#include "platform/qt/MatchScreenLayout.h"
#include "platform/qt/OnlineScreensLayout.h"
#include "platform/qt/QtScreen.h"
#include "platform/qt/ShopScreenLayout.h"

#include <QLayout>
#include <QWidget>

#include <utility>

namespace tavorin {

// The builder is moved into the closure, which therefore does not depend on the table in
// RegisterAll.
ScreenRegistry::LayoutBuilder QtScreenLayouts::Layout(std::function<void(QtScreen&)> build) {
    return [build = std::move(build)](ScreenPage& page) {
        QtScreen& screen = QtScreen::Of(page);
        build(screen);
        // The page's widgets take their places before anything is drawn or measured.
        QWidget* holder = screen.Page()->parentWidget();
        if (holder != nullptr && holder->layout() != nullptr) holder->layout()->activate();
    };
}

Outcome QtScreenLayouts::RegisterAll(ScreenRegistry& registry) {
    const std::pair<const char*, std::function<void(QtScreen&)>> layouts[] = {
        {kStartScreen, OnlineScreensLayout::BuildStart},
        {kMenuScreen, OnlineScreensLayout::BuildMenu},
        {kMatchScreen, [](QtScreen& screen) { MatchScreenLayout::Build(screen); }},
        {kWebViewScreen, OnlineScreensLayout::BuildWebView},
        {kCashoutScreen, CashoutScreenLayout::Build},
        {kShopScreen, ShopScreenLayout::Build},
    };
    // A refusal ends the loop; layouts registered before it are not withdrawn.
    for (const auto& [name, build] : layouts) {
        if (Outcome outcome = registry.RegisterLayout(name, Layout(build)); !outcome) return outcome;
    }
    return Outcome::Ok();
}

}  // namespace tavorin
