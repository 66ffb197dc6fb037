#include "platform/net/NetHttpClient.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tavorin {

NetHttpClient::NetHttpClient(Scheduler& scheduler, double timeoutSeconds)
    : scheduler_(scheduler), timeoutSeconds_(timeoutSeconds) {}

NetHttpClient::~NetHttpClient() {
    alive_.reset();
    // The manager's replies go with it; their finished signals no longer reach us.
    for (QNetworkReply* reply : network_.findChildren<QNetworkReply*>()) reply->disconnect();
}

void NetHttpClient::Get(const std::string& address, ResponseCallback onDone) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) {
        scheduler_.After(0, [weak = std::weak_ptr<int>(alive_), onDone = std::move(onDone)] {
            if (!weak.expired() && onDone) onDone(HttpResponse{});
        });
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(std::lround(std::max(0.001, timeoutSeconds_) * 1000)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network_.get(request);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > static_cast<qint64>(kMaxBodyBytes)) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [this, reply, weak = std::weak_ptr<int>(alive_), onDone = std::move(onDone)] {
                         reply->deleteLater();
                         if (weak.expired()) return;
                         HttpResponse response;
                         response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                         const QByteArray body = reply->readAll();
                         // The progress check may come too late for a body that arrived at once.
                         const bool tooLong = static_cast<std::size_t>(body.size()) > kMaxBodyBytes;
                         if (!tooLong) response.body.assign(body.constData(), static_cast<std::size_t>(body.size()));
                         response.ok = !tooLong && reply->error() == QNetworkReply::NoError &&
                                       response.status >= 200 && response.status < 300;
                         // Signals come from the event loop; the port promises a scheduler step.
                         scheduler_.After(0, [weak, onDone, response = std::move(response)] {
                             if (!weak.expired() && onDone) onDone(response);
                         });
                     });
}

// Not served yet: every form post answers as unreachable.
void NetHttpClient::PostForm(const std::string&, const FormFields&, ResponseCallback onDone) {
    scheduler_.After(0, [weak = std::weak_ptr<int>(alive_), onDone = std::move(onDone)] {
        if (!weak.expired() && onDone) onDone(HttpResponse{});
    });
}

}  // namespace tavorin
