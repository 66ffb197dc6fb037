#include "services/server/HttpServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <optional>

namespace tavorin::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::size_t kReadChunk = 4096;
// What is read and dropped after an answer before the connection is simply closed.
constexpr std::size_t kMostDrained = 1 << 20;
// How long the acceptor rests after a failed accept (out of file descriptors, say) before it
// tries again, rather than spinning on the error.
constexpr auto kAcceptRetry = std::chrono::milliseconds(50);

HttpResponse Refusal(int status, std::string_view reason) {
    HttpResponse response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = std::string(reason) + "\n";
    return response;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// A line feed not after a carriage return, or a carriage return before anything but a line
// feed, in bytes [from, to) of `bytes`: the parser refuses those, so it is asked at once.
bool BareLineEndIn(const std::string& bytes, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return true;
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] != '\n') return true;
    }
    return false;
}

}  // namespace

struct HttpServer::Network {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning{io.get_executor()};
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptRetry{io};
};

// One connection, driven on the I/O thread: reads the request, has it answered (at once or by
// a worker), writes the answer, then reads and drops whatever else comes until the client
// closes, so closing never resets a connection whose answer the client has not read yet.
class HttpServer::Session : public std::enable_shared_from_this<Session> {
public:
    Session(HttpServer& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) { ++server_.open_; }
    ~Session() { --server_.open_; }

    void Start() {
        stream_.expires_after(std::chrono::milliseconds(server_.options_.headerTimeoutMs));
        Read();
    }

    // The answer, on the I/O thread.
    void Respond(HttpResponse response, bool headOnly) {
        RefuseFraming(response);
        out_ = SerializeResponse(response, headOnly);
        stream_.expires_after(std::chrono::milliseconds(server_.options_.writeTimeoutMs));
        asio::async_write(stream_, asio::buffer(out_), [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec) return self->Close();
            error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            self->Drain();
        });
    }

private:
    void Read() {
        stream_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](error_code ec, std::size_t n) {
            self->OnRead(ec, n);
        });
    }

    void OnRead(error_code ec, std::size_t n) {
        // A timeout, an error, or a client that closed before a whole request arrived: it
        // gets nothing.
        if (ec) return Close();
        const std::size_t before = received_.size();
        received_.append(chunk_.data(), n);
        if (!ReadyToParse(before)) return Read();

        ParseOutcome outcome = ParseRequest(received_, server_.options_.limits);
        switch (outcome.kind) {
            case ParseOutcome::Kind::Refused:
                return Respond(Refusal(outcome.status, outcome.reason), false);
            case ParseOutcome::Kind::Incomplete:
                if (wanted_ == 0 && outcome.wanted != 0) {
                    // The head is in: the body has a deadline of its own from here.
                    wanted_ = outcome.wanted;
                    stream_.expires_after(std::chrono::milliseconds(server_.options_.bodyTimeoutMs));
                }
                return Read();
            case ParseOutcome::Kind::Complete:
                return Dispatch(std::move(outcome.request));
        }
    }

    // Whether the bytes so far can decide anything: the head is complete, the body is in, or
    // the parser would refuse what came. Parsing only then keeps a client that sends a byte
    // at a time from costing a parse of everything so far per byte.
    bool ReadyToParse(std::size_t before) {
        const HttpLimits& limits = server_.options_.limits;
        if (wanted_ != 0) return received_.size() >= wanted_;
        const std::size_t from = before < 3 ? 0 : before - 3;
        if (received_.find("\r\n\r\n", from) != std::string::npos) return true;
        if (BareLineEndIn(received_, before == 0 ? 0 : before - 1, received_.size())) return true;
        if (!lineEndSeen_) lineEndSeen_ = received_.find("\r\n", from) != std::string::npos;
        if (!lineEndSeen_ && received_.size() > limits.maxRequestLine + 1) return true;
        return received_.size() > limits.maxRequestLine + limits.maxHeaderBytes + 4;
    }

    void Dispatch(HttpRequest request) {
        const bool headOnly = request.method == "HEAD";
        if (!server_.AddressedToUs(request)) {
            return Respond(Refusal(400, server_.loopback_ ? "this server serves only its loopback address"
                                                          : "this server does not serve that host name"),
                           false);
        }
        const Lane& onWorkers = server_.options_.onWorkers;
        if (onWorkers && !onWorkers(request)) return Respond(server_.Call(request), headOnly);
        // The worker may take a while; no deadline runs meanwhile (the wait is bounded by the
        // queue and the handler, not by the client).
        stream_.expires_never();
        if (!server_.Enqueue({shared_from_this(), std::move(request)})) {
            HttpResponse busy = Refusal(503, "the server is busy; try again in a moment");
            busy.headers.emplace_back("Retry-After", "1");
            Respond(std::move(busy), headOnly);
        }
    }

    void Drain() {
        stream_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](error_code ec, std::size_t n) {
            self->drained_ += n;
            if (ec || self->drained_ > kMostDrained) return self->Close();
            self->Drain();
        });
    }

    void Close() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    HttpServer& server_;
    beast::tcp_stream stream_;
    std::array<char, kReadChunk> chunk_{};
    std::string received_;
    bool lineEndSeen_ = false;
    std::size_t wanted_ = 0;  // the whole request's size, once the head is in
    std::string out_;
    std::size_t drained_ = 0;
};

HttpServer::HttpServer(Handler handler) : HttpServer(std::move(handler), Options{}) {}

HttpServer::HttpServer(Handler handler, Options options) : handler_(std::move(handler)), options_(std::move(options)) {}

HttpServer::~HttpServer() { Stop(); }

std::string HttpServer::BaseAddress() const { return "http://" + boundHost_ + ":" + std::to_string(port_); }

bool HttpServer::Start(std::uint16_t port, std::string& error) {
    if (Running()) {
        error = "the server is already running";
        return false;
    }
    error_code ec;
    const std::string& host = options_.bindAddress;
    const asio::ip::address address =
        host == "localhost" ? asio::ip::address(asio::ip::address_v4::loopback()) : asio::ip::make_address(host, ec);
    if (ec) {
        error = "the bind address " + host + " is not an IP address";
        return false;
    }
    loopback_ = address.is_loopback();
    boundHost_ = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    auto network = std::make_unique<Network>();
    const tcp::endpoint endpoint(address, port);
    const std::string where = host + ":" + std::to_string(port);
    network->acceptor.open(endpoint.protocol(), ec);
    if (!ec) network->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) network->acceptor.bind(endpoint, ec);
    if (!ec) network->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + where + ": " + ec.message();
        return false;
    }
    port_ = network->acceptor.local_endpoint().port();
    network_ = std::move(network);

    {
        std::lock_guard lock(jobsMutex_);
        workersStopping_ = false;
    }
    for (int i = 0; i < std::max(1, options_.workerThreads); ++i) workers_.emplace_back([this] { Work(); });
    Accept();
    thread_ = std::thread([this] { network_->io.run(); });
    return true;
}

void HttpServer::Stop() {
    if (!thread_.joinable()) return;
    network_->io.stop();
    thread_.join();
    {
        std::lock_guard lock(jobsMutex_);
        workersStopping_ = true;
    }
    jobsReady_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    jobs_.clear();
    // Destroying the context destroys every pending operation, and with the last of them
    // each session and its socket.
    network_.reset();
}

void HttpServer::Accept() {
    network_->acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (ec) {
            network_->acceptRetry.expires_after(kAcceptRetry);
            network_->acceptRetry.async_wait([this](error_code waited) {
                if (!waited) Accept();
            });
            return;
        }
        if (open_.load() >= options_.maxConnections) {
            error_code ignored;
            socket.close(ignored);
        } else {
            std::make_shared<Session>(*this, std::move(socket))->Start();
        }
        Accept();
    });
}

bool HttpServer::AddressedToUs(const HttpRequest& request) const {
    const std::optional<std::string> host = request.Header("host");
    if (!host) return request.version == "HTTP/1.0";
    const std::string port = ":" + std::to_string(port_);
    if (loopback_) return *host == boundHost_ + port || *host == "localhost" + port;
    if (options_.publicHost.empty()) return true;
    const std::string given = Lower(*host);
    const std::string expected = Lower(options_.publicHost);
    return given == expected || given == expected + port;
}

HttpResponse HttpServer::Call(const HttpRequest& request) const {
    try {
        return handler_(request);
    } catch (const std::exception&) {
        return Refusal(500, "the page failed");
    }
}

std::size_t HttpServer::QueuedJobs() const {
    std::lock_guard lock(jobsMutex_);
    return jobs_.size();
}

bool HttpServer::Enqueue(Job job) {
    {
        std::lock_guard lock(jobsMutex_);
        if (jobs_.size() >= options_.maxQueuedJobs) return false;
        jobs_.push_back(std::move(job));
    }
    jobsReady_.notify_one();
    return true;
}

void HttpServer::Work() {
    while (true) {
        std::optional<Job> job;
        {
            std::unique_lock lock(jobsMutex_);
            jobsReady_.wait(lock, [this] { return workersStopping_ || !jobs_.empty(); });
            if (workersStopping_) return;
            job.emplace(std::move(jobs_.front()));
            jobs_.pop_front();
        }
        HttpResponse response = Call(job->request);
        const bool headOnly = job->request.method == "HEAD";
        asio::post(network_->io, [session = std::move(job->session), response = std::move(response), headOnly]() mutable {
            session->Respond(std::move(response), headOnly);
        });
    }
}

}  // namespace tavorin::server
