#pragma once
// Plain HTTP over Qt's network access: GET (opponents' own pictures) and form POST (the
// registration service). Each answer reaches its callback once, on a later scheduler step; a
// request still running when the client goes is dropped without its callback. Bodies above a
// limit are cut off and the request fails, so an address cannot make the client hold an
// unbounded answer. Both kinds share the timeout and the redirect policy (only to the same
// or a safer scheme).

#include "platform/HttpClient.h"
#include "platform/Scheduler.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace tavorin {

class NetHttpClient final : public HttpClient {
public:
    static constexpr std::size_t kMaxBodyBytes = 4u << 20;

    NetHttpClient(Scheduler& scheduler, double timeoutSeconds = 15.0);
    ~NetHttpClient() override;
    NetHttpClient(const NetHttpClient&) = delete;
    NetHttpClient& operator=(const NetHttpClient&) = delete;

    void Get(const std::string& address, ResponseCallback onDone) override;
    void PostForm(const std::string& address, const FormFields& fields, ResponseCallback onDone) override;

private:
    // The request for an http or https address with the timeout and redirect policy set;
    // nothing for any other address.
    std::optional<QNetworkRequest> Request(const std::string& address) const;
    void AnswerUnreachable(ResponseCallback onDone);
    // Answers `onDone` from `reply` when it has finished.
    void Track(QNetworkReply* reply, ResponseCallback onDone);

    Scheduler& scheduler_;
    const double timeoutSeconds_;
    QNetworkAccessManager network_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
