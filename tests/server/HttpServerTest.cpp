#include "services/server/HttpServer.h"
#include "services/server/LocalWebServices.h"
#include "services/server/LoopbackExchange.h"
#include "tests/server/ServerTestSupport.h"

#include <gtest/gtest.h>


namespace tavorin::server {
namespace {

using testing::ConfirmBody;
using testing::PaymentRow;
using testing::ScratchWallet;

int StatusOf(const std::optional<std::string>& answer) {
    if (!answer || !answer->starts_with("HTTP/1.1 ") || answer->size() < 12) return -1;
    return std::stoi(answer->substr(9, 3));
}

std::string BodyOf(const std::string& answer) {
    const std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

class PaymentServer : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!sql::testing::DriverAvailable(GetParam())) GTEST_SKIP() << "no MariaDB server in this run";
        store = std::make_unique<ScratchWallet>(GetParam());
        pages = std::make_unique<WebPages>(store->wallet, tokens, "https://tavorin.example/download");
        server = std::make_unique<HttpServer>([this](const HttpRequest& request) { return pages->Handle(request); });
        std::string error;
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
    const std::string form = ConfirmBody(BodyOf(*page));

    const std::string post = "POST /lib/index.php HTTP/1.1\r\nHost: " + host +
                             "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                             std::to_string(form.size()) + "\r\n\r\n" + form;
    EXPECT_EQ(StatusOf(Send(post)), 200);
    EXPECT_EQ(StatusOf(Send(post)), 409) << "the same post again";
    EXPECT_EQ(store->Payments(), (std::vector<PaymentRow>{{"A1B2", 100, 1}}));
}

TEST_P(PaymentServer, MalformedRequestsAreAnswered400AndTheServerGoesOn) {
    const std::string requests[] = {
        "garbage\r\n\r\n",
        "GET / HTTP/1.1\nHost: " + host + "\n\n",
        "GET /lib/index.php HTTP/1.1\r\n\r\n",
        "GET /lib/index.php HTTP/1.1\r\nHost: " + host + "\r\n folded\r\n\r\n",
        "POST /lib/index.php HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: abc\r\n\r\n",
        std::string("\0\0\0\0\r\n\r\n", 8),
    };
    for (const std::string& request : requests) EXPECT_EQ(StatusOf(Send(request)), 400) << request;
    EXPECT_EQ(StatusOf(Send("GET /images/Sample_Privacy_Policy.html HTTP/1.1\r\nHost: " + host + "\r\n\r\n")), 200);
    EXPECT_TRUE(store->Payments().empty());
}

TEST_P(PaymentServer, OverlongRequestsAreRefusedWithoutReadingThemWhole) {
    const std::string longTarget = "GET /lib/index.php?game_id=" + std::string(1 << 20, 'a') + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
    EXPECT_EQ(StatusOf(Send(longTarget)), 414);
    std::string manyHeaders = "GET / HTTP/1.1\r\nHost: " + host + "\r\n";
    for (int i = 0; i < 2000; ++i) manyHeaders += "X-Filler-" + std::to_string(i) + ": yes\r\n";
    EXPECT_EQ(StatusOf(Send(manyHeaders + "\r\n")), 431);
    const std::string bigBody = "POST /lib/index.php HTTP/1.1\r\nHost: " + host +
                                "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 10000000\r\n\r\n" +
                                std::string(100000, 'b');
    EXPECT_EQ(StatusOf(Send(bigBody)), 413);
    EXPECT_TRUE(store->Payments().empty());
}

TEST_P(PaymentServer, RequestsForAnotherHostNameAreRefused) {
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
    ASSERT_TRUE(halfway.Send("GET /images/Sample_Privacy_Policy.html HTTP/1.1\r\nHost: "));
    const auto answer = Send("HEAD /images/Sample_Terms_and_Conditions.html HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    ASSERT_EQ(StatusOf(answer), 200);
    EXPECT_TRUE(BodyOf(*answer).empty()) << "a HEAD answer has no body";
    // The unfinished one is still served once it is finished.
    ASSERT_TRUE(halfway.Send(host + "\r\n\r\n"));
    EXPECT_EQ(StatusOf(halfway.ReadToEnd(5000)), 200);
}

INSTANTIATE_TEST_SUITE_P(Drivers, PaymentServer, ::testing::ValuesIn(sql::testing::AvailableDrivers()),
                         [](const auto& info) { return info.param; });

TEST(LocalWebServer, PointsTheDefaultHostsAtItsLoopbackPortAndServesThePages) {
    ScratchWallet store("sqlite");
    LocalWebServices services([&store] { return store.db.Connect(); }, "https://tavorin.example/download");
    std::string error;
    ASSERT_TRUE(services.Start(error)) << error;
    const std::string base = services.BaseAddress();
    EXPECT_TRUE(base.starts_with("http://127.0.0.1:"));
    EXPECT_NE(base, "http://127.0.0.1:0");

    DeploymentSettings settings;
    ASSERT_TRUE(WantsInProcessWebServices(settings));
    settings.webServiceHost = "https://web.tavorin.example";
    UseInProcessWebServices(settings, base);
    EXPECT_EQ(settings.paymentHost, base);
    EXPECT_EQ(settings.webServiceHost, "https://web.tavorin.example") << "a configured host stays";
    EXPECT_FALSE(WantsInProcessWebServices(settings));

    const std::uint16_t port = static_cast<std::uint16_t>(std::stoi(base.substr(base.rfind(':') + 1)));
    const auto answer = ExchangeWithLoopback(
        port, "GET /lib/index.php?amount=11&game_id=Z HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
    EXPECT_EQ(StatusOf(answer), 200);
    services.Stop();
    EXPECT_FALSE(ExchangeWithLoopback(port, "GET / HTTP/1.1\r\n\r\n", 500)) << "stopped";
}

TEST(LocalWebServer, StartsOnlyWhenAHostAsksForItAndLeavesTheSettingsAloneWhenItCannot) {
    ScratchWallet store("sqlite");
    std::string error;
    DeploymentSettings configured;
    configured.paymentHost = "https://pay.tavorin.example";
    configured.webServiceHost = "https://web.tavorin.example";
    EXPECT_EQ(StartInProcessWebServices(configured, [&store] { return store.db.Connect(); }, error), nullptr);
    EXPECT_TRUE(error.empty());

    DeploymentSettings defaults;
    EXPECT_EQ(StartInProcessWebServices(defaults, nullptr, error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(defaults.paymentHost, kInProcessHost);

    error.clear();
    const auto services = StartInProcessWebServices(defaults, [&store] { return store.db.Connect(); }, error);
    ASSERT_NE(services, nullptr) << error;
    EXPECT_EQ(defaults.paymentHost, services->BaseAddress());
    EXPECT_EQ(defaults.webServiceHost, services->BaseAddress());
}

}  // namespace
}  // namespace tavorin::server
