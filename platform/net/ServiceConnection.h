#pragma once
// One WebSocket connection to a tavorin-services node, carrying the frames of
// protocol/ServiceWire: numbered requests, each answered by one reply, and notices by topic.
//
// Everything this tells its owner (a reply, a notice, the loss of the connection) reaches it
// on a later step of the scheduler, never inside the call that caused it, one per step and in
// the order it happened: a notice the node sent before a reply is handled before that reply.
//
// Requests made while the socket is still opening wait and go out once it is open. The
// connection is lost when the socket closes or fails, when it does not open within the
// connect timeout, or when nothing at all (frame or pong) has come from the node for the
// silence timeout while pings go out every ping interval. Once lost, every request still
// waiting for its reply fails once with kConnectionLost, the lost callback runs, and later
// requests fail the same way until the connection is opened again. Close() ends the
// connection without calling the lost callback; the requests still waiting fail as above.
//
// Destroying the connection drops whatever has not been delivered yet: no callback runs
// after the destructor.

#include "platform/Outcome.h"
#include "platform/Scheduler.h"
#include "protocol/ServiceCalls.h"
#include "protocol/ServiceWire.h"

#include <QObject>
#include <QWebSocket>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tavorin {

// The error code of a reply that never came: the connection was lost (or never there).
inline constexpr std::string_view kConnectionLost = "connection-lost";

// What came back for one request: a result, or an error code (wire_error, or
// kConnectionLost) with a message for people.
struct ServiceReply {
    std::string error;
    std::string message;
    WireValue result;

    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
};

// How soon a connection counts as lost (seconds).
struct ServiceTiming {
    double connectTimeout = 10.0;  // for the socket to open
    double pingInterval = 5.0;     // a ping this often while open
    double silenceTimeout = 20.0;  // nothing heard for this long: lost
};

class ServiceConnection {
public:
    using Timing = ServiceTiming;

    using ReplyCallback = std::function<void(const ServiceReply& reply)>;
    using NoticeHandler = std::function<void(const WireValue& content)>;
    using LostCallback = std::function<void(const std::string& why)>;

    explicit ServiceConnection(Scheduler& scheduler, Timing timing = {});
    ~ServiceConnection();
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    // Starts connecting to `address` ("ws://host:port" or "wss://host:port", an optional path
    // after it). Refused when the address is not one, or when a connection is open or opening.
    Outcome Open(const std::string& address);
    // Ends the connection (see above). Nothing happens when none is open.
    void Close();
    // Opening or open.
    bool IsOpen() const { return state_ != State::Closed; }
    // The address last opened.
    const std::string& Address() const { return address_; }

    // Opens `address` unless a connection is open or opening.
    Outcome EnsureOpen(const std::string& address) { return IsOpen() ? Outcome::Ok() : Open(address); }

    // Sends a request; `onReply` gets its reply (or its failure) exactly once, later.
    void Request(std::string operation, WireValue arguments, ReplyCallback onReply);
    // A typed request of protocol/ServiceCalls: `done` gets the decoded result, or `failed` the
    // failure (a result that does not decode fails as wire_error::kBadFrame).
    template <class Arguments>
    void Call(const Arguments& arguments, std::function<void(const typename calls::Signature<Arguments>::Result&)> done,
              std::function<void(const ServiceReply& failure)> failed);
    // The handler of notices of `topic` (replacing the one before); notices of a topic
    // without a handler are dropped.
    void OnNotice(std::string topic, NoticeHandler handler);
    void OnLost(LostCallback callback) { onLost_ = std::move(callback); }
    // Runs `task` on a later step, after everything this connection has yet to deliver: an
    // answer its owner gives without asking the node keeps its place among the others.
    void Post(std::function<void()> task) { Deliver(std::move(task)); }

    // How many requests wait for their reply (including those not sent yet).
    std::size_t PendingRequests() const { return pending_.size(); }

private:
    enum class State { Closed, Opening, Open };

    void Connected();
    void Received(const QByteArray& bytes);
    void Heard() { lastHeard_ = scheduler_.Now(); }
    void Check();
    // Ends the socket and fails what waits; `why` empty: closed by the owner.
    void Lose(const std::string& why);
    void Send(const ServiceFrame& frame);
    // Queues `delivery` for a later step of its own, after the ones already queued.
    void Deliver(std::function<void()> delivery);
    void DeliverNext();
    void StopTimers();

    Scheduler& scheduler_;
    Timing timing_;
    std::unique_ptr<QWebSocket> socket_;
    State state_ = State::Closed;
    std::string address_;
    std::uint32_t nextId_ = 1;
    std::map<std::uint32_t, ReplyCallback> pending_;
    std::deque<std::string> unsent_;  // encoded frames waiting for the socket to open
    std::map<std::string, NoticeHandler, std::less<>> notices_;
    LostCallback onLost_;
    double lastHeard_ = 0;
    double openedAt_ = 0;
    Scheduler::Handle watch_ = 0;
    double lastPing_ = 0;
    std::deque<std::function<void()>> inbox_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

template <class Arguments>
void ServiceConnection::Call(const Arguments& arguments,
                             std::function<void(const typename calls::Signature<Arguments>::Result&)> done,
                             std::function<void(const ServiceReply& failure)> failed) {
    using Result = typename calls::Signature<Arguments>::Result;
    Request(std::string(calls::Signature<Arguments>::kName), calls::ToWire(arguments),
            [done = std::move(done), failed = std::move(failed)](const ServiceReply& reply) {
                if (!reply) {
                    if (failed) failed(reply);
                    return;
                }
                Result result;
                if (const Outcome decoded = calls::FromWire(reply.result, result); !decoded) {
                    if (failed) failed(ServiceReply{std::string(wire_error::kBadFrame), decoded.error, {}});
                    return;
                }
                if (done) done(result);
            });
}

}  // namespace tavorin
