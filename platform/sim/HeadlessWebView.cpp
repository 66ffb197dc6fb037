/*
 * Keeps the addresses and scripts it is given until the view is closed, and sends the fired
 * notifications through Deliver, which drops them after closing or when no callback was set.
 */
#include "platform/sim/HeadlessWebView.h"

namespace tavorin {

void HeadlessWebView::Open(std::string_view address) {
    // Calls after Close() leave no trace, so the lists hold what was asked before it.
    if (!closed_) opened_.emplace_back(address);
}

void HeadlessWebView::RunScript(std::string_view script) {
    if (!closed_) scripts_.emplace_back(script);
}

void HeadlessWebView::Deliver(const Notify& notify, const std::string& text, bool closed) {
    if (!closed && notify) notify(text);
}

void HeadlessWebView::FirePageMessage(const std::string& text) { Deliver(notifications_.pageMessage, text, closed_); }
void HeadlessWebView::FireLoadError(const std::string& error) { Deliver(notifications_.loadError, error, closed_); }
void HeadlessWebView::FireLoadStarted(const std::string& address) { Deliver(notifications_.loadStarted, address, closed_); }
void HeadlessWebView::FirePageLoaded(const std::string& address) { Deliver(notifications_.pageLoaded, address, closed_); }

}  // namespace tavorin
