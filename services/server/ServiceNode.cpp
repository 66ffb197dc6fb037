/*
 * Runs a WebSocket server whose connections carry request frames to a table of operations and
 * bring replies and notices back. NodeCore opens the storage, listens, builds the hubs and runs
 * one I/O thread; each Connection handles one client's framing, rate limits and send queue, and a
 * NodeCall carries one request's answer. A message passes through Read, Received, Dispatch and the
 * handler; its answer through Send, Flush and Written. Database work goes to the StoreWorker and
 * its completion returns to the I/O thread, which owns connections and hubs while the node runs,
 * so they take no locks.
 */
#include "services/server/ServiceNode.h"

#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/TextEscape.h"
#include "services/AccountOutbox.h"
#include "services/FacebookVerifier.h"
#include "services/MatchReferee.h"
#include "services/PlayerStore.h"
#include "services/RoomHub.h"
#include "services/WalletStore.h"
#include "services/server/AsioScheduler.h"
#include "services/server/NodeContext.h"
#include "services/server/PlayerOperations.h"
#include "services/server/RedisLobby.h"
#include "services/server/RedisPresence.h"
#include "services/server/ChatOperations.h"
#include "services/PresenceHub.h"
#include "services/server/RoomOperations.h"
#include "services/server/ServiceOperations.h"
#include "services/server/ServiceSession.h"
#include "services/server/StoreWorker.h"
#include "services/server/WalletOperations.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <thread>
#include <type_traits>

namespace tavorin::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

namespace {

// Tickets one connection remembers; a client uses one, a few more only after signing in again.
constexpr std::size_t kMaxCachedTickets = 8;

// Limits are given in fractional seconds: 0.25 becomes 250 ms. A negative value counts as zero, so
// the timer expires at once.
std::chrono::steady_clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(0.0, seconds)));
}

// So many events a second on average, so many at once.
class TokenBucket {
public:
    // Starts full. The burst is at least 1, because tokens are capped at it and Take needs a whole
    // one: a burst of 0.5 would refuse everything.
    TokenBucket(double rate, double burst) : rate_(rate), burst_(std::max(1.0, burst)), tokens_(burst_) {}

    // `now` is in seconds. With a rate of 10 and a burst of 20, twenty calls at one moment pass
    // and empty the bucket. A call 0.05 s later finds 0.5 and is refused, but the fraction stays,
    // so one at 0.1 s finds 1 and passes. A clock reading earlier than the last adds nothing.
    bool Take(double now) {
        tokens_ = std::min(burst_, tokens_ + std::max(0.0, now - last_) * rate_);
        last_ = now;
        if (tokens_ < 1) return false;
        tokens_ -= 1;
        return true;
    }

private:
    double rate_;
    double burst_;
    double tokens_;
    double last_ = 0;
};

class Connection;

}  // namespace

// Members are destroyed from the last to the first, so a member that refers to another is declared
// after it: the hub after the scheduler, referee and lobby, the context after the hub and stores,
// the connections after the operation table and the TLS context. Keep to that when adding one.
class NodeCore {
public:
    NodeCore(NodeOptions options, NodeStorage storage);

    bool Start(std::string& error);
    void Stop();

    // For the connections (I/O thread).
    const NodeLimits& limits() const { return options_.limits; }
    AsioScheduler& scheduler() { return scheduler_; }
    StoreWorker& worker() { return worker_; }
    PlayerStore& players() { return *players_; }
    const OperationTable& table() const { return table_; }
    bool stopping() const { return stopping_; }
    void Forget(std::uint64_t id);
    void Write(const std::string& line);

    // True from a successful Start until Stop has joined the thread.
    bool Running() const { return thread_.joinable(); }
    std::uint16_t Port() const { return port_; }
    std::string Address() const;
    std::size_t Connections() const { return open_; }
    void WithHub(const std::function<void(RoomHub&)>& task);

private:
    bool OpenStorage(std::string& error);
    bool ReadTlsFiles(std::string& error);
    bool Listen(std::string& error);
    void Accept();
    void Open(tcp::socket socket);
    void RunIo();

    NodeOptions options_;
    NodeStorage storage_;
    std::shared_ptr<Log> log_;
    asio::io_context io_;
    AsioScheduler scheduler_{io_};
    StoreWorker worker_{io_};
    SystemRandom random_;
    std::unique_ptr<sql::SqlConnection> playersConnection_;
    std::unique_ptr<AccountOutbox> outbox_;
    std::unique_ptr<PlayerStore> players_;
    std::unique_ptr<wallet::WalletStore> wallet_;
    RoomSessions rooms_;
    // The referee's lines through the node's own escaping: room names come from clients.
    class RefereeLog final : public Log {
    public:
        explicit RefereeLog(NodeCore& core) : core_(core) {}
        void Write(std::string_view line) override { core_.Write(std::string(line)); }

    private:
        NodeCore& core_;
    };
    RefereeLog refereeLog_{*this};
    MatchReferee referee_{random_, &refereeLog_};  // outlives the hub, which reports to it
    std::unique_ptr<RedisLobby> lobby_;  // outlives the hub
    std::unique_ptr<RoomHub> hub_;
    // The chat and presence service: sessions by connection, the presence shared through
    // Redis (with the lobby's settings), and its hub (I/O thread only).
    ChatSessions chat_;
    std::unique_ptr<RedisPresence> presence_;  // outlives the presence hub
    std::unique_ptr<PresenceHub> presenceHub_;
    std::unique_ptr<NodeContext> context_;
    OperationTable table_;
    std::unique_ptr<asio::ssl::context> tls_;
    tcp::acceptor acceptor_{io_};
    asio::steady_timer acceptRetry_{io_};
    std::map<std::uint64_t, std::shared_ptr<Connection>> connections_;
    std::uint64_t nextConnection_ = 1;
    // Atomic, like the port, because callers on other threads read it; the map it mirrors belongs
    // to the I/O thread.
    std::atomic<std::size_t> open_{0};
    std::atomic<std::uint16_t> port_{0};
    bool started_ = false;
    bool stopping_ = false;  // I/O thread
    std::thread thread_;
};

// --- one client connection ----------------------------------------------------------------

namespace {

// A connection goes through open, closed_ and aborted_, and only forwards. Once closed_ it takes
// no requests or new frames but still writes out its queue; once aborted_ its socket is gone. The
// node's map holds it while open. After Forget, only the handlers of pending operations keep it
// alive, and it is destroyed with the last of them.
class Connection : public ServiceSession, public std::enable_shared_from_this<Connection> {
public:
    Connection(NodeCore& node, std::uint64_t id, asio::any_io_executor executor)
        : node_(node),
          id_(id),
          frames_(node.limits().framesPerSecond, node.limits().frameBurst),
          refusals_(node.limits().framesPerSecond, node.limits().frameBurst),
          deadline_(executor) {}

    // ServiceSession
    std::uint64_t Id() const override { return id_; }
    void Notify(std::string topic, WireValue content) override { Send(NoticeFrame(std::move(topic), std::move(content))); }
    // A task given after the close is dropped, not run, so register it while the connection is
    // open.
    void OnClosed(std::function<void()> task) override {
        if (!closed_) closeTasks_.push_back(std::move(task));
    }
    void Close() override;
    bool IsOpen() const override { return !closed_; }
    std::string PeerAddress() const override { return peer_; }
    void SetPeerAddress(std::string peer) { peer_ = std::move(peer); }

    virtual void Run() = 0;
    // The node stops: the close tasks run and the socket goes at once.
    void Abort();

    // Queues `frame`; dropped once the connection is closing.
    void Send(const ServiceFrame& frame);

    // The player of a ticket this connection used before, if any.
    const std::string* CachedPlayer(const std::string& ticket) const {
        // The pointer leads into the map and is good only until the next CachePlayer, which may
        // clear it.
        const auto it = tickets_.find(ticket);
        return it == tickets_.end() ? nullptr : &it->second;
    }
    // With eight tickets remembered, the ninth clears them all first. Forgetting costs no more
    // than another lookup in the store, while a remembered ticket is taken on this connection
    // without asking the store again.
    void CachePlayer(const std::string& ticket, const std::string& player) {
        if (tickets_.size() >= kMaxCachedTickets) tickets_.clear();
        tickets_[ticket] = player;
    }

protected:
    // A whole message arrived.
    void Received(const std::string& bytes);
    // The stream failed or the peer closed it.
    void Ended();
    // Frames queued during the handshake have been waiting, since Flush writes nothing before
    // accepted_ is set; this call starts them.
    void Accepted() {
        accepted_ = true;
        Flush();
    }
    // Starts writing the next queued frame, or the close once everything queued is out.
    void Flush();

    virtual void WriteFrame(const std::string& bytes) = 0;  // calls Written
    virtual void CloseHandshake() = 0;                       // calls CloseSocket when done
    virtual void CloseSocket() = 0;
    void Written(const beast::error_code& error);

    NodeCore& node_;
    bool closed_ = false;    // the close tasks have run: no more requests, no more frames queued
    bool aborted_ = false;   // the socket is going: nothing more is written

private:
    void RunCloseTasks();
    void Dispatch(ServiceFrame request);
    void Refuse(std::uint32_t id, std::string_view code, std::string_view message);

    const std::uint64_t id_;
    std::string peer_;  // the remote address, for the sign-in throttle
    TokenBucket frames_;
    TokenBucket refusals_;  // frames past the rate; running dry closes the connection
    int badFrames_ = 0;
    std::deque<std::string> outgoing_;
    std::size_t queuedBytes_ = 0;
    bool accepted_ = false;
    bool writing_ = false;
    bool closeStarted_ = false;
    bool overflowed_ = false;
    std::vector<std::function<void()>> closeTasks_;
    std::map<std::string, std::string> tickets_;  // ticket -> player
    asio::steady_timer deadline_;                  // a closing connection's last moment
};

// One request being answered: replies go to its connection while it is open.
class NodeCall final : public Call, public std::enable_shared_from_this<NodeCall> {
public:
    NodeCall(NodeCore& node, std::weak_ptr<Connection> connection, std::uint32_t id, WireValue arguments)
        : node_(node), connection_(std::move(connection)), id_(id), arguments_(std::move(arguments)) {}

    const WireValue& Arguments() const override { return arguments_; }
    const std::string& Player() const override { return player_; }
    const std::string& Ticket() const override { return ticket_; }
    ServiceSession* Session() override {
        // The call holds its connection weakly, so a slow request does not keep a closed
        // connection alive.
        const std::shared_ptr<Connection> connection = connection_.lock();
        // The node holds every open connection, so the pointer stays good for this step.
        return connection && connection->IsOpen() ? connection.get() : nullptr;
    }

    void Reply(WireValue result) override { Answer(ReplyFrame(id_, std::move(result))); }
    void Fail(std::string_view code, std::string_view message) override {
        Answer(ErrorReplyFrame(id_, code, message));
    }

    // Runs `job` on the store worker and then `then` on the I/O thread, with the job's exception
    // if it threw. The completion holds the call itself, so the call outlives the wait. Whatever
    // `then` throws becomes a failed reply, which Answer ignores if the call was already answered.
    void OffThread(std::function<void()> job, std::function<void(std::exception_ptr)> then) override {
        NodeCore& node = node_;
        node_.worker().Post(std::move(job), [&node, self = shared_from_this(), then = std::move(then)](std::exception_ptr failure) {
            // Once the node is stopping, connections and hub are being taken down, so a late
            // completion is dropped.
            if (node.stopping()) return;
            // The scheduler steps before the completion acts, just as Received does before it
            // handles a message.
            node.scheduler().Step();
            try {
                then(failure);
            } catch (const std::exception& broken) {
                node.Write(std::string("a completion failed: ") + broken.what());
                self->Fail(wire_error::kUnavailable, "The service failed");
            } catch (...) {
                self->Fail(wire_error::kUnavailable, "The service failed");
            }
        });
    }

    // Dispatch calls this before the handler runs, so Player() and Ticket() are empty only in
    // operations open to anyone.
    void SignedIn(std::string player, std::string ticket) {
        player_ = std::move(player);
        ticket_ = std::move(ticket);
    }
    bool answered() const { return answered_; }

private:
    // The first answer wins. A handler that replies and then throws would otherwise send two
    // replies with one id.
    void Answer(const ServiceFrame& frame) {
        if (answered_) return;
        answered_ = true;
        if (const auto connection = connection_.lock()) connection->Send(frame);
    }

    NodeCore& node_;
    std::weak_ptr<Connection> connection_;
    const std::uint32_t id_;
    const WireValue arguments_;
    std::string player_;
    std::string ticket_;
    bool answered_ = false;
};

// Encodes and queues one frame, and starts writing if nothing is being written. It can run in the
// middle of a hub call, so it does not close the connection directly.
void Connection::Send(const ServiceFrame& frame) {
    if (closed_ || aborted_) return;
    std::string bytes;
    // The client waits for a reply under this id, so one that cannot be encoded is replaced by a
    // short error instead of being dropped.
    if (Outcome encoded = EncodeServiceFrame(frame, bytes); !encoded) {
        if (frame.kind != ServiceFrame::Kind::Reply) return;  // a notice past the limits is not sent
        EncodeServiceFrame(ErrorReplyFrame(frame.id, wire_error::kUnavailable, "The answer is too large"), bytes);
    }
    // The count includes the frame now being written, which Written takes off. With a limit of
    // 1000 and 900 bytes queued, a frame of 150 is dropped and the close is posted; overflowed_
    // keeps further drops from posting it again.
    if (queuedBytes_ + bytes.size() > node_.limits().maxQueuedBytes) {
        // A client that does not read what it is sent. Closing runs the room's departure, which
        // must not happen inside the hub call that may be sending this: it runs on a later step.
        if (!overflowed_) {
            overflowed_ = true;
            asio::post(deadline_.get_executor(), [self = shared_from_this()] { self->Close(); });
        }
        return;
    }
    queuedBytes_ += bytes.size();
    outgoing_.push_back(std::move(bytes));
    Flush();
}

// Keeps at most one write under way, as a WebSocket stream requires; Written comes back here for
// the next frame. The close handshake starts only with an empty queue, so it follows everything
// queued before, and closeStarted_ lets it start once.
void Connection::Flush() {
    if (!accepted_ || writing_ || aborted_) return;
    if (!outgoing_.empty()) {
        writing_ = true;
        // The string stays at the front of the queue until Written removes it, because the write
        // uses its bytes without a copy. Frames added at the back of a deque do not move it.
        WriteFrame(outgoing_.front());
        return;
    }
    if (closed_ && !closeStarted_) {
        closeStarted_ = true;
        CloseHandshake();
    }
}

void Connection::Written(const beast::error_code& error) {
    writing_ = false;
    // Abort may have emptied the queue while this write was pending; then there is nothing left to
    // take off.
    if (!outgoing_.empty()) {
        queuedBytes_ -= outgoing_.front().size();
        outgoing_.pop_front();
    }
    if (error) {
        Ended();
        return;
    }
    Flush();
}

// Runs the close tasks once, however the connection ends. closed_ is set first, so what a task
// sends to this connection is dropped and a nested close returns at once. A task that throws is
// logged and the rest still run; otherwise a failure in one service would keep another from seeing
// the player leave.
void Connection::RunCloseTasks() {
    if (closed_) return;
    closed_ = true;
    const auto keep = shared_from_this();  // the node's hold on the connection goes now
    node_.Forget(id_);
    std::vector<std::function<void()>> tasks;
    // Taken out of the member first, so the tasks and all they captured are released when this
    // function returns.
    tasks.swap(closeTasks_);
    for (auto& task : tasks) {
        try {
            task();
        } catch (const std::exception& broken) {
            node_.Write(std::string("closing a connection failed: ") + broken.what());
        }
    }
}

// The orderly way out, for a client that can still be told why. Ended and Abort are the ways
// without a farewell.
void Connection::Close() {
    if (closed_) return;
    RunCloseTasks();
    // What was queued before (the reply that says why) still goes, then the close; a client
    // that takes none of it is cut off at the deadline.
    deadline_.expires_after(Seconds(node_.limits().handshakeSeconds));
    deadline_.async_wait([self = shared_from_this()](const beast::error_code& error) {
        // Abort cancels the timer when the close finishes in time. The wait then reports an error
        // and does nothing.
        if (!error) self->Abort();
    });
    // Before the WebSocket handshake is done no frame can be written, so there is nothing to wait
    // for.
    if (!accepted_) {
        Abort();
        return;
    }
    Flush();
}

// The stream no longer works, so queued frames and the close handshake are skipped.
void Connection::Ended() {
    RunCloseTasks();
    Abort();
}

// Reached from the deadline, a finished close handshake, a failed stream and the node's stop,
// sometimes more than once; aborted_ makes the later calls do nothing. The close tasks come first,
// for the paths that did not go through Close.
void Connection::Abort() {
    RunCloseTasks();
    if (aborted_) return;
    aborted_ = true;
    deadline_.cancel();
    outgoing_.clear();
    queuedBytes_ = 0;
    CloseSocket();
}

void Connection::Refuse(std::uint32_t id, std::string_view code, std::string_view message) {
    Send(ErrorReplyFrame(id, code, message));
}

void Connection::Received(const std::string& bytes) {
    if (closed_) return;
    node_.scheduler().Step();
    // Taken before decoding, so broken frames use up the rate as well. The result is looked at
    // only after decoding, because the refusal needs the request's id.
    const bool withinRate = frames_.Take(node_.scheduler().Elapsed());

    ServiceFrame frame;
    Outcome decoded = DecodeServiceFrame(bytes, frame, node_.limits().maxFrameBytes);
    if (decoded && frame.kind != ServiceFrame::Kind::Request) decoded = Outcome::Failed("a client sends requests only");
    if (!decoded) {
        // Answered under id 0, as such a frame gives no request id to rely on.
        Refuse(0, wire_error::kBadFrame, decoded.error);
        // Counted over the whole life of the connection; good frames in between do not reset it.
        // With a limit of 3 the third bad frame gets its answer and then closes the connection.
        if (++badFrames_ >= node_.limits().maxBadFrames) Close();
        return;
    }
    if (!withinRate) {
        Refuse(frame.id, wire_error::kRateLimited, "Too many requests; slow down");
        // The refusals have a bucket of their own with the same settings. At a burst of 20, of 41
        // requests sent at one moment the first 20 are handled, the next 20 refused, and the last
        // refused and the connection closed. A client that slows down after some refusals is kept.
        if (!refusals_.Take(node_.scheduler().Elapsed())) Close();
        return;
    }
    Dispatch(std::move(frame));
}

// Finds the operation, settles who is asking and runs the handler, at once when the player is
// known or after a lookup on the store worker.
void Connection::Dispatch(ServiceFrame request) {
    const Operation* operation = node_.table().Find(request.name);
    if (!operation) {
        Refuse(request.id, wire_error::kUnknownOperation, "No such operation");
        return;
    }
    auto call = std::make_shared<NodeCall>(node_, weak_from_this(), request.id, std::move(request.body));

    NodeCore& node = node_;
    // Copied into the completion below, so it captures the node and the operation rather than this
    // connection. The operation pointer stays good because Start fills the table before the first
    // client is accepted.
    auto run = [&node, operation](const std::shared_ptr<NodeCall>& call) {
        // Arguments that do not decode are refused with the reason before the handler sees them.
        if (operation->decode) {
            if (Outcome checked = operation->decode(call->Arguments()); !checked) {
                call->Fail(wire_error::kBadArguments, checked.error);
                return;
            }
        }
        try {
            operation->handle(call);
        } catch (const std::exception& broken) {
            node.Write("the handler of " + operation->name + " failed: " + broken.what());
            call->Fail(wire_error::kUnavailable, "The service failed");
        } catch (...) {
            call->Fail(wire_error::kUnavailable, "The service failed");
        }
    };
    // Handled before any ticket is read: a ticket sent along is not checked, and Player() stays
    // empty.
    if (operation->access == Access::Anyone) {
        run(call);
        return;
    }

    std::string ticket;
    // A missing, unreadable, overlong or empty ticket gets the same answer, without troubling the
    // store.
    if (!ReadText(call->Arguments(), calls::kTicketField, calls::kMaxIdBytes, ticket) || ticket.empty()) {
        call->Fail(wire_error::kNotSignedIn, "A session ticket is needed");
        return;
    }
    if (const std::string* player = CachedPlayer(ticket)) {
        call->SignedIn(*player, ticket);
        run(call);
        return;
    }
    // Filled by the worker and read by the completion, which runs only after the job; no lock is
    // needed between them. An empty optional means the store knows no player for the ticket.
    auto found = std::make_shared<std::optional<std::string>>();
    PlayerStore& players = node_.players();
    // Until the first lookup returns nothing is cached, so requests sent right behind it with the
    // same ticket are looked up too.
    call->OffThread([&players, found, ticket] { *found = players.TicketPlayer(ticket); },
                    [self = shared_from_this(), call, found, ticket, run](std::exception_ptr failure) {
                        if (failure) {
                            call->Fail(wire_error::kUnavailable, "The player store is unavailable");
                            return;
                        }
                        if (!*found) {
                            call->Fail(wire_error::kNotSignedIn, "Session ticket not valid");
                            return;
                        }
                        // The client may have left during the lookup. Its close tasks have run by
                        // then, so the handler must not start new work for it.
                        if (!self->IsOpen()) return;
                        self->CachePlayer(ticket, **found);
                        call->SignedIn(**found, ticket);
                        run(call);
                    });
}

// The connection over a WebSocket stream of `Next` (plain TCP, or TLS over TCP).
template <class Next>
class WebSocketConnection final : public Connection {
public:
    static constexpr bool kTls = std::is_same_v<Next, TlsStream>;

    // The base is initialised before ws_, so the executor is read from the socket before the
    // socket is moved into the stream.
    WebSocketConnection(NodeCore& node, std::uint64_t id, tcp::socket socket, asio::ssl::context* tls)
        : Connection(node, id, socket.get_executor()), ws_(MakeStream(std::move(socket), tls)) {}

    // Needs the shared_ptr that owns the object, so it cannot be called from the constructor. The
    // timeout is set once and covers the TLS and WebSocket handshakes together: a client slow in
    // the first has less time for the second.
    void Run() override {
        auto self = std::static_pointer_cast<WebSocketConnection>(shared_from_this());
        beast::get_lowest_layer(ws_).expires_after(Seconds(node_.limits().handshakeSeconds));
        if constexpr (kTls) {
            ws_.next_layer().async_handshake(asio::ssl::stream_base::server, [self](const beast::error_code& error) {
                if (error) {
                    self->Ended();
                    return;
                }
                self->AcceptWebSocket();
            });
        } else {
            AcceptWebSocket();
        }
    }

private:
    static websocket::stream<Next> MakeStream(tcp::socket socket, asio::ssl::context* tls) {
        if constexpr (kTls) {
            return websocket::stream<Next>(std::move(socket), *tls);
        } else {
            return websocket::stream<Next>(std::move(socket));
        }
    }

    void AcceptWebSocket() {
        auto self = std::static_pointer_cast<WebSocketConnection>(shared_from_this());
        // A message beyond the limit fails the read, which ends the connection instead of letting
        // the buffer grow.
        ws_.read_message_max(node_.limits().maxFrameBytes);
        ws_.binary(true);
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& response) { response.set(beast::http::field::server, "tavorin-services"); }));
        ws_.async_accept([self](const beast::error_code& error) {
            // The connection may have been closed while the handshake was under way; it must not
            // start reading then.
            if (error || self->closed_) {
                self->Ended();
                return;
            }
            // From here on the WebSocket's own timers: the close handshake's limit, and the
            // keep-alive (a ping at half of it, closed when nothing at all came for all of it).
            beast::get_lowest_layer(self->ws_).expires_never();
            websocket::stream_base::timeout timeout;
            timeout.handshake_timeout = Seconds(self->node_.limits().handshakeSeconds);
            timeout.idle_timeout = Seconds(self->node_.limits().keepAliveSeconds);
            timeout.keep_alive_pings = true;
            self->ws_.set_option(timeout);
            self->Accepted();
            self->Read();
        });
    }

    // Reads one message and starts the next read only after Received has returned, so requests are
    // taken up in the order sent. The handler holds the connection, keeping it alive while a read
    // is pending.
    void Read() {
        auto self = std::static_pointer_cast<WebSocketConnection>(shared_from_this());
        ws_.async_read(buffer_, [self](const beast::error_code& error, std::size_t) {
            if (error) {
                self->Ended();
                return;
            }
            if (self->closed_) return;  // closing: the close handshake reads what still comes
            const std::string bytes = beast::buffers_to_string(self->buffer_.data());
            // Emptied before the next read, which would otherwise append its message to this one.
            self->buffer_.consume(self->buffer_.size());
            self->Received(bytes);
            // Received may have closed the connection, over too many bad frames for example.
            if (!self->closed_) self->Read();
        });
    }

    void WriteFrame(const std::string& bytes) override {
        auto self = std::static_pointer_cast<WebSocketConnection>(shared_from_this());
        ws_.async_write(asio::buffer(bytes), [self](const beast::error_code& error, std::size_t) { self->Written(error); });
    }

    void CloseHandshake() override {
        auto self = std::static_pointer_cast<WebSocketConnection>(shared_from_this());
        // Abort follows whether or not the peer answers the close, so the socket goes either way.
        ws_.async_close(websocket::close_code::policy_error, [self](const beast::error_code&) { self->Abort(); });
    }

    void CloseSocket() override {
        // The peer may have gone already, and then shutdown fails; the socket is closed
        // regardless.
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).close();
    }

    websocket::stream<Next> ws_;
    beast::flat_buffer buffer_;
};

}  // namespace

// --- the node -----------------------------------------------------------------------------

NodeCore::NodeCore(NodeOptions options, NodeStorage storage)
    : options_(std::move(options)),
      storage_(std::move(storage)),
      log_(options_.log ? options_.log : std::make_shared<StderrLog>("tavorin-services: ")),
      rooms_(options_.limits.maxRoomSessionsPerPlayer) {}

// Lines can quote text that came from clients, so they are escaped here before they reach the log.
void NodeCore::Write(const std::string& line) { log_->Write(EscapeForTerminal(line)); }

// Opens the player store and prepares the wallet, on the thread that called Start. The order
// follows the dependencies: the store is given the connection and the outbox, so both exist first.
// Any exception becomes the text in `error`.
bool NodeCore::OpenStorage(std::string& error) {
    if (!storage_.players || !storage_.wallet) {
        error = "no storage is configured";
        return false;
    }
    try {
        playersConnection_ = storage_.players();
        // The outbox's lines name masked recipients only; they go through the node's escaping.
        outbox_ = std::make_unique<AccountOutbox>(options_.dataFolder.empty() ? DefaultDataFolder() : options_.dataFolder,
                                                  [this](const std::string& line) { Write(line); });
        AccountSetup accounts;
        accounts.outbox = outbox_.get();
        accounts.facebook = options_.facebook.get();
        accounts.webServiceHost = options_.settings.webServiceHost;
        players_ = std::make_unique<PlayerStore>(*playersConnection_, std::move(accounts));
    } catch (const std::exception& failure) {
        error = std::string("the player store cannot be opened: ") + failure.what();
        return false;
    }
    try {
        wallet_ = std::make_unique<wallet::WalletStore>(storage_.wallet, random_);
        wallet_->ApplySchema();
    } catch (const std::exception& failure) {
        error = std::string("the wallet database cannot be prepared: ") + failure.what();
        return false;
    }
    return true;
}

bool NodeCore::ReadTlsFiles(std::string& error) {
    const bool certificate = !options_.tlsCertificateFile.empty();
    const bool key = !options_.tlsKeyFile.empty();
    // Neither file means plain WebSocket. One without the other is refused rather than quietly
    // serving without TLS.
    if (!certificate && !key) return true;
    if (certificate != key) {
        error = "TLS needs both a certificate file and a key file";
        return false;
    }
    try {
        auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        // With the older protocols switched off, TLS 1.2 and newer remain.
        context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                             asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                             asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
        context->use_certificate_chain_file(options_.tlsCertificateFile);
        context->use_private_key_file(options_.tlsKeyFile, asio::ssl::context::pem);
        // Set only after both files have loaded, so a half-prepared context is never used; tls_ is
        // also what selects wss in Address and the stream type in Open.
        tls_ = std::move(context);
    } catch (const std::exception&) {
        // OpenSSL's text may quote the file; only its name is said.
        error = "the TLS certificate " + options_.tlsCertificateFile + " or its key " + options_.tlsKeyFile +
                " cannot be read";
        return false;
    }
    return true;
}

bool NodeCore::Listen(std::string& error) {
    beast::error_code failure;
    const asio::ip::address address = asio::ip::make_address(options_.listenAddress, failure);
    if (failure) {
        error = "not an address to listen on: " + options_.listenAddress;
        return false;
    }
    const tcp::endpoint endpoint(address, options_.port);
    acceptor_.open(endpoint.protocol(), failure);
    // Each step runs only if the ones before it succeeded, so `failure` keeps the first error for
    // the message.
    if (!failure) acceptor_.set_option(asio::socket_base::reuse_address(true), failure);
    if (!failure) acceptor_.bind(endpoint, failure);
    if (!failure) acceptor_.listen(asio::socket_base::max_listen_connections, failure);
    if (failure) {
        error = "cannot listen on " + options_.listenAddress + ":" + std::to_string(options_.port) + ": " +
                failure.message();
        beast::error_code ignored;
        acceptor_.close(ignored);
        return false;
    }
    // Read back from the socket, because with port 0 in the options the system picks the port.
    port_ = acceptor_.local_endpoint().port();
    return true;
}

// Builds everything on the caller's thread and starts the I/O thread last, so nothing is shared
// while it is being set up.
bool NodeCore::Start(std::string& error) {
    if (started_) {
        error = "the node was started before";
        return false;
    }
    // Set before anything can fail, so a failed Start cannot be repeated on the same node either.
    started_ = true;
    if (!ReadTlsFiles(error) || !OpenStorage(error)) return false;
    // Listening first: the shared lobby needs the node's address.
    if (!Listen(error)) return false;

    const auto check = [this](const std::string& player, const std::string& token) { return rooms_.CheckVerified(player, token); };
    if (options_.redis.empty()) {
        hub_ = std::make_unique<RoomHub>(scheduler_, check);
    } else {
        RedisLobbySettings lobby;
        if (!lobby.SetServer(options_.redis)) {
            error = "the Redis server must be given as HOST:PORT";
            return false;
        }
        lobby.address = options_.publicAddress.empty() ? Address() : options_.publicAddress;
        lobby.nodeId = options_.nodeId.empty() ? lobby.address : options_.nodeId;
        // Built before the lobby, which takes the settings by move; in the other order the
        // presence would get emptied settings.
        presence_ = std::make_unique<RedisPresence>(lobby, *log_);
        lobby_ = std::make_unique<RedisLobby>(std::move(lobby), *log_);
        // The lobby's threads hand their news to the hub's thread.
        lobby_->SetWakeUp([this] { asio::post(io_, [this] { lobby_->Drain(); }); });
        hub_ = std::make_unique<RoomHub>(scheduler_, check, *lobby_);
        presence_->SetWakeUp([this] { asio::post(io_, [this] { presence_->Drain(); }); });
    }
    const auto chatCheck = [this](const std::string& player, const std::string& token) {
        return chat_.CheckVerified(player, token);
    };
    presenceHub_ = presence_ ? std::make_unique<PresenceHub>(chatCheck, *presence_) : std::make_unique<PresenceHub>(chatCheck);
    if (options_.refereeRooms) hub_->SetReferee(&referee_);
    context_ = std::unique_ptr<NodeContext>(
        new NodeContext{*hub_, referee_, *players_, storage_.wallet, *wallet_, options_.settings, random_});
    try {
        AddRoomOperations(table_, *context_, rooms_);
        AddPlayerOperations(table_, *context_);
        AddWalletOperations(table_, *context_);
        AddChatOperations(table_, *presenceHub_, *players_, chat_);
        if (options_.moreOperations) options_.moreOperations(table_, *context_);
    } catch (const std::exception& broken) {
        error = std::string("the operations cannot be registered: ") + broken.what();
        return false;
    }

    worker_.Start();
    // Starts the first accept before the thread exists. The pending operation also gives io_.run()
    // something to wait for; with no work at all it would return at once.
    Accept();
    thread_ = std::thread([this] { RunIo(); });
    return true;
}

// An exception from a handler leaves run() but does not stop the context, so calling run() again
// carries on with the next handler. A normal return means Stop has ended the loop.
void NodeCore::RunIo() {
    for (;;) {
        try {
            io_.run();
            return;
        } catch (const std::exception& broken) {
            // A task of the hub's scheduler threw; the loop goes on for everyone else.
            Write(std::string("a task failed: ") + broken.what());
        }
    }
}

// Keeps one accept pending: each completion starts the next, whether or not the client was let in.
// Stopping breaks the chain.
void NodeCore::Accept() {
    acceptor_.async_accept([this](const beast::error_code& error, tcp::socket socket) {
        if (stopping_ || error == asio::error::operation_aborted) return;
        if (error) {
            // Out of descriptors, most likely: try again shortly rather than spin.
            Write("accepting failed: " + error.message());
            acceptRetry_.expires_after(std::chrono::milliseconds(100));
            acceptRetry_.async_wait([this](const beast::error_code& waited) {
                if (!waited && !stopping_) Accept();
            });
            return;
        }
        // A full node closes the new socket without a word and goes on accepting, so places freed
        // later are used.
        if (connections_.size() >= options_.limits.maxConnections) {
            beast::error_code ignored;
            socket.close(ignored);
        } else {
            Open(std::move(socket));
        }
        Accept();
    });
}

void NodeCore::Open(tcp::socket socket) {
    beast::error_code ignored;
    // Frames are often small; without this the system may hold them back to join them with later
    // ones.
    socket.set_option(tcp::no_delay(true), ignored);
    const tcp::endpoint peer = socket.remote_endpoint(ignored);
    // A client that has already gone leaves no address; the empty text is passed on.
    const std::string peerAddress = ignored ? std::string() : peer.address().to_string();
    // Ids count up and are not reused, so what a service keeps under an old id cannot be taken for
    // a new connection.
    const std::uint64_t id = nextConnection_++;
    std::shared_ptr<Connection> connection;
    if (tls_) {
        connection = std::make_shared<WebSocketConnection<TlsStream>>(*this, id, std::move(socket), tls_.get());
    } else {
        connection = std::make_shared<WebSocketConnection<PlainStream>>(*this, id, std::move(socket), nullptr);
    }
    connection->SetPeerAddress(peerAddress);
    // Entered in the map before it runs, so that a connection that ends early is there for Forget
    // to remove.
    connections_[id] = connection;
    open_ = connections_.size();
    connection->Run();
}

// An id no longer in the map is no error: during Stop the map is emptied before the connections
// end.
void NodeCore::Forget(std::uint64_t id) {
    connections_.erase(id);
    open_ = connections_.size();
}

// Takes the connections down on the I/O thread, where they live, and waits for that thread. Call
// it from another thread, since a thread cannot join itself. A second call finds nothing to join,
// and a node that never started has only its worker to stop.
void NodeCore::Stop() {
    if (thread_.joinable()) {
        asio::post(io_, [this] {
            stopping_ = true;
            beast::error_code ignored;
            acceptor_.close(ignored);
            acceptRetry_.cancel();
            // Moved out first because Abort calls Forget, which erases from connections_ and would
            // break a loop over it.
            auto all = std::move(connections_);
            connections_.clear();
            for (auto& entry : all) entry.second->Abort();
            open_ = 0;
            scheduler_.Halt();
            io_.stop();
        });
        thread_.join();
    }
    // Stopped after the join; completions it still posts stay unrun, because the loop has ended.
    worker_.Stop();
}

std::string NodeCore::Address() const {
    const std::string& host = options_.listenAddress;
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return std::string(tls_ ? "wss://" : "ws://") + shown + ":" + std::to_string(Port());
}

// Lets a caller on any thread use the hub. Without the I/O thread, or already on it, the task runs
// directly; posting from that thread and then waiting would block it for good. Otherwise the
// caller waits until the posted task is done, which is why it may capture by reference. An
// exception from the task reaches the caller through the promise.
void NodeCore::WithHub(const std::function<void(RoomHub&)>& task) {
    if (!hub_) return;
    if (!thread_.joinable() || std::this_thread::get_id() == thread_.get_id()) {
        task(*hub_);
        return;
    }
    std::promise<void> done;
    asio::post(io_, [&] {
        try {
            task(*hub_);
        } catch (...) {
            done.set_exception(std::current_exception());
            return;
        }
        done.set_value();
    });
    done.get_future().get();
}

// --- the public face ----------------------------------------------------------------------

ServiceNode::ServiceNode(NodeOptions options, NodeStorage storage)
    : impl_(std::make_unique<NodeCore>(std::move(options), std::move(storage))) {}

// Joins the I/O thread before the members go; destroying a std::thread that is still joinable ends
// the program.
ServiceNode::~ServiceNode() { Stop(); }

bool ServiceNode::Start(std::string& error) { return impl_->Start(error); }
void ServiceNode::Stop() { impl_->Stop(); }
bool ServiceNode::Running() const { return impl_->Running(); }
std::uint16_t ServiceNode::Port() const { return impl_->Port(); }
std::string ServiceNode::Address() const { return impl_->Address(); }
std::size_t ServiceNode::Connections() const { return impl_->Connections(); }
void ServiceNode::WithHub(const std::function<void(RoomHub&)>& task) { impl_->WithHub(task); }

}  // namespace tavorin::server
