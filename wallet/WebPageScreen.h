#pragma once
// The web view screen: a second after it starts it opens the address the buy buttons or the
// policy links left in the preference "url12". A web address is opened as it is (blanks as
// "%20"); any other address names one of the app's own pages, which is copied with its
// picture and script from the read-only assets to the writable data folder and opened from
// there. Page messages and load errors are logged and shown in the status text, which plays
// its animation; when a page has loaded, a script sends the browser's user agent back
// through the bridge.
//
// An asset address is a plain file name ending in ".html": a name with "..", a path
// separator, a drive or scheme colon, or a control character is refused as a load error, so
// no address can reach outside the assets folder or write outside the data folder.

#include "platform/Scheduler.h"
#include "platform/WebView.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavorin {

class ElementSet;
class Log;
class Preferences;

class WebPageScreen {
public:
    static constexpr const char* kUrlKey = "url12";
    static constexpr const char* kStatusText = "StatusText";
    static constexpr const char* kStatusAnimation = "StatusTextAnimation";
    static constexpr const char* kStatusClip = "Show";
    static constexpr double kStatusSeconds = 1.0;
    static constexpr double kOpenDelay = 1.0;
    static constexpr WebView::Margins kMargins{5, 100, 5, 5};
    // Run in every loaded page: the user agent comes back as a page message.
    static constexpr const char* kUserAgentScript =
        "if (window.Tavorin) { Tavorin.call('ua=' + navigator.userAgent); }";

    struct Folders {
        std::string assets;  // the app's read-only pages
        std::string data;    // the app's writable data folder
    };

    struct Ports {
        Scheduler& scheduler;
        Preferences& preferences;
        Log& log;
        ElementSet& screen;
        WebViewMaker makeWebView;
    };

    WebPageScreen(Ports ports, Folders folders);
    ~WebPageScreen();
    WebPageScreen(const WebPageScreen&) = delete;
    WebPageScreen& operator=(const WebPageScreen&) = delete;

    // The screen's start step.
    void Start();

    // The view, once made (a second after Start).
    WebView* View() const { return view_.get(); }

    // "a b" → "a%20b".
    static std::string BlanksEncoded(std::string_view address);
    // Whether `name` is a plain page name among the assets: "<stem>.html", nothing that could
    // leave the folder.
    static bool IsAssetPageName(std::string_view name);

private:
    void Open();
    void OpenAssetPage(const std::string& name);
    // Copies the page and its picture and script; the copied page's path, or absent with
    // the reason in `error`.
    std::optional<std::string> CopyAssetPage(const std::string& name, std::string& error) const;
    void OnPageMessage(const std::string& text);
    void OnLoadError(const std::string& error);
    void OnLoadStarted(const std::string& address);
    void OnPageLoaded(const std::string& address);
    void ShowStatus(const std::string& text);

    Ports ports_;
    Folders folders_;
    Scheduler::Handle open_ = 0;
    std::unique_ptr<WebView> view_;
};

}  // namespace tavorin
