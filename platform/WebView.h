#pragma once
// The embedded web view of the web view screen (payment page, policy pages): it opens an
// address and tells the screen what happens through four notifications, runs scripts in the
// page, and sits inside the client's window with margins around it.
//
// The page talks back through the script bridge: a script calls
//     Tavorin.call(text)
// and `text` arrives as a page message. The notifications arrive on the main thread, on a
// later step than the call that caused them.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tavorin {

class WebView {
public:
    using Notify = std::function<void(const std::string&)>;

    struct Notifications {
        Notify pageMessage;  // the text a page script sent through the bridge
        Notify loadError;    // why a page could not be loaded
        Notify loadStarted;  // the address whose loading began
        Notify pageLoaded;   // the address that has finished loading
    };

    // Pixels between the view and the window's edges.
    struct Margins {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        friend bool operator==(const Margins&, const Margins&) = default;
    };

    // The name of the bridge object page scripts call.
    static constexpr std::string_view kBridgeName = "Tavorin";

    virtual ~WebView() = default;

    virtual void Open(std::string_view address) = 0;
    // Runs `script` in the current page.
    virtual void RunScript(std::string_view script) = 0;
    virtual void SetMargins(Margins margins) = 0;
    virtual void SetVisible(bool visible) = 0;
    // Closes the view; it opens nothing and notifies nothing afterwards.
    virtual void Close() = 0;
};

// Makes the web view of a screen with its notifications (the platform decides where it goes).
using WebViewMaker = std::function<std::unique_ptr<WebView>(WebView::Notifications)>;

}  // namespace tavorin
