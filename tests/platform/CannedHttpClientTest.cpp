/*
 * Checks an HTTP client that answers from replies registered by address and needs no network. A
 * test registers replies, sends requests and then advances a ManualClock, because answers arrive
 * through the clock and not inside the request. Form replies and GET replies are kept apart, and
 * so are the records of what was posted and what was fetched. Destroying the client drops an
 * answer that is still waiting.
 */
#include "platform/sim/CannedHttpClient.h"
#include "platform/sim/ManualClock.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {
namespace {

using Fields = HttpClient::FormFields;

class CannedHttpClientTest : public ::testing::Test {
protected:
    // Posts and returns where the answer lands; it stays empty until the clock runs.
    std::optional<HttpResponse>& Post(const std::string& address, const Fields& fields) {
        // Growing a deque at its end keeps references to its elements valid, so the one held by
        // the waiting callback and the one returned to the test survive later posts. A vector
        // could move its elements and break both.
        answers_.emplace_back();
        auto& answer = answers_.back();
        http_.PostForm(address, fields, [&answer](const HttpResponse& r) {
            // A second answer would silently overwrite the first, so the slot must still be empty
            // when one arrives.
            EXPECT_FALSE(answer.has_value()) << "answered twice";
            answer = r;
        });
        return answer;
    }

    ManualClock clock_;
    CannedHttpClient http_{clock_};
    std::deque<std::optional<HttpResponse>> answers_;
};

TEST_F(CannedHttpClientTest, FormPostsAreAnsweredLaterFromTheirAddressesAndRecorded) {
    http_.ServeForm("https://reg.example/check", std::string("fixed"));
    // The reply is built from the fields in the order they were posted, b before a, and with their
    // raw text: &, = and + arrive unencoded, which gives "b:2&3;a:x=y+z;".
    http_.ServeForm("https://reg.example/echo", [](const Fields& fields) {
        std::string body;
        for (const auto& [name, value] : fields) body += name + ":" + value + ";";
        return body;
    });
    const Fields check{{"mobile", "0123"}};
    const Fields echo{{"b", "2&3"}, {"a", "x=y+z"}};

    auto& fixed = Post("https://reg.example/check", check);
    auto& made = Post("https://reg.example/echo", echo);
    auto& missing = Post("https://reg.example/other", check);
    // This asks whether the optionals hold a response, not whether the response is a success. The
    // unknown address counts as answered too once its 404 is in.
    EXPECT_FALSE(fixed || made || missing);

    clock_.Advance(0.01);
    ASSERT_TRUE(fixed && made && missing);
    EXPECT_TRUE(fixed->ok);
    EXPECT_EQ(fixed->status, 200);
    EXPECT_EQ(fixed->body, "fixed");
    EXPECT_TRUE(made->ok);
    EXPECT_EQ(made->body, "b:2&3;a:x=y+z;");
    EXPECT_FALSE(missing->ok);
    EXPECT_EQ(missing->status, 404);

    ASSERT_EQ(http_.Posts().size(), 3u);
    EXPECT_EQ(http_.Posts()[0].address, "https://reg.example/check");
    EXPECT_EQ(http_.Posts()[0].fields, check);
    EXPECT_EQ(http_.Posts()[1].fields, echo);
    EXPECT_EQ(http_.Posts()[2].address, "https://reg.example/other");
    // Posts are not GETs.
    EXPECT_TRUE(http_.Requested().empty());
}

// Both addresses have a reply, but for the other kind of request, so each one ends as 404.
TEST_F(CannedHttpClientTest, AGetIsNotAnsweredFromAFormReplyNorAPostFromAGetOne) {
    http_.Serve("https://reg.example/page", "page");
    http_.ServeForm("https://reg.example/form", std::string("form"));
    std::optional<HttpResponse> got;
    http_.Get("https://reg.example/form", [&](const HttpResponse& r) { got = r; });
    auto& posted = Post("https://reg.example/page", {});
    clock_.Advance(0.01);
    ASSERT_TRUE(got && posted);
    EXPECT_EQ(got->status, 404);
    EXPECT_EQ(posted->status, 404);
    EXPECT_EQ(http_.Requested(), std::vector<std::string>{"https://reg.example/form"});
}

TEST_F(CannedHttpClientTest, TheHandlerSeesEachPostAndDelaysApply) {
    int calls = 0;
    http_.ServeForm("https://reg.example/slow", [&calls](const Fields& fields) {
        ++calls;
        // An empty list has no front element to read.
        return fields.empty() ? std::string() : fields.front().second;
    });
    http_.SetDelay("https://reg.example/slow", 2.0);
    auto& first = Post("https://reg.example/slow", {{"n", "1"}});
    auto& second = Post("https://reg.example/slow", {{"n", "2"}});
    // The handler has run for both posts before the clock moves; the delay holds back only the
    // answers.
    EXPECT_EQ(calls, 2);
    clock_.Advance(1.5);
    EXPECT_FALSE(first || second);
    // The clock goes from 1.5 to 2.5 and so passes the delay of 2.0.
    clock_.Advance(1.0);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->body, "1");
    EXPECT_EQ(second->body, "2");
}

TEST(CannedHttpClient, APostPendingWhenTheClientGoesIsDropped) {
    ManualClock clock;
    bool answered = false;
    {
        CannedHttpClient http(clock, 1.0);
        http.ServeForm("https://reg.example/form", std::string("x"));
        http.PostForm("https://reg.example/form", {}, [&](const HttpResponse&) { answered = true; });
    }
    // The client is gone by now, but the clock and the flag outlive it, so an answer still queued
    // would show up in the flag.
    clock.Advance(2.0);
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace tavorin
