/*
 * Takes the address held in the preferences and shows it in one web view, which is made on first
 * use and kept until the screen is destroyed. Start arms a timer, and its callback reads the
 * address and chooses between the web and a local copy of an asset page. A bad page name or a
 * failed copy ends in the same handler as the view's own load errors, so both reach the log and
 * the status text.
 */
#include "wallet/WebPageScreen.h"

#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Screen.h"

#include <algorithm>
#include <filesystem>

namespace tavorin {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPageEnding = ".html";
// The files of one page, in the order they are copied: the page itself last, so that it is
// only opened with what it uses already in place.
constexpr std::string_view kCopiedEndings[] = {".jpg", ".js", ".html"};

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative, fall below
// 0x20 and count as a control character.
bool IsControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

// A page's text in one log line: line breaks and other control characters are written out,
// so a page cannot add lines of its own to the log.
std::string OneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (IsControl(c)) {
            out += '?';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

WebPageScreen::WebPageScreen(Ports ports, Folders folders) : ports_(std::move(ports)), folders_(std::move(folders)) {}

// The timer callback and the view's notifications capture this, so the timer is cancelled and the
// view closed before the members go.
WebPageScreen::~WebPageScreen() {
    ports_.scheduler.Cancel(open_);
    if (view_) view_->Close();
}

std::string WebPageScreen::BlanksEncoded(std::string_view address) {
    std::string out;
    out.reserve(address.size());
    for (const char c : address) {
        if (c == ' ') {
            out += "%20";
        } else {
            out += c;
        }
    }
    return out;
}

// The size test refuses a bare ".html" (5 characters) while "a.html" (6) passes, so CopyAssetPage
// can cut the ending off and keep a non-empty stem.
bool WebPageScreen::IsAssetPageName(std::string_view name) {
    if (name.size() <= kPageEnding.size() || !name.ends_with(kPageEnding)) return false;
    if (name.find("..") != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == ':' || IsControl(c); });
}

void WebPageScreen::Start() {
    ports_.scheduler.Cancel(open_);
    open_ = ports_.scheduler.After(kOpenDelay, [this] {
        // The timer has fired, so its handle is dropped and a later Cancel does not name a spent
        // one.
        open_ = 0;
        Open();
    });
}

void WebPageScreen::Open() {
    const std::string address = ports_.preferences.GetString(kUrlKey).value_or("");
    if (!view_) {
        WebView::Notifications notifications;
        notifications.pageMessage = [this](const std::string& text) { OnPageMessage(text); };
        notifications.loadError = [this](const std::string& error) { OnLoadError(error); };
        notifications.loadStarted = [this](const std::string& started) { OnLoadStarted(started); };
        notifications.pageLoaded = [this](const std::string& loaded) { OnPageLoaded(loaded); };
        view_ = ports_.makeWebView(std::move(notifications));
        // Without a view nothing is opened or reported; view_ stays null, so another Start tries
        // to make it again.
        if (!view_) return;
        view_->SetMargins(kMargins);
        view_->SetVisible(true);
    }
    // Only the first four letters are tested, so "https" addresses pass too; an empty address
    // falls through and is refused as a page name.
    if (address.starts_with("http")) {
        view_->Open(BlanksEncoded(address));
        return;
    }
    OpenAssetPage(address);
}

void WebPageScreen::OpenAssetPage(const std::string& name) {
    if (!IsAssetPageName(name)) {
        OnLoadError("not one of the app's pages: " + name);
        return;
    }
    std::string error;
    const std::optional<std::string> page = CopyAssetPage(name, error);
    if (!page) {
        OnLoadError(error);
        return;
    }
    view_->Open("file://" + BlanksEncoded(*page));
}

// Relies on OpenAssetPage having checked the name. For "help.html" the stem is "help", and
// help.jpg, help.js and help.html are tried in turn.
std::optional<std::string> WebPageScreen::CopyAssetPage(const std::string& name, std::string& error) const {
    // Assets behind an address are not fetched: the desktop client's assets are a folder.
    if (folders_.assets.find("://") != std::string::npos) {
        error = "the app's pages are not in a folder";
        return std::nullopt;
    }
    const std::string stem = name.substr(0, name.size() - kPageEnding.size());
    const fs::path assets(folders_.assets);
    const fs::path data(folders_.data);
    std::error_code failure;
    fs::create_directories(data, failure);
    if (failure) {
        error = "the data folder cannot be made: " + failure.message();
        return std::nullopt;
    }
    for (const std::string_view ending : kCopiedEndings) {
        const std::string file = stem + std::string(ending);
        const fs::path source = assets / file;
        const bool isPage = ending == kPageEnding;
        if (!fs::is_regular_file(source, failure)) {
            if (!isPage) continue;  // a page without a picture or a script
            error = "no such page among the app's pages: " + name;
            return std::nullopt;
        }
        // Overwriting lets a page be opened again and replaces an older copy with the current
        // asset.
        fs::copy_file(source, data / file, fs::copy_options::overwrite_existing, failure);
        if (failure) {
            error = "the page cannot be copied: " + failure.message();
            return std::nullopt;
        }
    }
    return (data / name).string();
}

void WebPageScreen::OnPageMessage(const std::string& text) {
    // Only the log gets the escaped text; the status text shows the message unchanged.
    ports_.log.Write("CallFromJS[" + OneLine(text) + "]");
    ShowStatus(text);
}

void WebPageScreen::OnLoadError(const std::string& error) {
    ports_.log.Write("CallOnError[" + OneLine(error) + "]");
    ShowStatus(error);
}

void WebPageScreen::OnLoadStarted(const std::string& address) {
    ports_.log.Write("CallOnStarted[" + OneLine(address) + "]");
}

void WebPageScreen::OnPageLoaded(const std::string& address) {
    ports_.log.Write("CallOnLoaded[" + OneLine(address) + "]");
    // The script's answer arrives as a page message, so OnPageMessage logs and shows it.
    if (view_) view_->RunScript(kUserAgentScript);
}

void WebPageScreen::ShowStatus(const std::string& text) {
    ports_.screen.Text(kStatusText).SetText(text);
    ports_.screen.Animation(kStatusAnimation).Play(kStatusClip, kStatusSeconds, nullptr);
}

}  // namespace tavorin
