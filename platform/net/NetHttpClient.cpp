/*
 * Sends GET and form POST requests through Qt and turns each outcome into an HttpResponse. Both
 * calls build their request with Request(), which screens the address; a rejected one goes to
 * AnswerUnreachable, an accepted one to Track, which ties the size limit and the completion to the
 * reply object. Both routes end in a scheduler step that checks a weak reference to alive_, so an
 * answer already scheduled does nothing once the client is gone.
 */
#include "platform/net/NetHttpClient.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tavorin {
namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Every byte but the unreserved ASCII ones as "%XX". Strict on purpose: '+', '&', '=' and
// the bytes of UTF-8 text all reach the server as sent, whatever its form reader makes of a
// bare '+' or space.
void AppendPercentEncoded(QByteArray& out, const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        // Unsigned, because a negative char would give a negative index into kHex. The byte 0xC3
        // splits into 12 and 3 and becomes "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
}

QByteArray FormBody(const HttpClient::FormFields& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        // The body is empty only before the first field, as each field adds at least its '='. The
        // fields a = "1 2" and b = "" give "a=1%202&b=".
        if (!body.isEmpty()) body += '&';
        AppendPercentEncoded(body, name);
        body += '=';
        AppendPercentEncoded(body, value);
    }
    return body;
}

}  // namespace

NetHttpClient::NetHttpClient(Scheduler& scheduler, double timeoutSeconds)
    : scheduler_(scheduler), timeoutSeconds_(timeoutSeconds) {}

NetHttpClient::~NetHttpClient() {
    // This silences answers already waiting on the scheduler; the loop below handles requests
    // still running.
    alive_.reset();
    // The manager's replies go with it; their finished signals no longer reach us.
    for (QNetworkReply* reply : network_.findChildren<QNetworkReply*>()) reply->disconnect();
}

void NetHttpClient::Get(const std::string& address, ResponseCallback onDone) {
    std::optional<QNetworkRequest> request = Request(address);
    if (!request) {
        AnswerUnreachable(std::move(onDone));
        return;
    }
    Track(network_.get(*request), std::move(onDone));
}

void NetHttpClient::PostForm(const std::string& address, const FormFields& fields, ResponseCallback onDone) {
    std::optional<QNetworkRequest> request = Request(address);
    if (!request) {
        AnswerUnreachable(std::move(onDone));
        return;
    }
    request->setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    Track(network_.post(*request, FormBody(fields)), std::move(onDone));
}

std::optional<QNetworkRequest> NetHttpClient::Request(const std::string& address) const {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    // Qt's manager can also open other schemes, such as local files, so these are refused before
    // it sees them.
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) return std::nullopt;
    QNetworkRequest request(url);
    // Qt takes whole milliseconds and reads 0 as no timeout, hence the floor: 15.0 becomes 15000,
    // while 0 or a negative value becomes 1.
    request.setTransferTimeout(static_cast<int>(std::lround(std::max(0.001, timeoutSeconds_) * 1000)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

void NetHttpClient::AnswerUnreachable(ResponseCallback onDone) {
    scheduler_.After(0, [weak = std::weak_ptr<int>(alive_), onDone = std::move(onDone)] {
        if (!weak.expired() && onDone) onDone(HttpResponse{});
    });
}

void NetHttpClient::Track(QNetworkReply* reply, ResponseCallback onDone) {
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Aborting still emits finished with an error, so the callback is answered as a failure. A
        // body of exactly 4194304 bytes passes.
        if (received > static_cast<qint64>(kMaxBodyBytes)) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [this, reply, weak = std::weak_ptr<int>(alive_), onDone = std::move(onDone)] {
                         // Deferred because the reply is still emitting this signal, and done
                         // before the check below so that it is freed in either case.
                         reply->deleteLater();
                         if (weak.expired()) return;
                         HttpResponse response;
                         // Without an HTTP answer, as when the connection is refused, the
                         // attribute is unset and the status becomes 0.
                         response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                         const QByteArray body = reply->readAll();
                         // The progress check may come too late for a body that arrived at once.
                         const bool tooLong = static_cast<std::size_t>(body.size()) > kMaxBodyBytes;
                         // A body over the limit is left out entirely, not truncated; the status
                         // is still reported, but ok is false.
                         if (!tooLong) response.body.assign(body.constData(), static_cast<std::size_t>(body.size()));
                         response.ok = !tooLong && reply->error() == QNetworkReply::NoError &&
                                       response.status >= 200 && response.status < 300;
                         // Signals come from the event loop; the port promises a scheduler step.
                         scheduler_.After(0, [weak, onDone, response = std::move(response)] {
                             if (!weak.expired() && onDone) onDone(response);
                         });
                     });
}

}  // namespace tavorin
