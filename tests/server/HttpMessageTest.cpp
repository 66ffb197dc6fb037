/*
 * Tests the functions that turn raw bytes into an HTTP request and a response back into bytes,
 * with no socket involved. ParseRequest is stateless here: it gets all the bytes so far and
 * answers Complete, Incomplete or Refused with a status. The rest covers what page code builds on:
 * percent and form decoding, HTML escaping, the headers against framing and the written response.
 */
#include "services/server/HttpMessage.h"

#include <gtest/gtest.h>

namespace tavorin::server {
namespace {

using Kind = ParseOutcome::Kind;

TEST(HttpRequestParser, ReadsMethodPathQueryHeadersAndBody) {
    // The blanks around text/plain are there to be trimmed, and the header is looked up in small
    // letters to show that its name matches in either case.
    const std::string bytes =
        "POST /lib/index.php?a=1&b=2 HTTP/1.1\r\nHost: 127.0.0.1:80\r\nContent-Type:  text/plain \r\n"
        "Content-Length: 5\r\n\r\nhello";
    const ParseOutcome outcome = ParseRequest(bytes, HttpLimits{});
    ASSERT_EQ(outcome.kind, Kind::Complete) << outcome.reason;
    EXPECT_EQ(outcome.request.method, "POST");
    EXPECT_EQ(outcome.request.path, "/lib/index.php");
    EXPECT_EQ(outcome.request.query, "a=1&b=2");
    EXPECT_EQ(outcome.request.Header("content-type"), "text/plain");
    EXPECT_EQ(outcome.request.body, "hello");
}

TEST(HttpRequestParser, AsksForMoreUntilTheHeadAndTheBodyHaveArrived) {
    const std::string whole = "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\n\r\nbody";
    const std::size_t headSize = whole.find("\r\n\r\n") + 4;
    // The head is 47 bytes and the whole request 51. Cuts 0 to 46 leave the head unfinished, so
    // wanted stays 0; cuts 47 to 50 have the Content-Length and must ask for 51.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const ParseOutcome outcome = ParseRequest(whole.substr(0, cut), HttpLimits{});
        EXPECT_EQ(outcome.kind, Kind::Incomplete) << "cut at " << cut;
        // Once the head is in, the parser says how much the whole request is.
        EXPECT_EQ(outcome.wanted, cut >= headSize ? whole.size() : 0u) << "cut at " << cut;
    }
    EXPECT_EQ(ParseRequest(whole, HttpLimits{}).kind, Kind::Complete);
}

TEST(HttpRequestParser, RefusesMalformedRequestsWithTheirStatus) {
    struct Case {
        const char* bytes;
        int status;
    };
    // Wrong syntax gives 400, a well-formed but different version 505, a transfer coding 501 and a
    // body over the limit 413. Two Content-Length lines are refused even though they agree. The
    // 413 case carries no body at all, so the announced length alone must be enough.
    const Case cases[] = {
        {"GET /\r\nHost: h\r\n\r\n", 400},                                      // no version
        {"GET  / HTTP/1.1\r\nHost: h\r\n\r\n", 400},                            // two blanks
        {"get / HTTP/1.1\r\nHost: h\r\n\r\n", 400},                             // method in small letters
        {"GET lib HTTP/1.1\r\nHost: h\r\n\r\n", 400},                           // target is no path
        {"GET /a\x01 HTTP/1.1\r\nHost: h\r\n\r\n", 400},                        // control character
        {"GET /a#b HTTP/1.1\r\nHost: h\r\n\r\n", 400},                          // fragment
        {"GET / HTTP/2.0\r\nHost: h\r\n\r\n", 505},                             // other version
        {"GET / HTXP/1.1\r\nHost: h\r\n\r\n", 400},                             // no version at all
        {"GET / HTTP/1.1\nHost: h\n\n", 400},                                   // bare line feeds
        {"GET / HTTP/1.1\r\n\r\n", 400},                                        // no Host
        {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},                  // two Hosts
        {"GET / HTTP/1.1\r\nHost: h\r\n folded\r\n\r\n", 400},                  // folded line
        {"GET / HTTP/1.1\r\nHost: h\r\nNo colon\r\n\r\n", 400},                 // no colon
        {"GET / HTTP/1.1\r\nHost: h\r\nBad Name: x\r\n\r\n", 400},              // blank in the name
        {"GET / HTTP/1.1\r\nHost: h\r\nX: a\x7f\r\n\r\n", 400},                 // control in the value
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n\r\n", 400},      // negative length
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1x\r\n\r\n", 400},      // not a number
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999\r\n\r\n", 413},
    };
    for (const Case& c : cases) {
        const ParseOutcome outcome = ParseRequest(c.bytes, HttpLimits{});
        EXPECT_EQ(outcome.kind, Kind::Refused) << c.bytes;
        EXPECT_EQ(outcome.status, c.status) << c.bytes;
    }
}

TEST(HttpRequestParser, RefusesOverlongPartsBeforeTheyHaveArrivedWhole) {
    HttpLimits limits;
    limits.maxRequestLine = 64;
    limits.maxHeaderBytes = 128;
    // Host counts as a header line too: Host, A, B and C make four and are refused with 431, while
    // Host, A and B make three and pass.
    limits.maxHeaders = 3;
    // A request line longer than the limit, its end not yet sent.
    EXPECT_EQ(ParseRequest("GET /" + std::string(100, 'a'), limits).status, 414);
    // Header lines longer than the limit, their end not yet sent.
    EXPECT_EQ(ParseRequest("GET / HTTP/1.1\r\nHost: h\r\nX: " + std::string(200, 'b'), limits).status, 431);
    // Too many header lines.
    EXPECT_EQ(ParseRequest("GET / HTTP/1.1\r\nHost: h\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n", limits).status, 431);
    // Within the limits everything is fine.
    EXPECT_EQ(ParseRequest("GET / HTTP/1.1\r\nHost: h\r\nA: 1\r\nB: 2\r\n\r\n", limits).kind, Kind::Complete);
}

TEST(PercentDecoding, DecodesEscapesAndRefusesBrokenOnes) {
    // Hex digits count in either case, and the flag decides whether a plus sign means a blank.
    EXPECT_EQ(PercentDecode("a%20b%2Fc%3d", false), "a b/c=");
    EXPECT_EQ(PercentDecode("a+b", true), "a b");
    EXPECT_EQ(PercentDecode("a+b", false), "a+b");
    EXPECT_EQ(PercentDecode("%e2%82%ac", false), "\xe2\x82\xac");
    // These cover an escape cut off at the end of the text and one with a digit that is not hex.
    // The answer is then empty as a whole, not the part decoded so far.
    for (const char* broken : {"%", "%4", "%zz", "a%g0", "abc%"}) {
        EXPECT_FALSE(PercentDecode(broken, true)) << broken;
    }
}

TEST(PercentEncoding, KeepsOnlyTheUnreservedBytesAndDecodesBack) {
    EXPECT_EQ(PercentEncode("a b+c/d=e&f"), "a%20b%2Bc%2Fd%3De%26f");
    EXPECT_EQ(PercentEncode("Az09-_."), "Az09-_.");
    // The round trip holds even with plus decoding on, because the encoder writes a blank as %20
    // and a plus as %2B. The explicit length 2 keeps the zero byte, which would otherwise end the
    // string.
    for (const std::string text : {std::string("\xe2\x82\xac %"), std::string("\0\xff", 2), std::string()}) {
        EXPECT_EQ(PercentDecode(PercentEncode(text), true), text);
    }
}

TEST(FormDecoding, SplitsPairsInOrderAndDecodesNamesAndValues) {
    // Pairs must be split before they are decoded, and a plus decoded before the escapes are:
    // 98%2B76 gives 98+76, while a+b gives a blank. The empty piece between the two ampersands is
    // dropped, and a name without an equals sign gets an empty value.
    const auto form = ParseForm("user_id=98%2B76&&amount=118&game_id=a+b&flag");
    ASSERT_TRUE(form);
    const FormValues expected{{"user_id", "98+76"}, {"amount", "118"}, {"game_id", "a b"}, {"flag", ""}};
    EXPECT_EQ(*form, expected);
    // One broken escape fails the whole form, so a caller never works with half of the fields.
    EXPECT_FALSE(ParseForm("a=1&b=%"));
    EXPECT_EQ(ValuesOf(*ParseForm("k=1&x=2&k=3"), "k"), (std::vector<std::string>{"1", "3"}));
}

TEST(HtmlEscaping, EscapesEveryCharacterThatCouldOpenMarkup) {
    EXPECT_EQ(EscapeHtml("<a href=\"x\" title='y'>&</a>"),
              "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;");
    EXPECT_EQ(EscapeHtml("plain 123"), "plain 123");
}

TEST(FrameRefusal, IsAddedToEveryAnswerAndTightensAPolicyWithoutOne) {
    struct Case {
        HeaderList given;
        HeaderList expected;
    };
    // Missing headers are added. A policy without frame-ancestors gets it appended, and an
    // existing X-Frame-Options is overwritten in place, found whatever its case and with its
    // spelling kept. Headers that refuse already stay as they are, without duplicates.
    const Case cases[] = {
        {{}, {{"X-Frame-Options", "DENY"}, {"Content-Security-Policy", "frame-ancestors 'none'"}}},
        {{{"Content-Security-Policy", "default-src 'none'"}, {"x-frame-options", "SAMEORIGIN"}},
         {{"Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'"}, {"x-frame-options", "DENY"}}},
        {{{"Content-Security-Policy", "frame-ancestors 'none'"}, {"X-Frame-Options", "DENY"}},
         {{"Content-Security-Policy", "frame-ancestors 'none'"}, {"X-Frame-Options", "DENY"}}},
    };
    for (const Case& c : cases) {
        HttpResponse response;
        response.headers = c.given;
        RefuseFraming(response);
        EXPECT_EQ(response.headers, c.expected);
    }
    HttpResponse page = HtmlPage(200, "T", "");
    const HeaderList before = page.headers;
    RefuseFraming(page);
    EXPECT_EQ(page.headers, before) << "a page refuses framing already";
}

TEST(HttpResponseWriting, SendsStatusLengthAndCloseAndLeavesTheBodyOutForHead) {
    HttpResponse response;
    response.status = 404;
    response.body = "gone";
    const std::string full = SerializeResponse(response);
    EXPECT_TRUE(full.starts_with("HTTP/1.1 404 Not Found\r\n"));
    EXPECT_NE(full.find("\r\nContent-Length: 4\r\n"), std::string::npos);
    EXPECT_NE(full.find("\r\nConnection: close\r\n"), std::string::npos);
    EXPECT_TRUE(full.ends_with("\r\n\r\ngone"));
    // With the second argument set, the output ends at the blank line after the headers.
    EXPECT_TRUE(SerializeResponse(response, true).ends_with("\r\n\r\n"));
}

}  // namespace
}  // namespace tavorin::server
