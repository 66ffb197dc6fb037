#include "platform/qt/QtDevice.h"

#include <QDesktopServices>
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

}  // namespace tavorin
