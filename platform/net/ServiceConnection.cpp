/*
 * Drives one socket through Closed, Opening and Open, and back to Closed, after which it can be
 * opened again. Requests are encoded at once, numbered and remembered by number; they are sent
 * directly or kept until the socket opens, and a reply finds its callback by that number. A
 * periodic check measures the connect, ping and silence times. Every ending while the object lives
 * goes through Lose, and whatever the owner is told passes through a single queue that Deliver
 * fills and DeliverNext empties.
 */
#include "platform/net/ServiceConnection.h"

#include <QUrl>

#include <algorithm>
#include <utility>

namespace tavorin {

namespace {

// Gives failures made on this side the same shape as a node's error reply, so callbacks handle
// both alike.
ServiceReply Failure(std::string_view code, std::string message) {
    ServiceReply reply;
    reply.error = std::string(code);
    reply.message = std::move(message);
    return reply;
}

}  // namespace

ServiceConnection::ServiceConnection(Scheduler& scheduler, Timing timing) : scheduler_(scheduler), timing_(timing) {}

ServiceConnection::~ServiceConnection() {
    // Expires the weak pointers held by steps already scheduled, so they do nothing instead of
    // using a destroyed object.
    alive_.reset();
    StopTimers();
    if (socket_) {
        // The signal handlers capture this object, so they are cut off before abort can emit
        // anything.
        socket_->disconnect();
        socket_->abort();
    }
}

Outcome ServiceConnection::Open(const std::string& address) {
    if (state_ != State::Closed) return Outcome::Failed("a connection is open already");
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != "ws" && scheme != "wss") || url.host().isEmpty() || url.port() <= 0) {
        return Outcome::Failed("not a service address (ws://host:port or wss://host:port)");
    }
    address_ = address;
    state_ = State::Opening;
    // All the clocks start at the opening, so the first check has no stale times from an earlier
    // connection.
    openedAt_ = lastHeard_ = lastPing_ = scheduler_.Now();

    socket_ = std::make_unique<QWebSocket>();
    socket_->setMaxAllowedIncomingMessageSize(kMaxServiceFrameBytes);
    QWebSocket* socket = socket_.get();
    QObject::connect(socket, &QWebSocket::connected, socket, [this] { Connected(); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                     [this](const QByteArray& bytes) { Received(bytes); });
    QObject::connect(socket, &QWebSocket::pong, socket, [this](quint64, const QByteArray&) { Heard(); });
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                     [this](const QString&) { Lose("the service sent a text message"); });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [this] { Lose("the service closed the connection"); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket, [this, socket](QAbstractSocket::SocketError) {
        Lose("the connection failed: " + socket->errorString().toStdString());
    });

    // The watch runs a few times per shortest span, so a timeout is noticed soon after it passes.
    const double step =
        std::max(0.01, std::min({timing_.connectTimeout, timing_.pingInterval, timing_.silenceTimeout}) / 4.0);
    // With the default times the shortest span is 5 s, so the check runs every 1.25 s. The 0.01
    // floor keeps the period positive when a configured time is zero.
    watch_ = scheduler_.Every(step, step, [this] { Check(); });
    // Opened last, when the state, the handlers and the watch are all in place for whatever the
    // socket signals.
    socket->open(url);
    return Outcome::Ok();
}

void ServiceConnection::Close() {
    if (state_ == State::Closed) return;
    Lose("");
}

void ServiceConnection::Request(std::string operation, WireValue arguments, ReplyCallback onReply) {
    if (state_ == State::Closed) {
        Deliver([onReply = std::move(onReply)] {
            if (onReply) onReply(Failure(kConnectionLost, "not connected to the service"));
        });
        return;
    }
    // Numbers keep counting across reopenings. A request that fails to encode uses one up, which
    // does no harm: they only have to differ among waiting requests.
    const std::uint32_t id = nextId_++;
    std::string bytes;
    if (const Outcome encoded =
            EncodeServiceFrame(RequestFrame(id, std::move(operation), std::move(arguments)), bytes, kMaxClientFrameBytes);
        !encoded) {
        // Only this request fails; the connection and the other requests carry on.
        Deliver([onReply = std::move(onReply), why = encoded.error] {
            if (onReply) onReply(Failure(wire_error::kBadFrame, why));
        });
        return;
    }
    // Remembered before the frame is sent or kept, so a reply or a loss finds the callback
    // waiting.
    pending_.emplace(id, std::move(onReply));
    if (state_ == State::Open) {
        socket_->sendBinaryMessage(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    } else {
        unsent_.push_back(std::move(bytes));
    }
}

void ServiceConnection::OnNotice(std::string topic, NoticeHandler handler) {
    notices_[std::move(topic)] = std::move(handler);
}

void ServiceConnection::Connected() {
    if (state_ != State::Opening) return;
    state_ = State::Open;
    // Restarts the silence clock, so time spent opening does not count: a socket that opens after
    // 9 s still gets the full silence timeout.
    Heard();
    // Sent oldest first, which keeps the order in which the requests were made.
    while (!unsent_.empty()) {
        const std::string& bytes = unsent_.front();
        socket_->sendBinaryMessage(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        unsent_.pop_front();
    }
}

void ServiceConnection::Received(const QByteArray& bytes) {
    if (state_ != State::Open) return;
    Heard();
    ServiceFrame frame;
    if (const Outcome decoded =
            DecodeServiceFrame(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), frame);
        !decoded) {
        // A node that sends what cannot be read cannot be trusted with the rest either.
        Lose("the service sent an unreadable frame: " + decoded.error);
        return;
    }
    if (frame.kind == ServiceFrame::Kind::Reply) {
        const auto waiting = pending_.find(frame.id);
        if (waiting == pending_.end()) return;  // not ours (or answered twice): nothing to tell
        ReplyCallback onReply = std::move(waiting->second);
        // Removed on arrival, not on delivery: a loss before the callback runs cannot fail the
        // same request a second time.
        pending_.erase(waiting);
        ServiceReply reply;
        // In a reply the frame's name is the error code, empty on success; in a notice it is the
        // topic.
        reply.error = std::move(frame.name);
        if (reply.error.empty()) {
            reply.result = std::move(frame.body);
        } else if (const WireValue* message = frame.body.Find("message");
                   message && message->type == WireValue::Type::Text) {
            // An error body without a text "message" is still a failure, just with an empty
            // message.
            reply.message = message->text;
        }
        Deliver([onReply = std::move(onReply), reply = std::move(reply)] {
            if (onReply) onReply(reply);
        });
        return;
    }
    if (frame.kind == ServiceFrame::Kind::Notice) {
        // The handler is looked up when the notice is delivered: one set meanwhile still gets it.
        Deliver([this, topic = std::move(frame.name), content = std::move(frame.body)] {
            const auto handler = notices_.find(topic);
            if (handler != notices_.end() && handler->second) {
                const NoticeHandler call = handler->second;  // the handler may replace itself
                call(content);
            }
        });
        return;
    }
    Lose("the service sent a request");
}

// With the default times and a node last heard at 0 s, a check at exactly 20 s still passes,
// because the comparison is strict; the next one, about 1.25 s later, ends the connection.
void ServiceConnection::Check() {
    const double now = scheduler_.Now();
    if (state_ == State::Opening && now - openedAt_ > timing_.connectTimeout) {
        Lose("the service did not answer within " + std::to_string(timing_.connectTimeout) + " s");
        return;
    }
    if (state_ != State::Open) return;
    if (now - lastHeard_ > timing_.silenceTimeout) {
        // Lose gives up the socket, so returning here is required: the ping below would use a null
        // pointer.
        Lose("the service went silent");
        return;
    }
    if (now - lastPing_ >= timing_.pingInterval) {
        lastPing_ = now;
        socket_->ping();
    }
}

void ServiceConnection::Lose(const std::string& why) {
    if (state_ == State::Closed) return;
    // Set first, so that anything calling Lose or Request from here on finds the connection
    // closed.
    state_ = State::Closed;
    StopTimers();
    unsent_.clear();
    // The socket may be the one whose signal brought us here: it goes once that returns.
    if (QWebSocket* socket = socket_.release()) {
        // Disconnected before the abort, so the abort's own signals do not reach the handlers.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
    std::map<std::uint32_t, ReplyCallback> pending;
    // Callbacks are queued in ascending number, the order of the requests: 4 fails before 7.
    // Replies already in the queue are still delivered ahead of them.
    pending.swap(pending_);
    const std::string message = why.empty() ? std::string("the connection was closed") : why;
    for (auto& [id, onReply] : pending) {
        Deliver([onReply = std::move(onReply), message] {
            if (onReply) onReply(Failure(kConnectionLost, message));
        });
    }
    if (!why.empty()) {
        // Queued after the failures, so the owner has heard about each waiting request by the time
        // it learns of the loss.
        Deliver([this, why] {
            if (onLost_) {
                // Copied because the callback may replace itself or destroy this object while it
                // runs.
                const LostCallback call = onLost_;
                call(why);
            }
        });
    }
}

void ServiceConnection::StopTimers() {
    // Handle 0 means no watch is running, which makes a second call harmless, as when the
    // destructor follows Lose.
    if (watch_ != 0) scheduler_.Cancel(watch_);
    watch_ = 0;
}

void ServiceConnection::Deliver(std::function<void()> delivery) {
    inbox_.push_back(std::move(delivery));
    // Each queued delivery schedules one step, and each step takes one delivery, whichever is then
    // at the front.
    scheduler_.After(0, [weak = std::weak_ptr<int>(alive_), this] {
        if (!weak.expired()) DeliverNext();
    });
}

void ServiceConnection::DeliverNext() {
    if (inbox_.empty()) return;
    // Taken out first: the delivery may make requests (queueing more) or destroy this object.
    const std::function<void()> delivery = std::move(inbox_.front());
    inbox_.pop_front();
    // Nothing may touch a member after this call, since the object may be gone; the local copy
    // keeps the running function alive.
    delivery();
}

}  // namespace tavorin
