/*
 * A small blocking HTTP client over raw IPv4 sockets, and a many-client variant that drives
 * non-blocking sockets from one thread with poll. Both send a ready-made request and read until
 * the server closes, so the end of the connection, not a Content-Length, marks the end of the
 * answer. ExchangeWithLoopback returns the answer's bytes; ExchangeAtOnce keeps just the status
 * and the time of each one.
 */
#include "services/server/LoopbackExchange.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>

namespace tavorin::server {

LoopbackConnection::LoopbackConnection(std::uint16_t port, const char* host) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // inet_pton takes a dotted IPv4 address only; a name such as "localhost" is not resolved, and
    // no socket is opened.
    if (::inet_pton(AF_INET, host, &address.sin_addr) != 1) return;
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

LoopbackConnection::~LoopbackConnection() {
    if (fd_ >= 0) ::close(fd_);
}

bool LoopbackConnection::Send(std::string_view bytes) {
    if (fd_ < 0) return false;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into an error return; otherwise SIGPIPE would by default end the process.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// `timeoutMs` limits each wait for data, not the whole read: with 1000, a server sending something
// every 900 ms is read to its end.
std::optional<std::string> LoopbackConnection::ReadToEnd(int timeoutMs) {
    if (fd_ < 0) return std::nullopt;
    std::string answer;
    char chunk[4096];
    while (true) {
        pollfd watched{fd_, POLLIN, 0};
        const int ready = ::poll(&watched, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        // A timeout drops whatever part of the answer has already come.
        if (ready <= 0) return std::nullopt;
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        // A reset after some bytes still yields those bytes, unlike a timeout.
        if (n < 0) return answer.empty() ? std::nullopt : std::optional<std::string>(answer);
        if (n == 0) return answer;
        answer.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> ExchangeWithLoopback(std::uint16_t port, std::string_view request, int timeoutMs) {
    LoopbackConnection connection(port);
    if (!connection.Connected()) return std::nullopt;
    // A server that answers early and closes may refuse the rest; its answer still counts.
    connection.Send(request);
    return connection.ReadToEnd(timeoutMs);
}

// Opens all the connections before serving any, then polls them together. The result has one slot
// per client, in order, and a slot stays empty when its client could not connect, failed or timed
// out. `count` must not be negative, as it is cast to an unsigned size.
std::vector<std::optional<TimedAnswer>> ExchangeAtOnce(std::uint16_t port, std::string_view request, int count,
                                                       int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    struct Client {
        int fd = -1;
        std::size_t sent = 0;
        bool connected = false;
        bool done = false;
        std::string statusLine;  // the answer's first bytes
        Clock::time_point lastHeard;
    };
    const Clock::time_point start = Clock::now();
    std::vector<std::optional<TimedAnswer>> answered(static_cast<std::size_t>(count));
    std::vector<Client> clients(static_cast<std::size_t>(count));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int open = 0;
    for (Client& client : clients) {
        client.lastHeard = start;
        client.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (client.fd < 0) {
            client.done = true;
            continue;
        }
        const int rc = ::connect(client.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // A non-blocking connect normally reports EINPROGRESS; poll shows later how it ended.
        if (rc != 0 && errno != EINPROGRESS) {
            ::close(client.fd);
            client.fd = -1;
            client.done = true;
            continue;
        }
        ++open;
    }
    std::vector<pollfd> watched;
    // Finished clients are left out of `watched`, so positions shift: with client 1 of 0, 1, 2
    // done, `index` holds 0, 2 and leads back to the right client.
    std::vector<std::size_t> index;
    char chunk[4096];
    while (open > 0) {
        watched.clear();
        index.clear();
        for (std::size_t i = 0; i < clients.size(); ++i) {
            const Client& client = clients[i];
            if (client.done) continue;
            // A socket becomes writable when its connect ends, so POLLOUT serves for connecting
            // and for sending. Reading starts once the whole request is out.
            const bool writing = !client.connected || client.sent < request.size();
            watched.push_back({client.fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0});
            index.push_back(i);
        }
        // Waking at least every 100 ms lets the silence check below run even when no socket has
        // news.
        const int ready = ::poll(watched.data(), watched.size(), 100);
        // After EINTR the loop body still runs; `revents` was set to 0 above, so no client is
        // taken as ready.
        if (ready < 0 && errno != EINTR) break;
        const Clock::time_point now = Clock::now();
        for (std::size_t k = 0; k < watched.size(); ++k) {
            Client& client = clients[index[k]];
            bool failed = false;
            const short events = watched[k].revents;
            if (events != 0) client.lastHeard = now;
            if ((events & POLLOUT) && client.sent < request.size()) {
                client.connected = true;
                // A refused connect also surfaces here, as a send error.
                const ssize_t n = ::send(client.fd, request.data() + client.sent, request.size() - client.sent, MSG_NOSIGNAL);
                if (n > 0) client.sent += static_cast<std::size_t>(n);
                else if (n < 0 && errno != EAGAIN && errno != EINTR) failed = true;
            } else if (events & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(client.fd, chunk, sizeof chunk, 0);
                // Twelve bytes hold "HTTP/1.1 200": nine of prefix and three digits. If the first
                // read brings 5 bytes and the next 300, 12 more are added, making 17, which is
                // enough.
                if (n > 0 && client.statusLine.size() < 12) {
                    client.statusLine.append(chunk, std::min<std::size_t>(static_cast<std::size_t>(n), 12));
                }
                if (n == 0) {
                    TimedAnswer answer;
                    // Measured from the common start before the first socket was opened, so time
                    // spent waiting to be accepted counts too.
                    answer.ms = std::chrono::duration<double, std::milli>(now - start).count();
                    if (client.statusLine.starts_with("HTTP/1.1 ") && client.statusLine.size() >= 12) {
                        answer.status = std::atoi(client.statusLine.substr(9, 3).c_str());
                    }
                    answered[index[k]] = answer;
                    client.done = true;
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    failed = true;
                }
            }
            // Any event, even room to write, restarts this client's allowance, so it bounds
            // silence and not the total time.
            if (!client.done && !failed && now - client.lastHeard > std::chrono::milliseconds(timeoutMs)) failed = true;
            if (failed) client.done = true;
            if (client.done) {
                ::close(client.fd);
                client.fd = -1;
                --open;
            }
        }
    }
    // Sockets are still open here only when poll failed and broke the loop; finished ones have fd
    // -1.
    for (Client& client : clients) {
        if (client.fd >= 0) ::close(client.fd);
    }
    return answered;
}

}  // namespace tavorin::server
