#pragma once
// The names of the client's screens: the layouts are registered under them, the components
// open them, and the scene changes ask for them. They are the scene names the game has
// always used ("Webvieew" included), so they stay as they are.

namespace tavorin::screen {

inline constexpr const char* kStart = "StartScene";
inline constexpr const char* kMenu = "MenuScene";
inline constexpr const char* kMatch = "GameScene";
inline constexpr const char* kWebView = "Webvieew";
inline constexpr const char* kCashout = "CashoutScene";
inline constexpr const char* kShop = "ShopScene";

}  // namespace tavorin::screen
