#pragma once
// Plain HTTP GET over Qt's network access (opponents' own pictures). Each answer reaches its
// callback once, on a later scheduler step; a request still running when the client goes is
// dropped without its callback. Bodies above a limit are cut off and the request fails, so a
// picture address cannot make the client hold an unbounded answer.

#include "platform/HttpClient.h"
#include "platform/Scheduler.h"

#include <QNetworkAccessManager>

#include <cstddef>
#include <memory>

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
    Scheduler& scheduler_;
    const double timeoutSeconds_;
    QNetworkAccessManager network_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
