#pragma once
// A web view without a web engine, for tests and the headless programs: it records what the
// screen asked of it and lets a test fire the four notifications as a page would.

#include "platform/WebView.h"

#include <string>
#include <vector>

namespace tavorin {

class HeadlessWebView final : public WebView {
public:
    explicit HeadlessWebView(Notifications notifications) : notifications_(std::move(notifications)) {}

    void Open(std::string_view address) override;
    void RunScript(std::string_view script) override;
    void SetMargins(Margins margins) override { margins_ = margins; }
    void SetVisible(bool visible) override { visible_ = visible; }
    void Close() override { closed_ = true; }

    // What was asked, in order.
    const std::vector<std::string>& Opened() const { return opened_; }
    const std::vector<std::string>& Scripts() const { return scripts_; }
    Margins CurrentMargins() const { return margins_; }
    bool Visible() const { return visible_; }
    bool Closed() const { return closed_; }

    // The page's side. Nothing is delivered once the view is closed.
    void FirePageMessage(const std::string& text);
    void FireLoadError(const std::string& error);
    void FireLoadStarted(const std::string& address);
    void FirePageLoaded(const std::string& address);

private:
    static void Deliver(const Notify& notify, const std::string& text, bool closed);

    Notifications notifications_;
    std::vector<std::string> opened_;
    std::vector<std::string> scripts_;
    Margins margins_;
    bool visible_ = false;
    bool closed_ = false;
};

}  // namespace tavorin
