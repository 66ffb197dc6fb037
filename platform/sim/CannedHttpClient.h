#pragma once
// An HTTP client that serves canned bytes by address, answering on a later scheduler step:
// tests and the simulator. GETs are answered from Serve, form posts from ServeForm (a fixed
// body, or one a handler makes from the posted fields); an address without a canned answer
// answers 404. Answers still pending when the client goes away are dropped.

#include "platform/HttpClient.h"
#include "platform/Scheduler.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {

class CannedHttpClient final : public HttpClient {
public:
    // Makes the body of a form post's 200 answer from the fields posted.
    using FormHandler = std::function<std::string(const FormFields& fields)>;
    struct FormPost {
        std::string address;
        FormFields fields;
    };

    explicit CannedHttpClient(Scheduler& scheduler, double answerDelay = 0.0)
        : scheduler_(scheduler), answerDelay_(answerDelay) {}

    void Serve(const std::string& address, std::string body) { canned_[address] = std::move(body); }
    void ServeForm(const std::string& address, std::string body);
    // The handler runs when the post is made, once per post.
    void ServeForm(const std::string& address, FormHandler handler) { forms_[address] = std::move(handler); }
    // A per-address delay overriding the default one (to reorder answers in tests); for GETs
    // and posts alike.
    void SetDelay(const std::string& address, double seconds) { delays_[address] = seconds; }

    void Get(const std::string& address, ResponseCallback onDone) override;
    void PostForm(const std::string& address, const FormFields& fields, ResponseCallback onDone) override;

    // The addresses asked for by GET, in order.
    const std::vector<std::string>& Requested() const { return requested_; }
    // The form posts made, in order, served or not.
    const std::vector<FormPost>& Posts() const { return posts_; }

private:
    void Answer(const std::string& address, HttpResponse response, ResponseCallback onDone);

    Scheduler& scheduler_;
    double answerDelay_;
    std::map<std::string, std::string> canned_;
    std::map<std::string, FormHandler> forms_;
    std::map<std::string, double> delays_;
    std::vector<std::string> requested_;
    std::vector<FormPost> posts_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
