// Plain GET over Qt's network access against a small HTTP server of the test's own.
#include "platform/net/NetHttpClient.h"
#include "tests/net/NetTestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace tavorin {
namespace {

using testing::ApplicationFirst;
using testing::RunFor;
using testing::RunUntil;

// "/picture" is a 200 with a small body, "/big" one with a body past the client's limit,
// anything else a 404.
class PictureServer {
public:
    PictureServer() {
        // Port 0 lets the system choose a free port, which Base() then reads back from the server.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left. The sockets live on the test's own thread: the server answers only while
            // the test runs the event loop.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { Answer(*socket); });
            }
        });
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }

private:
    // Matches the start of the request line including the space after the path, so a longer path
    // such as /pictures gets the 404.
    static void Answer(QTcpSocket& socket) {
        const QByteArray request = socket.readAll();
        if (request.startsWith("GET /picture ")) {
            // The length counts the byte 0x89 and the three letters after it, 4 in all.
            socket.write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\n\x89PNG");
        } else if (request.startsWith("GET /big ")) {
            // 4096 bytes more than the client accepts, and announced truthfully in Content-Length,
            // so the answer is a proper one that is merely too long.
            const qsizetype size = static_cast<qsizetype>(NetHttpClient::kMaxBodyBytes) + 4096;
            socket.write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n");
            socket.write(QByteArray(size, 'x'));
        } else {
            socket.write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }
        // Qt closes the socket only after the data still waiting has been written, so the large
        // body is not cut short from this side.
        socket.disconnectFromHost();
    }
    QTcpServer server_;
};

class NetHttpClientTest : public ::testing::Test {
protected:
    ApplicationFirst app_;
    QtScheduler scheduler_;
    PictureServer server_;
};

TEST_F(NetHttpClientTest, AnswersOnceLaterWithStatusAndBody) {
    // One client takes all the cases in turn, so a request that was cut off or refused must leave
    // it able to make the next one.
    NetHttpClient http(scheduler_, 5.0);
    struct Case {
        std::string address;
        bool ok;
        int status;
        std::string body;
    };
    // The /big row pairs status 200 with a failure: the status line arrives before the body passes
    // the limit, so status alone does not tell whether a request succeeded.
    const Case cases[] = {
        {server_.Base() + "/picture", true, 200, std::string("\x89PNG")},
        {server_.Base() + "/missing", false, 404, ""},
        {server_.Base() + "/big", false, 200, ""},  // cut off at the limit
        {"ftp://127.0.0.1/picture", false, 0, ""},
        {"not an address", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        int answers = 0;
        HttpResponse response;
        http.Get(c.address, [&](const HttpResponse& r) {
            ++answers;
            response = r;
        });
        EXPECT_EQ(answers, 0);
        // Stops the test here if no answer comes, since the checks below would only compare a
        // response that was never filled.
        ASSERT_TRUE(RunUntil([&] { return answers > 0; }));
        RunFor(0.05);
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(response.ok, c.ok);
        EXPECT_EQ(response.status, c.status);
        // The body is compared for successful answers only.
        if (c.ok) EXPECT_EQ(response.body, c.body);
    }
}

TEST_F(NetHttpClientTest, ARequestOfAClientThatIsGoneIsNeverAnswered) {
    bool answered = false;
    {
        // Destroyed at the end of the block with its request still open, as the loop does not run
        // in between; the wait below gives a late answer time to show itself.
        NetHttpClient http(scheduler_, 5.0);
        http.Get(server_.Base() + "/picture", [&](const HttpResponse&) { answered = true; });
    }
    RunFor(0.2);
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace tavorin
