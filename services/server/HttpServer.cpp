#include "services/server/HttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tavorin::server {

namespace {

constexpr int kReadChunk = 4096;
constexpr int kListenBacklog = 16;
// What is read and dropped after an answer before the connection is simply closed.
constexpr std::size_t kMostDrained = 1 << 20;

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

HttpResponse Refusal(int status, std::string_view reason) {
    HttpResponse response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = std::string(reason) + "\n";
    return response;
}

}  // namespace

struct HttpServer::Connection {
    int fd = -1;
    std::string received;
    std::string pending;       // the answer, still to be written
    bool answered = false;     // no more reading; close once `pending` is written
    bool draining = false;     // answer written and sending side shut: reading until the client closes
    std::size_t drained = 0;
    long long lastActivity = 0;
};

HttpServer::HttpServer(Handler handler) : HttpServer(std::move(handler), Options{}) {}

HttpServer::HttpServer(Handler handler, Options options) : handler_(std::move(handler)), options_(options) {}

HttpServer::~HttpServer() { Stop(); }

std::string HttpServer::BaseAddress() const { return "http://127.0.0.1:" + std::to_string(port_); }

bool HttpServer::Start(std::uint16_t port, std::string& error) {
    if (Running()) {
        error = "the server is already running";
        return false;
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return false;
    }
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, kListenBacklog) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        CloseFd(listener_);
        return false;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    SetNonBlocking(listener_);

    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot make the wake-up pipe: ") + std::strerror(errno);
        CloseFd(listener_);
        return false;
    }
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    stopping_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void HttpServer::Stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_, &byte, 1);
    thread_.join();
    CloseFd(listener_);
    CloseFd(wakeRead_);
    CloseFd(wakeWrite_);
}

bool HttpServer::AddressedToUs(const HttpRequest& request) const {
    const std::optional<std::string> host = request.Header("host");
    if (!host) return request.version == "HTTP/1.0";
    const std::string port = ":" + std::to_string(port_);
    return *host == "127.0.0.1" + port || *host == "localhost" + port;
}

void HttpServer::Answer(Connection& connection, const HttpResponse& response, bool headOnly) {
    connection.pending = SerializeResponse(response, headOnly);
    connection.answered = true;
}

bool HttpServer::Receive(Connection& connection) {
    char chunk[kReadChunk];
    bool peerClosed = false;
    while (true) {
        const ssize_t n = ::recv(connection.fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            connection.received.append(chunk, static_cast<std::size_t>(n));
            const std::size_t most = options_.limits.maxRequestLine + options_.limits.maxHeaderBytes +
                                     options_.limits.maxBody + 8;
            if (connection.received.size() > most) break;  // the parser refuses it below
            continue;
        }
        if (n == 0) {
            peerClosed = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return false;
    }
    const ParseOutcome outcome = ParseRequest(connection.received, options_.limits);
    switch (outcome.kind) {
        case ParseOutcome::Kind::Incomplete:
            // A client that closed its side before a whole request arrived gets nothing.
            return !peerClosed;
        case ParseOutcome::Kind::Refused:
            Answer(connection, Refusal(outcome.status, outcome.reason), false);
            return true;
        case ParseOutcome::Kind::Complete:
            break;
    }
    const HttpRequest& request = outcome.request;
    if (!AddressedToUs(request)) {
        Answer(connection, Refusal(400, "this server serves only its loopback address"), false);
        return true;
    }
    HttpResponse response;
    try {
        response = handler_(request);
    } catch (const std::exception&) {
        response = Refusal(500, "the page failed");
    }
    Answer(connection, response, request.method == "HEAD");
    return true;
}

bool HttpServer::Drain(Connection& connection) {
    char chunk[kReadChunk];
    while (true) {
        const ssize_t n = ::recv(connection.fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            connection.drained += static_cast<std::size_t>(n);
            if (connection.drained > kMostDrained) return false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void HttpServer::Serve() {
    std::vector<Connection> connections;
    while (!stopping_) {
        std::vector<pollfd> watched;
        watched.push_back({wakeRead_, POLLIN, 0});
        const bool room = static_cast<int>(connections.size()) < options_.maxConnections;
        watched.push_back({room ? listener_ : -1, POLLIN, 0});
        for (const Connection& connection : connections) {
            const bool writing = connection.answered && !connection.draining;
            watched.push_back({connection.fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0});
        }
        const int ready = ::poll(watched.data(), watched.size(), 250);
        if (ready < 0 && errno != EINTR) break;
        if (stopping_) break;
        const long long now = NowMs();

        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& connection = connections[i];
            const short events = watched[i + 2].revents;
            bool open = true;
            if (connection.draining) {
                // Closing with unread bytes would reset the connection and could destroy the
                // answer before the client read it; so the rest is read and dropped first.
                if (events & (POLLIN | POLLHUP | POLLERR)) open = Drain(connection);
            } else if (events & (POLLIN | POLLHUP | POLLERR)) {
                if (!connection.answered) {
                    open = Receive(connection);
                    connection.lastActivity = now;
                } else if (events & (POLLHUP | POLLERR)) {
                    open = false;
                }
            }
            if (open && !connection.draining && connection.answered && !connection.pending.empty()) {
                const ssize_t n = ::send(connection.fd, connection.pending.data(), connection.pending.size(), MSG_NOSIGNAL);
                if (n > 0) {
                    connection.pending.erase(0, static_cast<std::size_t>(n));
                    connection.lastActivity = now;
                } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    open = false;
                }
            }
            if (open && !connection.draining && connection.answered && connection.pending.empty()) {
                ::shutdown(connection.fd, SHUT_WR);
                connection.draining = true;
                connection.lastActivity = now;
            }
            if (open && now - connection.lastActivity > options_.idleTimeoutMs) open = false;
            if (!open) {
                ::shutdown(connection.fd, SHUT_RDWR);
                CloseFd(connection.fd);
            }
        }
        std::erase_if(connections, [](const Connection& connection) { return connection.fd < 0; });

        if (room && (watched[1].revents & POLLIN)) {
            while (static_cast<int>(connections.size()) < options_.maxConnections) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) break;
                Connection connection;
                connection.fd = fd;
                connection.lastActivity = now;
                connections.push_back(std::move(connection));
            }
        }
    }
    for (Connection& connection : connections) CloseFd(connection.fd);
}

}  // namespace tavorin::server
