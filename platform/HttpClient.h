#pragma once
// Plain HTTP: GET of a resource by address (opponents' pictures) and form POST with a text
// reply (the registration service). The answer reaches the
// callback on a later step of the main loop, never inside the call that asked, and exactly
// once. A failed request (no connection, refused, an error status) answers with `ok` false;
// the body is whatever arrived.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tavorin {

struct HttpResponse {
    bool ok = false;
    int status = 0;    // the HTTP status, 0 when no answer came
    std::string body;  // the bytes received
};

class HttpClient {
public:
    using ResponseCallback = std::function<void(const HttpResponse& response)>;
    virtual ~HttpClient() = default;
    // Form fields, sent in this order.
    using FormFields = std::vector<std::pair<std::string, std::string>>;
    virtual void Get(const std::string& address, ResponseCallback onDone) = 0;
    // POSTs the fields as application/x-www-form-urlencoded (each name and value
    // percent-encoded) to `address`.
    virtual void PostForm(const std::string& address, const FormFields& fields, ResponseCallback onDone) = 0;
};

}  // namespace tavorin
