#include "services/server/LoopbackExchange.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavorin::server {

LoopbackConnection::LoopbackConnection(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> LoopbackConnection::ReadToEnd(int timeoutMs) {
    if (fd_ < 0) return std::nullopt;
    std::string answer;
    char chunk[4096];
    while (true) {
        pollfd watched{fd_, POLLIN, 0};
        const int ready = ::poll(&watched, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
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

}  // namespace tavorin::server
