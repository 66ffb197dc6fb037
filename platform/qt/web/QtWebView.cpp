/*
 * Shows web pages in an engine view laid over a host widget and passes load events and page
 * messages to the owner's callbacks. The constructor installs the channel and the bridge script
 * before any load, so the first page already has them. Page messages go from the script through
 * the channel to WebBridge, and then through Notify, as load events do. The closed flag silences
 * Notify and turns Open, RunScript and SetVisible into no-ops. The host can be destroyed first, so
 * host and view are held by guarded pointers.
 */
#include "platform/qt/web/QtWebView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QUrl>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWidget>

#include <cstdlib>
#include <unistd.h>

namespace tavorin {

namespace {

// The name the bridge object has on the web channel (not visible to pages, which use
// `Tavorin`).
constexpr const char* kChannelObject = "bridge";

}  // namespace

void PrepareWebEngine() {
    // The last argument, 0, keeps a value that the environment already has.
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // Qt takes this attribute into account only if it is set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void WebBridge::call(const QString& text) {
    // The cut counts UTF-16 units: of 70000 units the first 65536 are passed on. As UTF-8 the
    // result can take more bytes than that.
    if (onMessage_) onMessage_(text.left(kMaxMessage).toStdString());
}

QString QtWebView::BridgeScript() {
    // The web channel's own client script, from the web channel library's resources.
    QFile client(":/qtwebchannel/qwebchannel.js");
    QString script;
    if (client.open(QIODevice::ReadOnly)) script = QString::fromUtf8(client.readAll());
    // Messages sent before the channel is up wait for it, so a page may call at once.
    script += QStringLiteral(R"js(
;(function () {
  if (window.Tavorin || typeof qt === 'undefined' || !qt.webChannelTransport) return;
  var queued = [];
  var bridge = null;
  window.Tavorin = Object.freeze({
    call: function (text) {
      text = String(text);
      if (bridge) { bridge.call(text); } else { queued.push(text); }
    }
  });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.%1;
    queued.forEach(function (text) { bridge.call(text); });
    queued = [];
  });
})();
)js")
                  .arg(QLatin1String(kChannelObject));
    return script;
}

QtWebView::QtWebView(QWidget* host, Notifications notifications)
    : notifications_(std::move(notifications)), host_(host) {
    view_ = new QWebEngineView(host);
    QWebEnginePage* page = view_->page();
    page->setBackgroundColor(Qt::white);  // opaque

    bridge_ = new WebBridge([this](const std::string& text) { Notify(notifications_.pageMessage, QString::fromStdString(text)); }, this);
    channel_ = new QWebChannel(this);
    channel_->registerObject(QString::fromLatin1(kChannelObject), bridge_);
    // The channel and the script below must use the same world, or the script would not find the
    // transport object. The main world is also where the page's own code can see `Tavorin`.
    page->setWebChannel(channel_, QWebEngineScript::MainWorld);

    QWebEngineScript bridgeScript;
    bridgeScript.setName(QStringLiteral("tavorin-bridge"));
    bridgeScript.setSourceCode(BridgeScript());
    // Runs before the page's own scripts, so they can use the bridge from their first line.
    bridgeScript.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridgeScript.setWorldId(QWebEngineScript::MainWorld);
    bridgeScript.setRunsOnSubFrames(false);
    page->scripts().insert(bridgeScript);

    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) { OnLoading(info); });
    if (host) host->installEventFilter(this);
    // The view stays hidden until SetVisible(true), but gets its geometry now.
    view_->hide();
    Place();
}

QtWebView::~QtWebView() {
    // Set first, so that anything the view reports while it is being deleted no longer reaches the
    // owner.
    closed_ = true;
    if (host_) host_->removeEventFilter(this);
    // The view is a child of the host; if the host went first, this pointer is already null.
    delete view_.data();
}

void QtWebView::Notify(const WebView::Notify& notify, const QString& text) const {
    if (!closed_ && notify) notify(text.toStdString());
}

void QtWebView::OnLoading(const QWebEngineLoadingInfo& info) {
    const QString address = info.url().toString();
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            Notify(notifications_.loadStarted, address);
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            Notify(notifications_.pageLoaded, address);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            Notify(notifications_.loadError,
                   info.errorString().isEmpty() ? QStringLiteral("the page could not be loaded: ") + address : info.errorString());
            break;
        // A stopped load counts as neither success nor failure, so the owner hears nothing.
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            break;
    }
}

void QtWebView::Open(std::string_view address) {
    if (closed_ || !view_) return;
    // Strict parsing turns a malformed address into an invalid URL instead of trying to correct
    // it.
    view_->load(QUrl(QString::fromUtf8(address.data(), static_cast<int>(address.size())), QUrl::StrictMode));
}

void QtWebView::RunScript(std::string_view script) {
    if (closed_ || !view_) return;
    view_->page()->runJavaScript(QString::fromUtf8(script.data(), static_cast<int>(script.size())),
                                 QWebEngineScript::MainWorld);
}

void QtWebView::SetMargins(Margins margins) {
    // Kept even when there is nothing to place, because each resize or show of the host applies
    // them again.
    margins_ = margins;
    Place();
}

void QtWebView::SetVisible(bool visible) {
    if (closed_ || !view_) return;
    view_->setVisible(visible);
    if (visible) view_->raise();
}

void QtWebView::Close() {
    if (closed_) return;
    // Set before stop(), so that ending a running load sends no notification.
    closed_ = true;
    if (view_) {
        view_->stop();
        view_->hide();
    }
}

bool QtWebView::eventFilter(QObject* watched, QEvent* event) {
    // The view is in no layout, so it follows the host's size only through this filter. The event
    // itself is not consumed.
    if (watched == host_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) Place();
    return QObject::eventFilter(watched, event);
}

void QtWebView::Place() {
    if (!view_ || !host_) return;
    // A host of 800 by 600 with margins of 10 left and right, 50 above and 20 below gives a view
    // of 780 by 530 at (10, 50).
    const QRect area = host_->rect().adjusted(margins_.left, margins_.top, -margins_.right, -margins_.bottom);
    // Margins wider than the host, such as 120 in a width of 100, give an invalid rectangle; the
    // view then shrinks to zero size.
    view_->setGeometry(area.isValid() ? area : QRect(area.topLeft(), QSize(0, 0)));
}

}  // namespace tavorin
