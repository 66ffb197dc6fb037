#pragma once
// The Qt layouts of the client's screens, registered by screen name:
//   "StartScene", "MenuScene", "Webvieew"  OnlineScreensLayout
//   "GameScene"                            MatchScreenLayout
//   "CashoutScene"                         CashoutScreenLayout
//   "ShopScene"                            ShopScreenLayout
// A later screen adds its layout here, under its name, and its components where they live.

#include "config/ScreenNames.h"
#include "platform/Outcome.h"
#include "platform/ScreenRegistry.h"

#include <functional>

namespace tavorin {

class QtScreen;

class QtScreenLayouts {
public:
    static constexpr const char* kStartScreen = screen::kStart;
    static constexpr const char* kMenuScreen = screen::kMenu;
    static constexpr const char* kMatchScreen = screen::kMatch;
    static constexpr const char* kWebViewScreen = screen::kWebView;
    static constexpr const char* kCashoutScreen = screen::kCashout;
    static constexpr const char* kShopScreen = screen::kShop;

    // Registers the layout of every screen above; the first refusal is the answer.
    static Outcome RegisterAll(ScreenRegistry& registry);
    // A builder of a Qt layout as the registry takes it: it builds into the page the Qt
    // screen stack made, then lays the window out again.
    static ScreenRegistry::LayoutBuilder Layout(std::function<void(QtScreen&)> build);
};

}  // namespace tavorin
