#pragma once
// A small HTTP/1.1 server on the loopback interface: one thread of its own that accepts
// connections, reads each request under the parser's limits, hands complete requests to the
// handler one at a time and writes the answer, then closes the connection (no keep-alive).
// A connection that sends nothing for a while, or more than the limits allow, is answered
// or dropped without touching the others.
//
// Only requests addressed to the loopback host (Host: 127.0.0.1:<port> or localhost:<port>)
// are served: a page on the open web that resolves its own name to 127.0.0.1 cannot reach
// the payment page through the player's browser.

#include "services/server/HttpMessage.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace tavorin::server {

class HttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    struct Options {
        HttpLimits limits;
        int idleTimeoutMs = 10'000;  // a connection silent this long is closed
        int maxConnections = 32;     // further ones wait in the listen queue
    };

    explicit HttpServer(Handler handler);
    HttpServer(Handler handler, Options options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1:`port` (0: any free port) and starts serving. False with a message
    // in `error` when the port cannot be had.
    bool Start(std::uint16_t port, std::string& error);
    // Stops serving and closes every connection; called by the destructor too.
    void Stop();

    bool Running() const { return thread_.joinable(); }
    std::uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port>".
    std::string BaseAddress() const;

private:
    struct Connection;

    void Serve();
    // Reads what has arrived; true while the connection stays open.
    bool Receive(Connection& connection);
    // Reads and drops what arrives after the answer; false once the client has closed.
    bool Drain(Connection& connection);
    void Answer(Connection& connection, const HttpResponse& response, bool headOnly);
    bool AddressedToUs(const HttpRequest& request) const;

    Handler handler_;
    Options options_;
    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace tavorin::server
