#pragma once
// Plain HTTP GET of a resource by address (opponents' pictures). The answer reaches the
// callback on a later step of the main loop, never inside the call that asked, and exactly
// once. A failed request (no connection, refused, an error status) answers with `ok` false;
// the body is whatever arrived.

#include <functional>
#include <string>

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
    virtual void Get(const std::string& address, ResponseCallback onDone) = 0;
};

}  // namespace tavorin
