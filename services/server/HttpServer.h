#pragma once
// A small HTTP/1.1 server on Boost.Asio: one I/O thread runs every connection asynchronously,
// and a pool of worker threads runs the requests whose answers wait on something slow (the
// wallet database). Each connection reads one request under the parser's limits, is answered
// and closed (no keep-alive).
//
// What keeps it serving under slow and many clients:
//   - no connection holds a thread or a slot while it waits: a client that sends a byte at a
//     time, or nothing, costs a socket and a few buffers, and the cap on open connections
//     (Options::maxConnections) is far above what honest clients need;
//   - the listen queue is the system's largest, so a burst of connections waits in the kernel
//     rather than being refused;
//   - the whole request head must arrive within headerTimeoutMs of the connection, the body
//     within bodyTimeoutMs after the head; a slower sender is cut off alone;
//   - requests for the slow lane (Options::onWorkers) wait in a bounded queue for a worker;
//     once it is full they are answered 503 at once. Every other request is answered on the
//     I/O thread straight away, so a stalled database never holds up a static page.
//
// Host check: a server bound to a loopback address serves only requests addressed to the
// loopback host (Host: <the bound address>:<port>, such as 127.0.0.1:<port>, or
// localhost:<port>), so a page on the open web that
// resolves its own name to 127.0.0.1 cannot reach the payment page through the player's
// browser. A server bound for the network checks Host against Options::publicHost (the name,
// with or without the port) when one is configured, and does not check it when none is (it
// then serves under whatever name the front proxy or DNS gives it).
//
// Every answer, refusals included, refuses to be framed by another site (RefuseFraming).

#include "services/server/HttpMessage.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace tavorin::server {

class HttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // Whether a request is answered on the worker pool (its handler may block).
    using Lane = std::function<bool(const HttpRequest&)>;

    struct Options {
        HttpLimits limits;
        // An IP address; "localhost" stands for 127.0.0.1.
        std::string bindAddress = "127.0.0.1";
        // For a server bound for the network: the name requests must be addressed to. Empty:
        // not checked. Ignored on loopback, which always checks for the loopback host.
        std::string publicHost;
        int headerTimeoutMs = 5'000;  // from the connection to the end of the request head
        int bodyTimeoutMs = 10'000;   // from the end of the head to the end of the body
        int writeTimeoutMs = 10'000;  // to write the answer, and then to see the client close
        int maxConnections = 10'000;  // open at once; further ones are closed on arrival
        int workerThreads = 4;
        std::size_t maxQueuedJobs = 1024;  // slow-lane requests waiting for a worker
        // Null: every request goes to the workers.
        Lane onWorkers;
    };

    explicit HttpServer(Handler handler);
    HttpServer(Handler handler, Options options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on bindAddress:`port` (0: any free port) and starts serving. False with a
    // message in `error` when the address or the port cannot be had.
    bool Start(std::uint16_t port, std::string& error);
    // Stops serving and closes every connection; a request a worker is answering is finished
    // first, queued ones are dropped. Called by the destructor too.
    void Stop();

    bool Running() const { return thread_.joinable(); }
    std::uint16_t Port() const { return port_; }
    // "http://<the bound address>:<port>": "http://127.0.0.1:<port>" by default.
    std::string BaseAddress() const;
    // Connections open now, and slow-lane requests waiting for a worker (for tests and
    // benchmarks).
    int OpenConnections() const { return open_.load(); }
    std::size_t QueuedJobs() const;

private:
    class Session;
    struct Job {
        std::shared_ptr<Session> session;
        HttpRequest request;
    };
    struct Network;  // the Asio objects, kept out of this header

    void Accept();
    bool AddressedToUs(const HttpRequest& request) const;
    HttpResponse Call(const HttpRequest& request) const;
    // Queues a slow-lane job; false when the queue is full.
    bool Enqueue(Job job);
    void Work();

    Handler handler_;
    Options options_;
    bool loopback_ = true;
    std::string boundHost_ = "127.0.0.1";  // the bound address as a URL writes it
    std::uint16_t port_ = 0;
    std::atomic<int> open_{0};
    std::unique_ptr<Network> network_;
    std::thread thread_;

    mutable std::mutex jobsMutex_;
    std::condition_variable jobsReady_;
    std::deque<Job> jobs_;
    bool workersStopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace tavorin::server
