/*
 * Runs the real HttpServer on a free port and talks to it over loopback sockets, from the payment
 * pages to the in-process web services. Tests send raw request bytes and judge the status, headers
 * and body that come back, or the lack of an answer, and where payments matter they also read the
 * rows in the wallet. PaymentServer repeats its tests for each available database driver, while
 * BusyServer uses SQLite and puts the server under slow, idle and stalled clients. The handlers
 * refer to the fixture's pages and wallet, so the server has to be gone before those are.
 */
#include "services/server/HttpServer.h"
#include "services/server/LocalWebServices.h"
#include "services/server/LoopbackExchange.h"
#include "services/PlayerStore.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/services/AccountTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavorin::server {
namespace {

using testing::ConfirmBody;
using testing::PaymentRow;
using testing::ScratchWallet;

// The prefix takes nine characters and the code the next three, hence the minimum of 12. The
// result is -1 when nothing came back or it is no HTTP/1.1 answer, so a test can expect a closed
// connection by comparing with -1.
int StatusOf(const std::optional<std::string>& answer) {
    if (!answer || !answer->starts_with("HTTP/1.1 ") || answer->size() < 12) return -1;
    return std::stoi(answer->substr(9, 3));
}

// Gives an empty string both for an empty body and for an answer whose head never ended.
std::string BodyOf(const std::string& answer) {
    const std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// Fixture for one database driver, named by the test parameter. Members are destroyed in reverse
// order, so the server goes before the pages its handler calls, and the pages before the wallet
// and the token source they were built with. Keep the declarations in this order.
class PaymentServer : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // Skipping here also skips the test body, which would otherwise use members that are still
        // null.
        if (!sql::testing::DriverAvailable(GetParam())) GTEST_SKIP() << "no MariaDB server in this run";
        store = std::make_unique<ScratchWallet>(GetParam());
        pages = std::make_unique<WebPages>(store->wallet, tokens, "https://tavorin.example/download");
        server = std::make_unique<HttpServer>([this](const HttpRequest& request) { return pages->Handle(request); });
        std::string error;
        // Port 0 lets the system choose a free port, so the real one is known only after Start.
        // The Host value below is built from it because the server checks that header.
        ASSERT_TRUE(server->Start(0, error)) << error;
        ASSERT_NE(server->Port(), 0);
        host = "127.0.0.1:" + std::to_string(server->Port());
    }

    std::optional<std::string> Send(const std::string& bytes) { return ExchangeWithLoopback(server->Port(), bytes); }

    SystemRandom tokens;
    std::unique_ptr<ScratchWallet> store;
    std::unique_ptr<WebPages> pages;
    std::unique_ptr<HttpServer> server;
    std::string host;
};

TEST_P(PaymentServer, AGetShowsThePaymentPageAndAPostedConfirmWritesTheRow) {
    const auto page = Send("GET /lib/index.php?user_id=98765&amount=118&game_id=A1B2 HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    ASSERT_EQ(StatusOf(page), 200) << page.value_or("(no answer)");
    EXPECT_NE(page->find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(page->find("<b id=\"coins\">100</b>"), std::string::npos);
    // The posted fields are taken from the page itself, so the post carries exactly what the
    // server put into its form.
    const std::string form = ConfirmBody(BodyOf(*page));

    const std::string post = "POST /lib/index.php HTTP/1.1\r\nHost: " + host +
                             "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                             std::to_string(form.size()) + "\r\n\r\n" + form;
    EXPECT_EQ(StatusOf(Send(post)), 200);
    EXPECT_EQ(StatusOf(Send(post)), 409) << "the same post again";
    // The refused repeat must leave no second row. The amount of 118 is stored as 100, the number
    // of coins the page showed.
    EXPECT_EQ(store->Payments(), (std::vector<PaymentRow>{{"A1B2", 100, 1}}));
}

TEST_P(PaymentServer, MalformedRequestsAreAnswered400AndTheServerGoesOn) {
    // The last request starts with four zero bytes, so its length of 8 is given explicitly;
    // without it the string would be empty.
    const std::string requests[] = {
        "garbage\r\n\r\n",
        "GET / HTTP/1.1\nHost: " + host + "\n\n",
        "GET /lib/index.php HTTP/1.1\r\n\r\n",
        "GET /lib/index.php HTTP/1.1\r\nHost: " + host + "\r\n folded\r\n\r\n",
        "POST /lib/index.php HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: abc\r\n\r\n",
        std::string("\0\0\0\0\r\n\r\n", 8),
    };
    for (const std::string& request : requests) EXPECT_EQ(StatusOf(Send(request)), 400) << request;
    // A proper request after the bad ones shows that none of them took the server down.
    EXPECT_EQ(StatusOf(Send("GET /images/Sample_Privacy_Policy.html HTTP/1.1\r\nHost: " + host + "\r\n\r\n")), 200);
    EXPECT_TRUE(store->Payments().empty());
}

TEST_P(PaymentServer, OverlongRequestsAreRefusedWithoutReadingThemWhole) {
    // The target is over a million bytes long. The client must still be able to read the 414
    // although the server stops reading early.
    const std::string longTarget = "GET /lib/index.php?game_id=" + std::string(1 << 20, 'a') + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
    EXPECT_EQ(StatusOf(Send(longTarget)), 414);
    std::string manyHeaders = "GET / HTTP/1.1\r\nHost: " + host + "\r\n";
    for (int i = 0; i < 2000; ++i) manyHeaders += "X-Filler-" + std::to_string(i) + ": yes\r\n";
    EXPECT_EQ(StatusOf(Send(manyHeaders + "\r\n")), 431);
    // Ten million bytes are announced but only 100,000 sent. A server that waited for the whole
    // body would not answer here, so the 413 has to come from the Content-Length.
    const std::string bigBody = "POST /lib/index.php HTTP/1.1\r\nHost: " + host +
                                "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 10000000\r\n\r\n" +
                                std::string(100000, 'b');
    EXPECT_EQ(StatusOf(Send(bigBody)), 413);
    EXPECT_TRUE(store->Payments().empty());
}

TEST_P(PaymentServer, RequestsForAnotherHostNameAreRefused) {
    // Both requests name the right port, so the host name alone decides between 400 and 200. A
    // page opened under a foreign name that resolves to this machine is turned away this way.
    EXPECT_EQ(StatusOf(Send("GET /images/Sample_Privacy_Policy.html HTTP/1.1\r\nHost: evil.example:" +
                            std::to_string(server->Port()) + "\r\n\r\n")),
              400);
    EXPECT_EQ(StatusOf(Send("GET /images/Sample_Privacy_Policy.html HTTP/1.1\r\nHost: localhost:" +
                            std::to_string(server->Port()) + "\r\n\r\n")),
              200);
}

TEST_P(PaymentServer, ASilentOrUnfinishedConnectionDoesNotHoldUpTheNextRequest) {
    // A client that connects and says nothing (a browser's speculative connection, say), and
    // one that stops halfway through its request; both stay open while the next is served.
    LoopbackConnection silent(server->Port());
    LoopbackConnection halfway(server->Port());
    ASSERT_TRUE(silent.Connected() && halfway.Connected());
    // The request stops right after the Host name's colon and blank, so sending the host and two
    // line ends later completes it.
    ASSERT_TRUE(halfway.Send("GET /images/Sample_Privacy_Policy.html HTTP/1.1\r\nHost: "));
    const auto answer = Send("HEAD /images/Sample_Terms_and_Conditions.html HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    ASSERT_EQ(StatusOf(answer), 200);
    EXPECT_TRUE(BodyOf(*answer).empty()) << "a HEAD answer has no body";
    // The unfinished one is still served once it is finished.
    ASSERT_TRUE(halfway.Send(host + "\r\n\r\n"));
    EXPECT_EQ(StatusOf(halfway.ReadToEnd(5000)), 200);
}

// The driver's name becomes the suffix of each test's name, so a failure tells which database it
// happened on.
INSTANTIATE_TEST_SUITE_P(Drivers, PaymentServer, ::testing::ValuesIn(sql::testing::AvailableDrivers()),
                         [](const auto& info) { return info.param; });

// The server under slow, many and stalled clients, over the pages on an SQLite wallet.
class BusyServer : public ::testing::Test {
protected:
    BusyServer() : store("sqlite") {}

    // Starts the server over a wallet the caller supplies, which is how a test can put in one that
    // stalls. That wallet must outlive the server, since the pages go on using it.
    void Start(HttpServer::Options options, wallet::WalletStore& wallet) {
        pages = std::make_unique<WebPages>(wallet, tokens, "https://tavorin.example/download");
        // Requests for which NeedsWallet is true go to the worker threads and the others are
        // answered without them. The tests below rely on this split, so it is set whatever options
        // a test passes in.
        options.onWorkers = &WebPages::NeedsWallet;
        // The handler reaches the pages through the fixture, so they must be built before the
        // server starts and stay until it has stopped.
        server = std::make_unique<HttpServer>([this](const HttpRequest& request) { return pages->Handle(request); },
                                              std::move(options));
        std::string error;
        ASSERT_TRUE(server->Start(0, error)) << error;
        host = "127.0.0.1:" + std::to_string(server->Port());
    }
    void Start(HttpServer::Options options = {}) { Start(std::move(options), store.wallet); }

    std::string Request(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n"; }
    std::optional<std::string> Fetch(const std::string& target) { return ExchangeWithLoopback(server->Port(), Request(target)); }

    static constexpr const char* kPrivacy = "/images/Sample_Privacy_Policy.html";

    SystemRandom tokens;
    ScratchWallet store;
    std::unique_ptr<WebPages> pages;
    std::unique_ptr<HttpServer> server;
    std::string host;
};

TEST_F(BusyServer, AClientSendingAByteAtATimeDoesNotHoldUpAnotherClientsPage) {
    Start();
    const std::string request = Request(kPrivacy);
    LoopbackConnection slow(server->Port());
    ASSERT_TRUE(slow.Connected());
    // Each byte is a separate send, so the server sees the request grow piece by piece and has to
    // keep it between reads.
    for (std::size_t i = 0; i < request.size(); ++i) {
        ASSERT_TRUE(slow.Send(request.substr(i, 1)));
        // Halfway through the slow one's request, another client is served in full.
        if (i == request.size() / 2) {
            // This fetch must finish before the next slow byte is sent, so a server that served
            // one connection at a time would get stuck here.
            EXPECT_EQ(StatusOf(Fetch("/downloads/app.php")), 200);
        }
    }
    EXPECT_EQ(StatusOf(slow.ReadToEnd(5000)), 200) << "the slow one is served once its request is whole";
}

TEST_F(BusyServer, ASenderTooSlowForTheDeadlinesIsCutOffWithoutAnAnswerWhileOthersAreServed) {
    HttpServer::Options options;
    // Short deadlines keep the test quick. At about 20 ms a byte, 300 ms are over after some 15
    // bytes, far from the end of either trickle.
    options.headerTimeoutMs = 300;
    options.bodyTimeoutMs = 300;
    Start(options);
    struct Case {
        const char* what;
        std::string start;  // sent at once
        std::string trickle;  // then a byte at a time, never finishing the request
    };
    // Neither request can ever be complete: the head never gets its blank line, and the body stops
    // at 3999 of the 4000 bytes announced. Bytes keep coming all the time, so a deadline that
    // started afresh with each one would not fire and the test would fail.
    const Case cases[] = {
        {"the head", "GET " + std::string(kPrivacy) + " HTTP/1.1\r\nHost: " + host + "\r\n", std::string(4000, 'x')},
        {"the body", "POST /lib/index.php HTTP/1.1\r\nHost: " + host +
                         "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 4000\r\n\r\n",
         std::string(3999, 'x')},
    };
    for (const Case& c : cases) {
        LoopbackConnection slow(server->Port());
        ASSERT_TRUE(slow.Connected() && slow.Send(c.start)) << c.what;
        std::optional<std::string> answer;
        bool closed = false;
        for (std::size_t i = 0; i < c.trickle.size() && !closed; ++i) {
            if (i == 2) {
                EXPECT_EQ(StatusOf(Fetch(kPrivacy)), 200) << c.what;
            }
            // The read waits a little between bytes and sees the server close.
            if (!slow.Send(c.trickle.substr(i, 1))) closed = true;
            else if ((answer = slow.ReadToEnd(20))) closed = true;
        }
        EXPECT_TRUE(closed) << c.what << ": the server kept a sender that missed its deadline";
        // No answer and an empty one both pass, depending on which way the close was seen; a
        // status line would fail.
        EXPECT_EQ(answer.value_or(""), "") << c.what;
    }
    EXPECT_EQ(StatusOf(Fetch(kPrivacy)), 200);
    EXPECT_TRUE(store.Payments().empty());
}

TEST_F(BusyServer, ManyIdleConnectionsDoNotBlockAPage) {
    Start();
    // Far more than the old server's slots and listen queue.
    std::vector<std::unique_ptr<LoopbackConnection>> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(std::make_unique<LoopbackConnection>(server->Port()));
        ASSERT_TRUE(idle.back()->Connected()) << i;
        // One in three sends the start of a request, so the server holds 100 unfinished requests
        // and 200 silent connections at once.
        if (i % 3 == 0) {
            ASSERT_TRUE(idle.back()->Send("GET / HT"));
        }
    }
    // The privacy page is answered without the workers and the payment page goes through them, so
    // the two fetches cover both ways through the server.
    EXPECT_EQ(StatusOf(Fetch(kPrivacy)), 200);
    EXPECT_EQ(StatusOf(Fetch("/lib/index.php?amount=118&game_id=P1")), 200) << "the worker lane too";
}

TEST_F(BusyServer, ConnectionsBeyondTheCapAreClosedOnArrivalUntilOneCloses) {
    HttpServer::Options options;
    options.maxConnections = 2;
    Start(options);
    // Held by a pointer so that the test can close this connection halfway while the second stays
    // open.
    auto first = std::make_unique<LoopbackConnection>(server->Port());
    LoopbackConnection second(server->Port());
    // A client can count as connected before the server has accepted it. The loop below waits
    // until the server counts both, or the next fetch could still slip in under the cap.
    ASSERT_TRUE(first->Connected() && second.Connected());
    while (server->OpenConnections() < 2) std::this_thread::yield();
    // Closed on arrival: the request meets a closed (or reset) connection and no answer.
    EXPECT_EQ(StatusOf(Fetch(kPrivacy)), -1);
    // The server learns of the close a little later, so the loop below waits for its count to drop
    // before a new client may expect a place.
    first.reset();
    while (server->OpenConnections() > 1) std::this_thread::yield();
    EXPECT_EQ(StatusOf(Fetch(kPrivacy)), 200);
}

// Wallet connections that wait until released, counting the callers that wait.
class StalledWallet {
public:
    explicit StalledWallet(ScratchWallet& store) : store_(store) {}
    // The function returned keeps a pointer to this object, so a wallet built from it must not
    // outlive it. A caller is counted and announced before it blocks, which is what lets
    // AwaitWaiting see that a worker has arrived.
    wallet::WalletStore::ConnectionFactory Factory() {
        return [this] {
            std::unique_lock lock(mutex_);
            ++waiting_;
            changed_.notify_all();
            // Once released_ is set it stays set, so callers that come after the release pass
            // straight through.
            changed_.wait(lock, [this] { return released_; });
            return store_.db.Connect();
        };
    }
    // Blocks until at least count callers have arrived. The number only grows, so a caller that
    // has moved on since still counts.
    void AwaitWaiting(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ >= count; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    ScratchWallet& store_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool released_ = false;
};

TEST_F(BusyServer, AStalledWalletDoesNotDelayThePolicyPagesAndAFullQueueIsAnswered503) {
    StalledWallet stalled(store);
    wallet::WalletStore slowWallet(stalled.Factory(), tokens);
    HttpServer::Options options;
    // One worker and one place in the queue make the limit easy to reach: the first wallet job
    // occupies the worker, the second waits and the third must be refused.
    options.workerThreads = 1;
    options.maxQueuedJobs = 1;
    Start(options, slowWallet);
    // Also when an assertion ends the test early: the worker finishes before the wallet goes.
    struct Released {
        StalledWallet& wallet;
        HttpServer& server;
        // Declared after the wallet, this object is destroyed before it, on an early return too.
        // The release must come before the stop, because the worker can't finish while it is held
        // in the connection factory.
        ~Released() {
            wallet.Release();
            server.Stop();
        }
    } released{stalled, *server};

    // This page comes back while the wallet is still stalled, so showing it takes no connection;
    // only the confirming post below gets stuck.
    const auto page = Fetch("/lib/index.php?amount=118&game_id=P1");
    ASSERT_EQ(StatusOf(page), 200);
    const std::string form = ConfirmBody(BodyOf(*page));
    LoopbackConnection confirm(server->Port());
    ASSERT_TRUE(confirm.Send("POST /lib/index.php HTTP/1.1\r\nHost: " + host +
                             "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                             std::to_string(form.size()) + "\r\n\r\n" + form));
    // Without this wait the next wallet request could reach the worker first, and the order the
    // test depends on would be left to chance.
    stalled.AwaitWaiting(1);  // the only worker is stuck in the wallet

    // These pages don't need the wallet, so they must be served although the only worker is
    // blocked.
    for (const char* target : {kPrivacy, "/images/Sample_Terms_and_Conditions.html", "/downloads/app.php"}) {
        EXPECT_EQ(StatusOf(Fetch(target)), 200) << target;
    }
    LoopbackConnection queued(server->Port());
    // This request takes the one place in the queue. The loop below makes sure it is there before
    // the third is sent, which would otherwise be queued itself.
    ASSERT_TRUE(queued.Send(Request("/lib/index.php?amount=59&game_id=P2")));
    while (server->QueuedJobs() < 1) std::this_thread::yield();
    const auto busy = Fetch("/lib/index.php?amount=11&game_id=P3");
    EXPECT_EQ(StatusOf(busy), 503) << "beyond the queue's bound";
    EXPECT_NE(busy->find("Retry-After: 1\r\n"), std::string::npos);

    // After the release the stuck job and the queued one both complete; being delayed costs them
    // nothing but time.
    stalled.Release();
    EXPECT_EQ(StatusOf(confirm.ReadToEnd(5000)), 200);
    EXPECT_EQ(StatusOf(queued.ReadToEnd(5000)), 200);
    // P2 and P3 only asked for the page and never confirmed, so P1 is the only row.
    EXPECT_EQ(store.Payments(), (std::vector<PaymentRow>{{"P1", 100, 1}}));
}

TEST_F(BusyServer, EveryAnswerRefusesToBeFramed) {
    Start();
    // The list mixes pages, unknown paths, wrong methods, a foreign host and requests that can't
    // be parsed, because the headers must be on answers the page code never sees as well.
    const std::string requests[] = {
        Request("/lib/index.php?amount=118&game_id=P1"),
        Request("/lib/index.php"),
        Request(kPrivacy),
        Request("/images/Sample_Terms_and_Conditions.html"),
        Request("/downloads/app.php"),
        Request("/nowhere"),
        Request("/payment/callback"),
        "HEAD " + std::string(kPrivacy) + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n",
        "PUT /lib/index.php HTTP/1.1\r\nHost: " + host + "\r\n\r\n",
        "POST /lib/index.php HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 0\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: elsewhere.example\r\n\r\n",
        "garbage\r\n\r\n",
        "GET /" + std::string(8000, 'a') + " HTTP/1.1\r\n\r\n",
    };
    for (const std::string& request : requests) {
        const auto answer = ExchangeWithLoopback(server->Port(), request);
        ASSERT_GT(StatusOf(answer), 0) << request.substr(0, 60);
        // The two extra characters keep the line end of the last header, so each header can be
        // found between line ends wherever it stands.
        const std::string head = answer->substr(0, answer->find("\r\n\r\n") + 2);
        EXPECT_NE(head.find("\r\nX-Frame-Options: DENY\r\n"), std::string::npos) << head;
        const std::size_t policy = head.find("\r\nContent-Security-Policy: ");
        ASSERT_NE(policy, std::string::npos) << head;
        // The match begins with the line end before the header, so the search for its own end
        // starts two characters further on.
        const std::string line = head.substr(policy, head.find("\r\n", policy + 2) - policy);
        EXPECT_NE(line.find("frame-ancestors 'none'"), std::string::npos) << line;
        // Searching on from just past the first match must find nothing; browsers may ignore a
        // header that is given twice with conflicting values.
        EXPECT_EQ(head.find("X-Frame-Options", head.find("X-Frame-Options") + 1), std::string::npos) << "once";
    }
}

TEST(NetworkBoundServer, ChecksTheHostAgainstItsPublicNameOrNotAtAll) {
    auto ok = [](const HttpRequest&) { return HtmlPage(200, "Hello", "<p>hi</p>"); };
    struct Case {
        std::string publicHost;
        std::string hostHeader;  // "{port}" stands for the port
        int status;
    };
    const Case cases[] = {
        {"pay.tavorin.example", "pay.tavorin.example", 200},
        {"pay.tavorin.example", "PAY.Tavorin.example:{port}", 200},
        {"pay.tavorin.example", "127.0.0.1:{port}", 400},
        {"pay.tavorin.example", "pay.tavorin.example.evil.example", 400},
        {"", "anything.example", 200},
    };
    for (const Case& c : cases) {
        HttpServer::Options options;
        // Listening on all interfaces includes loopback, which is how the exchange below reaches
        // the server.
        options.bindAddress = "0.0.0.0";
        options.publicHost = c.publicHost;
        HttpServer server(ok, options);
        std::string error;
        ASSERT_TRUE(server.Start(0, error)) << error;
        EXPECT_EQ(server.BaseAddress(), "http://0.0.0.0:" + std::to_string(server.Port()));
        std::string hostHeader = c.hostHeader;
        // The port is known only after the start, so the six characters of the placeholder are
        // replaced here.
        if (const auto at = hostHeader.find("{port}"); at != std::string::npos) {
            hostHeader.replace(at, 6, std::to_string(server.Port()));
        }
        const auto answer = ExchangeWithLoopback(server.Port(), "GET / HTTP/1.1\r\nHost: " + hostHeader + "\r\n\r\n");
        EXPECT_EQ(StatusOf(answer), c.status) << c.publicHost << " / " << hostHeader;
    }
    // A loopback address other than the default serves its own name, and localhost.
    HttpServer::Options other;
    other.bindAddress = "127.0.0.2";
    HttpServer second(ok, other);
    std::string error;
    ASSERT_TRUE(second.Start(0, error)) << error;
    EXPECT_EQ(second.BaseAddress(), "http://127.0.0.2:" + std::to_string(second.Port()));
    const std::string port = std::to_string(second.Port());
    for (const auto& [hostHeader, status] : {std::pair{"127.0.0.2:" + port, 200}, {"localhost:" + port, 200},
                                             {"127.0.0.1:" + port, 400}, {"evil.example:" + port, 400}}) {
        LoopbackConnection connection(second.Port(), "127.0.0.2");
        ASSERT_TRUE(connection.Send("GET / HTTP/1.1\r\nHost: " + hostHeader + "\r\n\r\n"));
        EXPECT_EQ(StatusOf(connection.ReadToEnd(5000)), status) << hostHeader;
    }

    HttpServer::Options unusable;
    unusable.bindAddress = "not-an-address";
    HttpServer nowhere(ok, unusable);
    error.clear();
    // An address that can't be used must make Start return false with a message naming it, so that
    // whoever configured it can find the mistake.
    EXPECT_FALSE(nowhere.Start(0, error));
    EXPECT_NE(error.find("not-an-address"), std::string::npos) << error;
}

TEST(LocalWebServer, PointsTheDefaultHostsAtItsLoopbackPortAndServesThePages) {
    ScratchWallet store("sqlite");
    LocalWebServices services([&store] { return store.db.Connect(); }, "https://tavorin.example/download");
    std::string error;
    ASSERT_TRUE(services.Start(error)) << error;
    const std::string base = services.BaseAddress();
    EXPECT_TRUE(base.starts_with("http://127.0.0.1:"));
    EXPECT_NE(base, "http://127.0.0.1:0");

    DeploymentSettings settings;
    // Fresh settings ask for the in-process services. Of the two hosts one is then configured, so
    // only the payment host may be replaced with the base address.
    ASSERT_TRUE(WantsInProcessWebServices(settings));
    settings.webServiceHost = "https://web.tavorin.example";
    UseInProcessWebServices(settings, base);
    EXPECT_EQ(settings.paymentHost, base);
    EXPECT_EQ(settings.webServiceHost, "https://web.tavorin.example") << "a configured host stays";
    // Once the hosts are filled in nothing asks for the services any more, so a second check would
    // not start them again.
    EXPECT_FALSE(WantsInProcessWebServices(settings));

    // The address has a colon after http as well, so the port is taken after the last one.
    const std::uint16_t port = static_cast<std::uint16_t>(std::stoi(base.substr(base.rfind(':') + 1)));
    const auto answer = ExchangeWithLoopback(
        port, "GET /lib/index.php?amount=11&game_id=Z HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
    EXPECT_EQ(StatusOf(answer), 200);
    services.Stop();
    // Nothing listens on the port after Stop, so the exchange gives no answer.
    EXPECT_FALSE(ExchangeWithLoopback(port, "GET / HTTP/1.1\r\n\r\n", 500)) << "stopped";
}

// With the players' database the in-process services also serve the registration web service
// (on the slow lane, off the I/O thread), sending its codes to the outbox in the given folder.
TEST(LocalWebServer, ServesTheRegistrationServiceOverThePlayersDatabase) {
    ScratchWallet store("sqlite");
    sql::testing::ScratchDatabase players("sqlite");
    PlayerStore schema(players.Main());
    tavorin::testing::ScratchFolder folder;
    std::vector<std::string> lines;
    // The server may log from one of its own threads, so both the writer and the check at the end
    // take this lock.
    std::mutex linesMutex;
    LocalRegistration registration;
    // The function captures the database by reference. The services are declared later and
    // therefore destroyed first, so it stays valid for as long as they can call it.
    registration.players = [&players] { return players.Connect(); };
    registration.outboxFolder = folder.Path();
    registration.log = [&](const std::string& line) {
        std::lock_guard lock(linesMutex);
        lines.push_back(line);
    };
    DeploymentSettings settings;
    std::string error;
    const auto services =
        StartInProcessWebServices(settings, [&store] { return store.db.Connect(); }, error, std::move(registration));
    ASSERT_NE(services, nullptr) << error;
    const std::string base = services->BaseAddress();
    const std::uint16_t port = static_cast<std::uint16_t>(std::stoi(base.substr(base.rfind(':') + 1)));
    auto post = [port](const std::string& path, const std::string& body) {
        return ExchangeWithLoopback(port, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                              "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                              std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    auto answer = post("/Insert_User.php", "mobilePost=9876543210&otpPost=1111");
    ASSERT_EQ(StatusOf(answer), 200);
    EXPECT_EQ(BodyOf(*answer), "1");
    // The code is read from the outbox as its receiver would see it; the 1111 sent with the first
    // request is not the one used from here on.
    const std::string code = tavorin::testing::LastCodeFor(folder.Path() + "/sms-outbox.txt", "9876543210");
    ASSERT_EQ(code.size(), 4u);
    answer = post("/check-otp.php", "mobilePost=9876543210&otpPost=" + code);
    ASSERT_EQ(StatusOf(answer), 200);
    EXPECT_EQ(BodyOf(*answer).size(), 64u) << "the ticket";
    // This request gives the number but not the ticket just issued, and is answered 0.
    EXPECT_EQ(BodyOf(*post("/ziro-register.php", "mobilePost=9876543210")), "0");
    std::lock_guard lock(linesMutex);
    EXPECT_TRUE(lines == (std::vector<std::string>{"SMS to ********10 queued"}));  // compared, never printed
}

TEST(LocalWebServer, StartsOnlyWhenAHostAsksForItAndLeavesTheSettingsAloneWhenItCannot) {
    ScratchWallet store("sqlite");
    std::string error;
    DeploymentSettings configured;
    configured.paymentHost = "https://pay.tavorin.example";
    configured.webServiceHost = "https://web.tavorin.example";
    // Both hosts are configured, so there is nothing to start. The result is null with no error
    // text, which is how a caller tells this from a failure.
    EXPECT_EQ(StartInProcessWebServices(configured, [&store] { return store.db.Connect(); }, error), nullptr);
    EXPECT_TRUE(error.empty());

    DeploymentSettings defaults;
    // Without a way to connect to the wallet the start fails. The text is set and the host keeps
    // its marker instead of an address nobody serves.
    EXPECT_EQ(StartInProcessWebServices(defaults, nullptr, error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(defaults.paymentHost, kInProcessHost);

    error.clear();
    // The same settings are used again, which works only because the failed attempt left them
    // unchanged.
    const auto services = StartInProcessWebServices(defaults, [&store] { return store.db.Connect(); }, error);
    ASSERT_NE(services, nullptr) << error;
    EXPECT_EQ(defaults.paymentHost, services->BaseAddress());
    EXPECT_EQ(defaults.webServiceHost, services->BaseAddress());
}

}  // namespace
}  // namespace tavorin::server
