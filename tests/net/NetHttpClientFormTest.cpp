// Form POST over Qt's network access against the node's own HTTP server, whose form reader
// decodes what arrived.
#include "platform/net/NetHttpClient.h"
#include "services/server/HttpServer.h"
#include "tests/net/NetTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {
namespace {

using testing::ApplicationFirst;
using testing::RunFor;
using testing::RunUntil;

// "/form" answers 200 "received", "/fail" 500 "broken", anything else 404. Keeps what the
// last request brought.
class FormServer {
public:
    // What the handler copies out of one request. form holds no value when ParseForm cannot read
    // the body as a form, so tests check it before reading through it.
    struct Seen {
        std::string method;
        std::string contentType;
        std::string body;
        std::optional<server::FormValues> form;
    };

    // The handler writes seen_ and Last() reads it, both under mutex_. server_ is declared after
    // mutex_ and seen_ and so is destroyed before them, which keeps them alive for as long as the
    // server can call the handler.
    FormServer()
        : server_([this](const server::HttpRequest& request) {
              std::lock_guard lock(mutex_);
              // Recorded before the path is looked at, so a request that gets a 500 or a 404 is
              // kept too. A request without a content type is kept with an empty one.
              seen_ = Seen{request.method, request.Header("content-type").value_or(""), request.body,
                           server::ParseForm(request.body)};
              server::HttpResponse response;
              response.contentType = "text/plain";
              if (request.path == "/form") {
                  response.body = "received";
              } else if (request.path == "/fail") {
                  response.status = 500;
                  response.body = "broken";
              } else {
                  response.status = 404;
              }
              return response;
          }) {
        std::string error;
        // Start runs in the body, after the members have their initial values; run from the
        // initializer list, its result would be overwritten by the false that started_ is given
        // afterwards.
        started_ = server_.Start(0, error);
        error_ = error;
    }

    bool Started() const { return started_; }
    const std::string& Error() const { return error_; }
    std::string Base() const { return server_.BaseAddress(); }
    std::optional<Seen> Last() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::optional<Seen> seen_;
    server::HttpServer server_;
    bool started_ = false;
    std::string error_;
};

class NetHttpClientFormTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, so a server that did not start shows its own error
    // rather than failed posts.
    void SetUp() override { ASSERT_TRUE(server_.Started()) << server_.Error(); }

    // Posts, checks the answer comes once and not inside the call, and returns it.
    HttpResponse PostAndWait(const std::string& address, const HttpClient::FormFields& fields) {
        int answers = 0;
        HttpResponse response;
        http_.PostForm(address, fields, [&](const HttpResponse& r) {
            ++answers;
            response = r;
        });
        // The event loop has not been run since PostForm, so a count of 1 here could only come
        // from inside the call.
        EXPECT_EQ(answers, 0);
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns a response.
        EXPECT_TRUE(RunUntil([&] { return answers > 0; }));
        // Keeps the loop going a little after the first answer, so that a second one would be
        // counted.
        RunFor(0.05);
        EXPECT_EQ(answers, 1);
        return response;
    }

    // Members are built in this order and destroyed in reverse: the client goes first, while the
    // scheduler it was given and the server still exist.
    ApplicationFirst app_;
    QtScheduler scheduler_;
    FormServer server_;
    NetHttpClient http_{scheduler_, 5.0};
};

TEST_F(NetHttpClientFormTest, FieldsArriveDecodedAsSentInOrder) {
    // Sent raw, the second field would arrive as symbols=a&b=c+d and split into symbols with "a"
    // and a further field named b. The name plain occurs twice with different values, and one
    // field has an empty value.
    const HttpClient::FormFields fields = {
        {"plain", "abc123"},
        {"symbols", "a&b=c+d"},
        {"e+mail", "j\xC3\xB6rg+tag@example.com"},
        {"spaced name", "two words % ~ / ?"},
        {"empty", ""},
        {"plain", "again"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x8E\xB2"},
    };
    const HttpResponse response = PostAndWait(server_.Base() + "/form", fields);
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "received");

    const auto seen = server_.Last();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, "POST");
    EXPECT_EQ(seen->contentType, "application/x-www-form-urlencoded");
    ASSERT_TRUE(seen->form) << "not a well-formed form body: " << seen->body;
    EXPECT_EQ(*seen->form, server::FormValues(fields.begin(), fields.end()));
    // Nothing the form reader could read two ways: no bare '+' or space, no raw byte above ASCII.
    for (const char c : seen->body) {
        // The cast matters where char is signed: the byte 0xC3 would be -61 there and would pass
        // as below 0x80.
        EXPECT_TRUE(c != '+' && c != ' ' && static_cast<unsigned char>(c) < 0x80) << seen->body;
    }
}

TEST_F(NetHttpClientFormTest, NoFieldsPostAnEmptyBody) {
    const HttpResponse response = PostAndWait(server_.Base() + "/form", {});
    EXPECT_TRUE(response.ok);
    const auto seen = server_.Last();
    // Having seen a request at all shows that an empty field list is still posted, not dropped.
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, "POST");
    EXPECT_EQ(seen->body, "");
}

TEST_F(NetHttpClientFormTest, AnErrorStatusOrABadAddressAnswersNotOk) {
    // An error status is still a full answer: ok is false, but the status and the body come
    // through.
    const HttpResponse failed = PostAndWait(server_.Base() + "/fail", {{"a", "1"}});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, "broken");

    const HttpResponse missing = PostAndWait(server_.Base() + "/missing", {{"a", "1"}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.status, 404);

    // Neither address leads to an HTTP exchange, hence status 0. PostAndWait also checks that such
    // a refusal comes later through the callback, not inside the call.
    for (const std::string address : {"ftp://127.0.0.1/form", "not an address"}) {
        SCOPED_TRACE(address);
        const HttpResponse refused = PostAndWait(address, {{"a", "1"}});
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.status, 0);
    }
}

TEST_F(NetHttpClientFormTest, APostOfAClientThatIsGoneIsNeverAnswered) {
    bool answered = false;
    {
        // The client ends with this block, before the loop has run again, so its request is still
        // open at that moment. The callback writes to answered, which is declared outside because
        // it has to outlive the client.
        NetHttpClient http(scheduler_, 5.0);
        http.PostForm(server_.Base() + "/form", {{"a", "1"}}, [&](const HttpResponse&) { answered = true; });
    }
    RunFor(0.2);
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace tavorin
