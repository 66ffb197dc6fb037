/*
 * Runs one WebSocket connection to a node on this machine with asynchronous Boost.Asio and Beast
 * operations, made blocking by turning the io_context until a handler sets a flag or the time is
 * up. Connect builds a plain or a TLS stream, SendBytes writes, and ReadOne takes one message and
 * passes it through Keep into the frame queue and the room list that the waiting methods search.
 * The loop turns only inside these calls, so a read that timed out stays pending and is picked up
 * by a later one.
 */
#include "tests/support/WireTestClient.h"

#include "protocol/ServiceCalls.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <variant>

namespace tavorin::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct WireTestClient::Stream {
    using Plain = websocket::stream<beast::tcp_stream>;
    using Secure = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

    // Declared before `ws`, so it is destroyed after the streams that are built on it.
    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls_client};
    std::variant<std::monostate, std::unique_ptr<Plain>, std::unique_ptr<Secure>> ws;
    beast::flat_buffer buffer;
    // Stays true when ReadOne times out: the next call then waits for the same read, as Beast
    // allows only one outstanding read on a stream.
    bool reading = false;   // a read is on its way
    bool readDone = false;  // …and has finished, with `readError`
    beast::error_code readError;
    bool closed = false;

    // Calls `visit` with the stream in use, whichever type it has. Before Connect has made one, it
    // does nothing.
    template <class Visit>
    void With(Visit visit) {
        if (auto* plain = std::get_if<std::unique_ptr<Plain>>(&ws)) visit(**plain);
        if (auto* secure = std::get_if<std::unique_ptr<Secure>>(&ws)) visit(**secure);
    }

    // Closes the socket and runs the handlers that were waiting on it, so none outlives the
    // caller's state it points at.
    void Abandon() {
        With([](auto& ws) {
            beast::error_code ignored;
            beast::get_lowest_layer(ws).socket().close(ignored);
        });
        closed = true;
        // A context that has run out of work returns at once from a run until it is restarted. The
        // 200 ms are an upper bound; the run ends earlier when no handler is left.
        io.restart();
        io.run_for(std::chrono::milliseconds(200));
    }

    // Runs the loop until `done()` or the time is up.
    template <class Done>
    bool RunUntil(Done done, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds));
        // The condition is tested before the clock, so a result already there counts even with no
        // time left. One handler runs per turn, and the condition is looked at again after each.
        while (!done()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) return false;
            io.restart();
            io.run_one_for(deadline - now);
        }
        return true;
    }
};

WireTestClient::WireTestClient() : stream_(std::make_unique<Stream>()) {}

// Drops the socket without a WebSocket closing handshake. The loop is not run again, so the
// handler of a read still pending is destroyed uncalled.
WireTestClient::~WireTestClient() {
    stream_->With([](auto& ws) {
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
    });
}

bool WireTestClient::Connect(std::uint16_t port, const std::string& trustedCertificate, double timeoutSeconds) {
    Stream& s = *stream_;
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    beast::error_code failure;
    bool done = false;
    // Ends the chain of connect, TLS and WebSocket handshake, at the first error or at the last
    // step. It writes to locals of this call, so no handler may run after Connect returns.
    auto finish = [&](const beast::error_code& error) {
        failure = error;
        done = true;
    };
    auto handshake = [&](auto& ws) {
        beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(30));
        beast::get_lowest_layer(ws).async_connect(endpoint, [&](const beast::error_code& error) {
            if (error) return finish(error);
            beast::error_code ignored;  // small frames leave at once, as the node's do
            beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ignored);
            auto upgrade = [&] {
                // The 30-second limit set for connecting would otherwise go on to cut off later
                // reads and writes on the open connection.
                beast::get_lowest_layer(ws).expires_never();
                ws.read_message_max(2 * kMaxServiceFrameBytes);
                ws.binary(true);
                ws.async_handshake("127.0.0.1:" + std::to_string(port), "/", finish);
            };
            // Only the Secure stream has a TLS layer to shake hands with; for Plain this branch
            // would not compile. `upgrade` is captured by copy because the connect handler that
            // owns it has returned when the TLS handshake ends.
            if constexpr (std::is_same_v<std::decay_t<decltype(ws)>, Stream::Secure>) {
                ws.next_layer().async_handshake(asio::ssl::stream_base::client, [&, upgrade](const beast::error_code& e) {
                    if (e) return finish(e);
                    upgrade();
                });
            } else {
                upgrade();
            }
        });
    };
    if (trustedCertificate.empty()) {
        s.ws = std::make_unique<Stream::Plain>(s.io);
    } else {
        // Set before the Secure stream is made, which takes its verification mode from the context
        // at construction.
        s.tls.set_verify_mode(asio::ssl::verify_peer);
        s.tls.load_verify_file(trustedCertificate, failure);
        if (failure) {
            error_ = "cannot read " + trustedCertificate + ": " + failure.message();
            return false;
        }
        s.ws = std::make_unique<Stream::Secure>(s.io, s.tls);
    }
    s.With(handshake);
    if (!s.RunUntil([&] { return done; }, timeoutSeconds)) {
        s.Abandon();
        error_ = "the handshake did not finish";
        return false;
    }
    if (failure) {
        error_ = failure.message();
        return false;
    }
    return true;
}

// `bytes` is not copied by the write, and the handler points at locals. A write that times out is
// therefore abandoned, which closes the connection for good.
bool WireTestClient::SendBytes(const std::string& bytes) {
    Stream& s = *stream_;
    if (s.closed) return false;
    bool done = false;
    beast::error_code failure;
    s.With([&](auto& ws) {
        ws.async_write(asio::buffer(bytes), [&](const beast::error_code& error, std::size_t) {
            failure = error;
            done = true;
        });
    });
    if (!s.RunUntil([&] { return done; }, 10)) {
        s.Abandon();
        return false;
    }
    return !failure;
}

// The number is used up even if the bytes do not go out; the caller then sees a missing reply.
std::uint32_t WireTestClient::Send(std::string operation, WireValue arguments) {
    const std::uint32_t id = nextId_++;
    std::string bytes;
    EncodeServiceFrame(RequestFrame(id, std::move(operation), std::move(arguments)), bytes, kMaxClientFrameBytes);
    SendBytes(bytes);
    return id;
}

// A room notice goes into both lists, so taking it with NextFrame does not hide it from
// WaitRoomMessage, nor the other way round.
void WireTestClient::Keep(const ServiceFrame& frame) {
    RoomMessage message;
    if (calls::ReadRoomNotice(frame, message)) roomMessages_.push_back(std::move(message));
    frames_.push_back(frame);
}

bool WireTestClient::ReadOne(double timeoutSeconds) {
    Stream& s = *stream_;
    if (s.closed) return false;
    if (!s.reading) {
        s.reading = true;
        s.readDone = false;
        s.With([&](auto& ws) {
            // Captures only the Stream, as the read may finish during a later call, even one that
            // is sending.
            ws.async_read(s.buffer, [&s](const beast::error_code& error, std::size_t) {
                s.readError = error;
                s.readDone = true;
            });
        });
    }
    if (!s.RunUntil([&] { return s.readDone; }, timeoutSeconds)) return false;
    s.reading = false;
    if (s.readError) {
        s.closed = true;
        return false;
    }
    const std::string bytes = beast::buffers_to_string(s.buffer.data());
    s.buffer.consume(s.buffer.size());
    ServiceFrame frame;
    // A message that does not decode is dropped, yet the result is true: the connection still
    // works and callers may read on.
    if (DecodeServiceFrame(bytes, frame)) Keep(frame);
    return true;
}

// Searches the queue before reading, so a reply that came during an earlier wait is found. Other
// frames keep their places, and all reads share one deadline.
std::optional<ServiceFrame> WireTestClient::WaitReply(std::uint32_t id, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        for (auto it = frames_.begin(); it != frames_.end(); ++it) {
            if (it->kind == ServiceFrame::Kind::Reply && it->id == id) {
                ServiceFrame reply = std::move(*it);
                frames_.erase(it);
                return reply;
            }
        }
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !ReadOne(left)) return std::nullopt;
    }
}

std::optional<ServiceFrame> WireTestClient::NextFrame(double timeoutSeconds) {
    if (frames_.empty() && !ReadOne(timeoutSeconds)) return std::nullopt;
    if (frames_.empty()) return std::nullopt;
    ServiceFrame frame = std::move(frames_.front());
    frames_.pop_front();
    return frame;
}

// Messages passed over on the way to a match are not returned by later calls. With kinds A, B, A
// in the list, waiting for B moves the cursor to 2, and a following wait for A gives the last one,
// not the first.
std::optional<RoomMessage> WireTestClient::WaitRoomMessage(RoomMessage::Kind kind, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    std::size_t seen = 0;
    for (;;) {
        for (; seen < roomMessages_.size(); ++seen) {
            if (roomMessages_[seen].kind == kind && seen >= roomCursor_) {
                roomCursor_ = seen + 1;
                return roomMessages_[seen];
            }
        }
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !ReadOne(left)) return std::nullopt;
    }
}

// The end of a connection shows only when a read fails, so this keeps reading; frames that arrive
// meanwhile are queued as usual.
bool WireTestClient::WaitClosed(double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!stream_->closed) {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        ReadOne(left);
    }
    return true;
}

bool WireTestClient::IsOpen() const { return !stream_->closed; }

}  // namespace tavorin::testing
