// The connection layer against small servers of the test's own: one that answers by the
// operation's name, and one that completes the WebSocket handshake and then says nothing.
#include "platform/net/ServiceConnection.h"
#include "tests/net/NetTestSupport.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

using testing::ApplicationFirst;
using testing::RunFor;
using testing::RunUntil;

// Answers "echo" with a notice "seen" and then the reply, "refuse" with a refused error, and
// keeps "hold" unanswered. Close() drops every client.
class ScriptedNode {
public:
    // Listens on a free port of the local host chosen by the system, so the address is known only
    // after construction.
    ScriptedNode() : server_("scripted", QWebSocketServer::NonSecureMode) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QWebSocketServer::newConnection, &server_, [this] {
            while (QWebSocket* client = server_.nextPendingConnection()) {
                // Kept so that Close() can drop the clients from the node's side.
                clients_.push_back(client);
                QObject::connect(client, &QWebSocket::binaryMessageReceived, client,
                                 [this, client](const QByteArray& bytes) { Answer(*client, bytes); });
            }
        });
    }
    ~ScriptedNode() { Close(); }

    std::string Address() const { return "ws://127.0.0.1:" + std::to_string(server_.serverPort()); }
    // Clearing the list makes a second call harmless, which matters because the destructor calls
    // this again after a test has done so. The sockets are deleted later by the event loop.
    void Close() {
        for (QWebSocket* client : clients_) {
            client->close();
            client->deleteLater();
        }
        clients_.clear();
    }
    // Counts requests left unanswered. Tests wait on it to know that a request has really arrived
    // before they cut the connection.
    int held = 0;

private:
    static void Send(QWebSocket& client, const ServiceFrame& frame) {
        std::string bytes;
        ASSERT_TRUE(EncodeServiceFrame(frame, bytes));
        client.sendBinaryMessage(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    void Answer(QWebSocket& client, const QByteArray& bytes) {
        ServiceFrame request;
        ASSERT_TRUE(DecodeServiceFrame(std::string_view(bytes.constData(), bytes.size()), request, kMaxClientFrameBytes));
        if (request.name == "echo") {
            // The notice goes out first on the same socket, so the client must see it before the
            // reply. The destruction test relies on that gap.
            Send(client, NoticeFrame("seen", request.body));
            Send(client, ReplyFrame(request.id, request.body));
        } else if (request.name == "refuse") {
            Send(client, ErrorReplyFrame(request.id, wire_error::kRefused, "not today"));
        } else {
            // Any name other than "echo" and "refuse" ends here, not just "hold".
            ++held;
        }
    }

    QWebSocketServer server_;
    std::vector<QWebSocket*> clients_;
};

// Accepts the TCP connection; with `handshake` completes the WebSocket upgrade, then never
// sends a byte again (pings included).
class SilentNode {
public:
    // Without the handshake the client's upgrade request is read but never answered; with it, the
    // connection opens and then stays mute.
    explicit SilentNode(bool handshake) : handshake_(handshake) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(*socket); });
            }
        });
    }
    std::string Address() const { return "ws://127.0.0.1:" + std::to_string(server_.serverPort()); }

private:
    void Read(QTcpSocket& socket) {
        // The request may arrive in several pieces, so the bytes are collected until the blank
        // line that ends the HTTP header.
        request_ += socket.readAll();
        // After the one answer, whatever else the client sends is only collected, which is what
        // makes the node look silent.
        if (!handshake_ || answered_ || !request_.contains("\r\n\r\n")) return;
        answered_ = true;
        QByteArray key;
        for (const QByteArray& line : request_.split('\n')) {
            // Header names are matched without regard to case, and trimming also removes the
            // carriage return left by splitting at the line feed.
            if (line.toLower().startsWith("sec-websocket-key:")) key = line.mid(line.indexOf(':') + 1).trimmed();
        }
        // The WebSocket standard has the server prove the upgrade by hashing the client's key with
        // this fixed text. With another value the client would reject the handshake, and the test
        // would see a failed connect instead of silence.
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
        socket.write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
    }

    const bool handshake_;
    QTcpServer server_;
    // One buffer and one flag serve the whole node, so each case makes a new node for its single
    // connection.
    QByteArray request_;
    bool answered_ = false;
};

// A body that carries only a number, so a reply can be matched to the request it belongs to.
WireValue Numbered(int n) { return WireValue::MakeFields().Set("n", WireValue::Int(n)); }

class ServiceConnectionTest : public ::testing::Test {
protected:
    ApplicationFirst app_;
    QtScheduler scheduler_;
    // Short enough to see a loss at once, long enough for a loaded machine to connect.
    ServiceConnection::Timing fast_{5.0, 0.1, 1.0};
};

TEST_F(ServiceConnectionTest, RepliesAndNoticesArriveLaterInTheNodesOrder) {
    ScriptedNode node;
    ServiceConnection connection(scheduler_, fast_);
    std::vector<std::string> seen;
    // True while the test is issuing requests. Each callback checks it, which proves that none of
    // them runs from inside Request().
    bool inCall = false;
    connection.OnNotice("seen", [&](const WireValue& content) {
        EXPECT_FALSE(inCall);
        seen.push_back("notice " + std::to_string(content.Find("n")->integer));
    });
    ASSERT_TRUE(connection.Open(node.Address()));
    // Sent before the socket is open: they wait, then go in order.
    inCall = true;
    for (int n = 1; n <= 3; ++n) {
        // The number is captured by value, so "reply 2 to 2" shows that the second reply reached
        // the second request's callback.
        connection.Request("echo", Numbered(n), [&seen, &inCall, n](const ServiceReply& reply) {
            EXPECT_FALSE(inCall);
            ASSERT_TRUE(reply.ok()) << reply.error;
            seen.push_back("reply " + std::to_string(reply.result.Find("n")->integer) + " to " + std::to_string(n));
        });
    }
    // A refusal is an answer too: it takes its place in the order and carries the node's code and
    // message.
    connection.Request("refuse", Numbered(4), [&](const ServiceReply& reply) {
        EXPECT_FALSE(inCall);
        seen.push_back("failed " + reply.error + ": " + reply.message);
    });
    inCall = false;
    EXPECT_TRUE(seen.empty());
    // Three echoes give a notice and a reply each, and the refusal gives one more entry: 3 * 2 + 1
    // = 7.
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 7; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"notice 1", "reply 1 to 1", "notice 2", "reply 2 to 2", "notice 3",
                                              "reply 3 to 3", "failed refused: not today"}));
    EXPECT_EQ(connection.PendingRequests(), 0u);
}

TEST_F(ServiceConnectionTest, ANodeThatClosesFailsEveryPendingRequestOnceAndTellsTheLoss) {
    ScriptedNode node;
    ServiceConnection connection(scheduler_, fast_);
    std::vector<std::string> failures;
    int lost = 0;
    // The loss is written into the same list as the failures, so their relative order can be
    // checked.
    connection.OnLost([&](const std::string&) {
        ++lost;
        failures.push_back("lost");
    });
    ASSERT_TRUE(connection.Open(node.Address()));
    for (int n = 1; n <= 2; ++n) {
        connection.Request("hold", Numbered(n), [&failures, n](const ServiceReply& reply) {
            failures.push_back(std::to_string(n) + " " + reply.error);
        });
    }
    // Both requests must have reached the node first; otherwise the test would close a connection
    // that is still being made.
    ASSERT_TRUE(RunUntil([&] { return node.held == 2; }));
    node.Close();
    ASSERT_TRUE(RunUntil([&] { return lost == 1; }));
    // Pending requests fail in the order they were made, and the loss is told only after them.
    EXPECT_EQ(failures, (std::vector<std::string>{"1 connection-lost", "2 connection-lost", "lost"}));
    EXPECT_FALSE(connection.IsOpen());

    // Later requests fail the same way, later, without a second loss.
    bool failedLater = false;
    connection.Request("echo", Numbered(3), [&](const ServiceReply& reply) { failedLater = reply.error == kConnectionLost; });
    EXPECT_FALSE(failedLater);
    ASSERT_TRUE(RunUntil([&] { return failedLater; }));
    // Leaves time for a second loss report, which would raise both counts below.
    RunFor(0.3);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(failures.size(), 3u);
}

TEST_F(ServiceConnectionTest, ANodeThatGoesSilentOrNeverAnswersIsLost) {
    struct Case {
        bool handshake;
        ServiceConnection::Timing timing;
        std::string why;
    };
    // In each case one limit is short and the other is 5 seconds: 0.3 in the last place ends a
    // connection that has gone quiet, 0.3 in the first place ends one whose handshake never
    // completes.
    for (const Case& c : {Case{true, {5.0, 0.1, 0.3}, "the service went silent"},
                          Case{false, {0.3, 0.1, 5.0}, "the service did not answer"}}) {
        SCOPED_TRACE(c.why);
        SilentNode node(c.handshake);
        ServiceConnection connection(scheduler_, c.timing);
        std::string why;
        int failed = 0;
        connection.OnLost([&](const std::string& text) { why = text; });
        ASSERT_TRUE(connection.Open(node.Address()));
        // Adds one for each failure with the expected error, so both a missing and a repeated
        // callback would show.
        connection.Request("echo", Numbered(1), [&](const ServiceReply& reply) { failed += reply.error == kConnectionLost; });
        // The wait of 3 seconds is shorter than the 5 second limit, so only the short limit can
        // end it in time.
        ASSERT_TRUE(RunUntil([&] { return !why.empty(); }, 3.0));
        // Searching at position 0 tests for a prefix, so the connection may add details after the
        // reason.
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        // Checked with no further wait, so the request must have failed by the time the loss was
        // told.
        EXPECT_EQ(failed, 1);
    }
}

TEST_F(ServiceConnectionTest, CloseAndDestructionEndItWithoutTellingALoss) {
    ScriptedNode node;
    int lost = 0;
    std::string closedReply;
    bool replyAfterDestruction = false;
    // Held by pointer so that the test can destroy it from within one of its own callbacks.
    auto connection = std::make_unique<ServiceConnection>(scheduler_, fast_);
    connection->OnLost([&](const std::string&) { ++lost; });
    ASSERT_TRUE(connection->Open(node.Address()));
    connection->Request("hold", Numbered(1), [&](const ServiceReply& reply) { closedReply = reply.error; });
    ASSERT_TRUE(RunUntil([&] { return node.held == 1; }));
    // Closing by the owner still fails the pending request with the connection-lost error, but
    // must not call the loss handler.
    connection->Close();
    ASSERT_TRUE(RunUntil([&] { return !closedReply.empty(); }));
    EXPECT_EQ(closedReply, kConnectionLost);

    // Opened again; the owner goes inside the notice that comes just before a reply.
    ASSERT_TRUE(connection->Open(node.Address()));
    bool noticed = false;
    // The flag is set before the reset, so the handler touches nothing more once the connection
    // that holds it is gone.
    connection->OnNotice("seen", [&](const WireValue&) {
        noticed = true;
        connection.reset();
    });
    // The node sends the reply right behind the notice, so it may already be on its way when the
    // connection is destroyed. Its callback must still not run.
    connection->Request("echo", Numbered(2), [&](const ServiceReply&) { replyAfterDestruction = true; });
    ASSERT_TRUE(RunUntil([&] { return noticed; }));
    RunFor(0.3);
    EXPECT_EQ(lost, 0);
    EXPECT_FALSE(replyAfterDestruction);
}

TEST_F(ServiceConnectionTest, OnlyServiceAddressesOpen) {
    ServiceConnection connection(scheduler_, fast_);
    // Covers a foreign scheme, a missing port, a missing host and a missing scheme; each is turned
    // down by the return value at once, without waiting for the network.
    for (const std::string address : {"http://127.0.0.1:80", "ws://127.0.0.1", "ws://:80", "127.0.0.1:80", ""}) {
        EXPECT_FALSE(connection.Open(address)) << address;
        EXPECT_FALSE(connection.IsOpen());
    }
    ScriptedNode node;
    EXPECT_TRUE(connection.Open(node.Address()));
    // The event loop has not run since the first Open(), so an attempt still under way already
    // counts as open.
    EXPECT_FALSE(connection.Open(node.Address())) << "open already";
}

}  // namespace
}  // namespace tavorin
