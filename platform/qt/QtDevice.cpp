/*
 * Hands web addresses to the desktop, asks Qt about the network and ends the event loop, each call
 * standing on its own.
 */
#include "platform/qt/QtDevice.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QNetworkInformation>
#include <QString>
#include <QUrl>

namespace tavorin {

Outcome QtDevice::OpenInBrowser(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty()) {
        return Outcome::Failed("not a web address");
    }
    if (!QDesktopServices::openUrl(url)) return Outcome::Failed("the desktop has no browser for it");
    return Outcome::Ok();
}

bool QtDevice::NetworkReachable() {
    // The first call loads the backend; later calls find the instance and skip the loading.
    if (QNetworkInformation::instance() == nullptr &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        return true;
    }
    const QNetworkInformation* information = QNetworkInformation::instance();
    if (information == nullptr) return true;
    const auto reachability = information->reachability();
    // Unknown means the backend cannot tell: not a reason to stop the player.
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

void QtDevice::Quit() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // Queued, so the code that asked to quit returns to the event loop first. Without an
        // application nothing happens.
        QMetaObject::invokeMethod(application, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }
}

}  // namespace tavorin
