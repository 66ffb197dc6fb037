#pragma once
// A plain exchange with a server on this machine: connect to 127.0.0.1:<port>, send bytes,
// read until the server closes. What the server tests and the tools use to speak HTTP
// byte by byte, malformed requests included.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin::server {

// One open connection to 127.0.0.1:<port> (or another IPv4 loopback address), closed when the
// object goes.
class LoopbackConnection {
public:
    explicit LoopbackConnection(std::uint16_t port, const char* address = "127.0.0.1");
    ~LoopbackConnection();
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;

    bool Connected() const { return fd_ >= 0; }
    // Sends all of `bytes`; false when the server stopped taking them.
    bool Send(std::string_view bytes);
    // Reads until the server closes; absent when it stays silent for `timeoutMs`.
    std::optional<std::string> ReadToEnd(int timeoutMs);

private:
    int fd_ = -1;
};

// Everything the server sent before closing; absent when the connection failed or the server
// stayed silent for `timeoutMs`.
std::optional<std::string> ExchangeWithLoopback(std::uint16_t port, std::string_view request, int timeoutMs = 5000);

struct TimedAnswer {
    double ms = 0;    // from the start until the whole answer had come
    int status = 0;   // of the answer's status line; 0 when it has none
};

// Opens `count` connections at once (non-blocking, all before the first answer is read), sends
// `request` on each as soon as it is connected, and reads each answer to its end. For each
// connection its answer, or absent when it failed or nothing came for `timeoutMs`. What the
// connection benchmark measures.
std::vector<std::optional<TimedAnswer>> ExchangeAtOnce(std::uint16_t port, std::string_view request, int count,
                                                       int timeoutMs = 30000);

}  // namespace tavorin::server
