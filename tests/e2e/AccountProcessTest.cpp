// A mobile number's whole way on a running tavorin-services process, as a client takes it:
// the registration web service over HTTP (the code read from the node's SMS outbox, as its
// owner would read the message), registration and sign-in over the WebSocket, the recovery
// e-mail, whose link is the node's own password page when no web host is configured, and the
// password it sets.
#include "protocol/ServiceCalls.h"
#include "tests/e2e/ChildProcess.h"
#include "tests/support/WireTestClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tavorin::e2e {
namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;

constexpr const char* kServicesProgram = TAVORIN_SERVICES_PROGRAM;
constexpr const char* kNumber = "9812345670";
constexpr const char* kEmail = "meera@example.com";

struct Address {
    std::string host;
    std::string port;
    std::string target;
};

// "http://HOST:PORT/target" → its parts; the target "/" when there is none.
std::optional<Address> Parse(const std::string& url) {
    static const std::regex form(R"(http://([^/:]+):(\d+)(/.*)?)");
    std::smatch parts;
    if (!std::regex_match(url, parts, form)) return std::nullopt;
    return Address{parts[1], parts[2], parts[3].matched ? parts[3].str() : "/"};
}

// One plain HTTP exchange: the status and the body, or none when it could not be made.
std::optional<std::pair<int, std::string>> Exchange(const std::string& url, http::verb method,
                                                    const std::string& form = "") {
    const std::optional<Address> address = Parse(url);
    if (!address) return std::nullopt;
    try {
        boost::asio::io_context io;
        boost::asio::ip::tcp::resolver resolver(io);
        boost::beast::tcp_stream stream(io);
        stream.expires_after(std::chrono::seconds(10));
        stream.connect(resolver.resolve(address->host, address->port));
        http::request<http::string_body> request{method, address->target, 11};
        request.set(http::field::host, address->host + ":" + address->port);
        if (method == http::verb::post) {
            request.set(http::field::content_type, "application/x-www-form-urlencoded");
            request.body() = form;
            request.prepare_payload();
        }
        http::write(stream, request);
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        return std::make_pair(static_cast<int>(response.result_int()), response.body());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string Post(const std::string& url, const std::string& form) {
    const auto answer = Exchange(url, http::verb::post, form);
    return answer ? answer->second : "(no answer)";
}

std::string FileText(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The last match of `pattern`'s first group in `text`; empty when there is none.
std::string LastMatch(const std::string& text, const std::regex& pattern) {
    std::string last;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        last = (*it)[1];
    }
    return last;
}

class AccountProcess : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavorin-accounts-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        data_ = folder_ + "/data";
        fs::create_directories(folder_ + "/home");
        // No webServiceHost: the node's recovery links must name its own HTTP address.
        node_ = std::make_unique<ChildProcess>(ChildProcess::Spec{
            kServicesProgram,
            {"--port", "0", "--http-port", "0", "--data", data_, "--allow-payment-stand-in"},
            {{"XDG_CONFIG_HOME", folder_ + "/home"}, {"XDG_DATA_HOME", folder_ + "/home"}},
            folder_ + "/stderr"});
        const auto listening = node_->WaitFor("tavorin-services", In(20));
        ASSERT_TRUE(listening) << node_->Errors();
        std::istringstream words(*listening);
        for (std::string word; words >> word;) {
            if (word.starts_with("ws=")) ws_ = word.substr(3);
            if (word.starts_with("http=")) http_ = word.substr(5);
        }
        ASSERT_FALSE(ws_.empty());
        ASSERT_FALSE(http_.empty());
        ASSERT_TRUE(client_.Connect(static_cast<std::uint16_t>(std::stoi(ws_.substr(ws_.rfind(':') + 1)))))
            << client_.Error();
    }
    void TearDown() override {
        if (HasFailure() && node_) std::cerr << node_->Errors() << "\n";
        node_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // A code sent to the number and confirmed: the registration ticket.
    std::string ConfirmedTicket() {
        EXPECT_EQ(Post(http_ + "/Insert_User.php", std::string("mobilePost=") + kNumber), "1");
        const std::string code = LastMatch(FileText(data_ + "/sms-outbox.txt"), std::regex(R"(code is (\d{4}))"));
        EXPECT_EQ(code.size(), 4u) << "the code is in the node's SMS outbox";
        return Post(http_ + "/check-otp.php", std::string("mobilePost=") + kNumber + "&otpPost=" + code);
    }

    std::string folder_;
    std::string data_;
    std::string ws_;
    std::string http_;
    std::unique_ptr<ChildProcess> node_;
    testing::WireTestClient client_;
};

TEST_F(AccountProcess, ANumberRegistersSignsInAgainAndSetsItsPasswordThroughTheNodesOwnPage) {
    EXPECT_EQ(Post(http_ + "/ziro-register.php", std::string("mobilePost=") + kNumber), "0");
    const std::string ticket = ConfirmedTicket();
    ASSERT_EQ(ticket.size(), 64u) << ticket;

    const auto made = client_.Call(calls::PlayerRegister{kEmail, kNumber, ticket, "Meera"});
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->NewlyCreated);
    EXPECT_FALSE(made->DeviceCredential.empty());
    EXPECT_EQ(Post(http_ + "/ziro-register.php", std::string("mobilePost=") + kNumber), "1");
    // The ticket is spent; nobody signs in with the number as the password.
    EXPECT_FALSE(client_.Call(calls::PlayerLoginWithMobileTicket{kNumber, ticket}));
    EXPECT_FALSE(client_.Call(calls::PlayerLoginWithEmail{kEmail, kNumber}));

    // The next start of the same device, and the number path with a new code.
    const auto again = client_.Call(calls::PlayerLoginWithDevice{made->DeviceCredential});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->PlayFabId, made->PlayFabId);
    const std::string second = ConfirmedTicket();
    EXPECT_EQ(Post(http_ + "/getsemail.php", std::string("mobilePost=") + kNumber + "&ticketPost=" + second), kEmail);
    const auto byNumber = client_.Call(calls::PlayerLoginWithMobileTicket{kNumber, second});
    ASSERT_TRUE(byNumber);
    EXPECT_EQ(byNumber->PlayFabId, made->PlayFabId);

    // The recovery e-mail links to this node's own password page.
    ASSERT_TRUE(client_.Call(calls::PlayerSendRecoveryEmail{kEmail}));
    const std::string link =
        LastMatch(FileText(data_ + "/mail-outbox.txt"), std::regex(R"((http://\S+/reset-password\?token=[0-9a-f]+))"));
    ASSERT_TRUE(link.starts_with(http_ + "/reset-password?token=")) << link;
    const auto page = Exchange(link, http::verb::get);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->first, 200);
    const std::string token = link.substr(link.find("token=") + 6);
    const auto set = Exchange(http_ + "/reset-password", http::verb::post,
                              "token=" + token + "&password=lotus-42&password2=lotus-42");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->first, 200);
    const auto byEmail = client_.Call(calls::PlayerLoginWithEmail{kEmail, "lotus-42"});
    ASSERT_TRUE(byEmail);
    EXPECT_EQ(byEmail->PlayFabId, made->PlayFabId);

    // The node's log names the number and the address masked, and holds no secret.
    const std::string log = FileText(folder_ + "/stderr");
    for (const std::string& secret : {std::string(kNumber), std::string(kEmail), ticket, second, token,
                                      made->DeviceCredential, std::string("lotus-42")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << "a secret in the node's log";
    }
}

}  // namespace
}  // namespace tavorin::e2e
