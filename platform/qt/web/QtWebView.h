#pragma once
// The web view of the desktop client: a web engine view placed inside a host widget (the
// client's window or the web view screen's page) with the screen's margins, reporting the
// start, end and failure of each load, and a script bridge: every page gets a `Tavorin`
// object whose call(text) arrives as a page message, carried by a web channel.
//
// PrepareWebEngine() must run before the QApplication is made.

#include "platform/WebView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEngineView>

class QWebChannel;
class QWebEngineLoadingInfo;
class QWidget;

namespace tavorin {

// The web engine's process settings. Chromium's sandbox cannot start for the superuser, so
// only then is it turned off (QTWEBENGINE_DISABLE_SANDBOX=1); every other user keeps it.
// Also shares the OpenGL contexts, as the web engine asks.
void PrepareWebEngine();

// The object behind `Tavorin` in the page.
class WebBridge final : public QObject {
    Q_OBJECT
public:
    // The longest message passed on; longer ones are cut to this many characters.
    static constexpr int kMaxMessage = 64 * 1024;

    explicit WebBridge(WebView::Notify onMessage, QObject* parent = nullptr)
        : QObject(parent), onMessage_(std::move(onMessage)) {}

    Q_INVOKABLE void call(const QString& text);

private:
    WebView::Notify onMessage_;
};

class QtWebView final : public QObject, public WebView {
    Q_OBJECT
public:
    QtWebView(QWidget* host, Notifications notifications);
    ~QtWebView() override;

    void Open(std::string_view address) override;
    void RunScript(std::string_view script) override;
    void SetMargins(Margins margins) override;
    void SetVisible(bool visible) override;
    void Close() override;

    QWebEngineView* View() const { return view_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();
    void OnLoading(const QWebEngineLoadingInfo& info);
    void Notify(const WebView::Notify& notify, const QString& text) const;
    static QString BridgeScript();

    Notifications notifications_;
    QPointer<QWidget> host_;
    QPointer<QWebEngineView> view_;
    QWebChannel* channel_ = nullptr;
    WebBridge* bridge_ = nullptr;
    Margins margins_;
    bool closed_ = false;
};

}  // namespace tavorin
