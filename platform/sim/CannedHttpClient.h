#pragma once
// An HTTP client that serves canned bytes by address, answering on a later scheduler step:
// tests and the simulator. An address without canned bytes answers 404. Answers still pending
// when the client goes away are dropped.

#include "platform/HttpClient.h"
#include "platform/Scheduler.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {

class CannedHttpClient final : public HttpClient {
public:
    explicit CannedHttpClient(Scheduler& scheduler, double answerDelay = 0.0)
        : scheduler_(scheduler), answerDelay_(answerDelay) {}

    void Serve(const std::string& address, std::string body) { canned_[address] = std::move(body); }
    // A per-address delay overriding the default one (to reorder answers in tests).
    void SetDelay(const std::string& address, double seconds) { delays_[address] = seconds; }

    void Get(const std::string& address, ResponseCallback onDone) override;
    void PostForm(const std::string& address, const FormFields& fields, ResponseCallback onDone) override;

    const std::vector<std::string>& Requested() const { return requested_; }

private:
    Scheduler& scheduler_;
    double answerDelay_;
    std::map<std::string, std::string> canned_;
    std::map<std::string, double> delays_;
    std::vector<std::string> requested_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
