/*
 * Checks the payment, policy and download pages by handing requests straight to WebPages, with no
 * socket between. A payment takes two steps: a GET opens it and shows a form with a token, and a
 * POST of that form spends the token and writes one row to the payments table. ConfirmBody and
 * ConfirmToken read the form back out of the page, and the rows in the scratch wallet show what
 * was really recorded. The PaymentPage tests run once for each database driver available, the
 * others on sqlite alone.
 */
#include "services/server/WebPages.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/LostAnswerConnection.h"

#include <gtest/gtest.h>

namespace tavorin::server {
namespace {

using testing::ConfirmBody;
using testing::ConfirmToken;
using testing::PaymentRow;
using testing::ScratchWallet;

// The price of n coins is n + n * 18 / 100 in whole numbers, the tax rounded down. For 118 that is
// 100 + 18, an exact fit. For 117 it is 99, because 99 + 17 = 116 fits and 100 coins already need
// 118. Zero and negative amounts buy nothing.
TEST(PaymentCoins, AreTheLargestCountWhosePriceWithTaxFitsTheAmount) {
    struct Case {
        std::int64_t amount;
        std::int64_t coins;
    };
    const Case cases[] = {{118, 100}, {59, 50}, {11, 10}, {1, 1}, {116, 99}, {117, 99}, {0, 0}, {-5, 0},
                          {590, 500}, {10'000'000, 8'474'577}};
    for (const Case& c : cases) EXPECT_EQ(CoinsForAmount(c.amount), c.coins) << "amount " << c.amount;
    // Against the definition itself, for every amount up to a few thousand.
    for (std::int64_t amount = 1; amount <= 5000; ++amount) {
        const std::int64_t coins = CoinsForAmount(amount);
        // Each further coin raises the price by at least 1, so if this count fits and the next one
        // does not, no other count can be the right answer.
        EXPECT_LE(coins + coins * 18 / 100, amount) << amount;
        EXPECT_GT((coins + 1) + (coins + 1) * 18 / 100, amount) << amount;
    }
}

// Splits the target at its first question mark and leaves percent escapes as they are, so decoding
// them is up to the pages. Without a question mark substr gets npos and the path is the whole
// target.
HttpRequest Get(std::string target) {
    HttpRequest request;
    request.method = "GET";
    request.version = "HTTP/1.1";
    request.target = target;
    const std::size_t question = target.find('?');
    request.path = target.substr(0, question);
    request.query = question == std::string::npos ? "" : target.substr(question + 1);
    return request;
}

// The target carries no query, so the page can learn the token and the player only from the form
// body.
HttpRequest Confirm(const std::string& body) {
    HttpRequest request = Get("/lib/index.php");
    request.method = "POST";
    request.headers = {{"content-type", "application/x-www-form-urlencoded"}};
    request.body = body;
    return request;
}

// The parameter is the name of the database driver the scratch wallet is opened with.
class PaymentPage : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // The skip returns from SetUp and the test body is not run, so the null store and pages
        // are never used.
        if (!sql::testing::DriverAvailable(GetParam())) GTEST_SKIP() << "no MariaDB server in this run";
        store = std::make_unique<ScratchWallet>(GetParam());
        pages = std::make_unique<WebPages>(store->wallet, tokens, "https://tavorin.example/download");
    }

    // tokens and store are declared before pages, which is built from both, so they are destroyed
    // after it.
    SystemRandom tokens;
    std::unique_ptr<ScratchWallet> store;
    std::unique_ptr<WebPages> pages;
};

TEST_P(PaymentPage, ShowsTheAmountAndCoinsAndAConfirmWritesOnePaidRow) {
    const HttpResponse page = pages->Handle(Get("/lib/index.php?user_id=9876543210&amount=118&game_id=A1B2C3"));
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<b id=\"amount\">118</b>"), std::string::npos);
    EXPECT_NE(page.body.find("<b id=\"coins\">100</b>"), std::string::npos);
    EXPECT_NE(page.body.find("9876543210"), std::string::npos);
    EXPECT_NE(page.body.find("No money is charged here."), std::string::npos) << "the stand-in says what it is";
    EXPECT_TRUE(store->Payments().empty()) << "showing the page records nothing";

    const std::string token = ConfirmToken(page.body);
    ASSERT_EQ(token.size(), 32u);
    // The form names neither the amount nor the coins. The 100 coins in the row below therefore
    // come from what the pages kept when they opened the payment, and a changed form cannot raise
    // them.
    EXPECT_EQ(ConfirmBody(page.body), "token=" + token + "&game_id=A1B2C3");
    const HttpResponse done = pages->Handle(Confirm(ConfirmBody(page.body)));
    EXPECT_EQ(done.status, 200);
    EXPECT_EQ(store->Payments(), (std::vector<PaymentRow>{{"A1B2C3", 100, 1}}));
}

// Two views of the same target give two tokens, and each is worth exactly one payment.
TEST_P(PaymentPage, AConfirmIsAcceptedOnceAndAReloadGetsAFreshToken) {
    const std::string target = "/lib/index.php?user_id=1&amount=59&game_id=P1";
    const std::string first = ConfirmToken(pages->Handle(Get(target)).body);
    const std::string second = ConfirmToken(pages->Handle(Get(target)).body);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);

    EXPECT_EQ(pages->Handle(Confirm("token=" + first + "&game_id=P1")).status, 200);
    EXPECT_EQ(pages->Handle(Confirm("token=" + first + "&game_id=P1")).status, 409) << "a replayed confirm";
    EXPECT_EQ(pages->Handle(Confirm("token=" + std::string(32, '0') + "&game_id=P1")).status, 409) << "a made-up token";
    // This and the next two posts carry the second token in a malformed form: a field doubled or
    // left out. They are refused without spending it, as its proper confirm further down still
    // gets 200.
    EXPECT_EQ(pages->Handle(Confirm("token=" + first + "&token=" + second + "&game_id=P1")).status, 409) << "two tokens";
    EXPECT_EQ(pages->Handle(Confirm("token=" + second)).status, 409) << "no player";
    EXPECT_EQ(pages->Handle(Confirm("token=" + second + "&game_id=P1&game_id=P1")).status, 409) << "two players";
    EXPECT_EQ(store->Payments(), (std::vector<PaymentRow>{{"P1", 50, 1}}));
    // The reloaded page is a payment of its own.
    EXPECT_EQ(pages->Handle(Confirm("token=" + second + "&game_id=P1")).status, 200);
    // The same player and the same coins twice are two rows, so payments are told apart by token
    // and not by content.
    EXPECT_EQ(store->Payments(), (std::vector<PaymentRow>{{"P1", 50, 1}, {"P1", 50, 1}}));
    EXPECT_EQ(pages->OpenPayments(), 0u);
}

TEST_P(PaymentPage, AMissingOrInvalidAmountOrPlayerShowsAnErrorAndWritesNothing) {
    // Each target has one fault. The amount is absent, empty, zero, negative, a fraction, in
    // exponent form, signed, one past 10000000, too long for 64 bits or given twice. The player id
    // is then absent, empty, holding an encoded line break, given twice or badly escaped.
    const char* targets[] = {
        "/lib/index.php",
        "/lib/index.php?user_id=1&game_id=P1",
        "/lib/index.php?user_id=1&amount=&game_id=P1",
        "/lib/index.php?user_id=1&amount=0&game_id=P1",
        "/lib/index.php?user_id=1&amount=-118&game_id=P1",
        "/lib/index.php?user_id=1&amount=11.8&game_id=P1",
        "/lib/index.php?user_id=1&amount=1e3&game_id=P1",
        "/lib/index.php?user_id=1&amount=+118&game_id=P1",
        "/lib/index.php?user_id=1&amount=10000001&game_id=P1",
        "/lib/index.php?user_id=1&amount=99999999999999999999&game_id=P1",
        "/lib/index.php?user_id=1&amount=118&amount=1&game_id=P1",
        "/lib/index.php?user_id=1&amount=118",
        "/lib/index.php?user_id=1&amount=118&game_id=",
        "/lib/index.php?user_id=1&amount=118&game_id=a%0Ab",
        "/lib/index.php?user_id=1&amount=118&game_id=P1&game_id=P2",
        "/lib/index.php?user_id=1&amount=118&game_id=%zz",
    };
    for (const char* target : targets) {
        const HttpResponse page = pages->Handle(Get(target));
        EXPECT_EQ(page.status, 400) << target;
        // An error page carries no token, so there is nothing on it that could be confirmed.
        EXPECT_TRUE(ConfirmToken(page.body).empty()) << target;
    }
    // One character over the limit. The missing user_id is not the reason for the 400, since other
    // tests open pages without one.
    const std::string longId(WebPages::kMaxGameIdLength + 1, 'x');
    EXPECT_EQ(pages->Handle(Get("/lib/index.php?amount=118&game_id=" + longId)).status, 400);
    EXPECT_EQ(pages->Handle(Confirm("")).status, 409);
    EXPECT_TRUE(store->Payments().empty());
    EXPECT_EQ(pages->OpenPayments(), 0u);
}

TEST_P(PaymentPage, AHostilePlayerIdIsShownEscapedAndRecordedAsItCame) {
    const std::string hostile = "<script>alert(\"x\")</script>'&";
    // The query holds the id percent encoded. The ampersand must be sent as %26, because a bare
    // one would end the parameter and cut the id short.
    const HttpResponse page = pages->Handle(
        Get("/lib/index.php?user_id=%3Cb%3E&amount=11&game_id=%3Cscript%3Ealert(%22x%22)%3C%2Fscript%3E'%26"));
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
    EXPECT_EQ(page.body.find("<b>("), std::string::npos);
    EXPECT_NE(page.body.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&#39;&amp;"), std::string::npos);
    EXPECT_NE(page.body.find("(mobile &lt;b&gt;)"), std::string::npos);
    const HttpResponse done = pages->Handle(Confirm(ConfirmBody(page.body)));
    EXPECT_EQ(done.status, 200);
    EXPECT_EQ(done.body.find("<script>"), std::string::npos);
    // Escaping belongs to the page alone: the row keeps the raw characters. An amount of 11 gives
    // 10 coins, since 10 + 1 = 11.
    EXPECT_EQ(store->Payments(), (std::vector<PaymentRow>{{hostile, 10, 1}}));
}

TEST_P(PaymentPage, AConfirmNotSentAsAFormIsRefused) {
    const std::string form = ConfirmBody(pages->Handle(Get("/lib/index.php?amount=118&game_id=P1")).body);
    HttpRequest json = Confirm(form);
    // The body is the valid form and only the content type differs, so the 415 can come from
    // nothing else.
    json.headers = {{"content-type", "application/json"}};
    EXPECT_EQ(pages->Handle(json).status, 415);
    EXPECT_TRUE(store->Payments().empty());
    // The token was not spent by the refused post.
    EXPECT_EQ(pages->Handle(Confirm(form)).status, 200);
}

// The limit on open payments counts per player, so one player's many views cannot push out
// another's page.
TEST_P(PaymentPage, APlayersTokenSurvivesAnotherPlayersViewsAndIsRefusedToHim) {
    const HttpResponse pageOfA = pages->Handle(Get("/lib/index.php?amount=118&game_id=A"));
    const std::string tokenOfA = ConfirmToken(pageOfA.body);
    // Far more views by B than any one player may keep open, and than the pages used to keep
    // for all players together.
    for (int i = 0; i < 300; ++i) pages->Handle(Get("/lib/index.php?amount=1&game_id=B"));
    // One page of A's plus as many of B's as the default options let a single player keep.
    EXPECT_EQ(pages->OpenPayments(), 1 + WebPages::Options{}.openPaymentsPerPlayer) << "B keeps only his newest";

    // A token is bound to the player it was opened for. Posted under another id it is refused and
    // stays unspent, so A's own confirm below still works.
    EXPECT_EQ(pages->Handle(Confirm("token=" + tokenOfA + "&game_id=B")).status, 409) << "A's token posted by B";
    EXPECT_TRUE(store->Payments().empty());
    EXPECT_EQ(pages->Handle(Confirm(ConfirmBody(pageOfA.body))).status, 200) << "still A's to confirm";
    EXPECT_EQ(store->Payments(), (std::vector<PaymentRow>{{"A", 100, 1}}));
}

// Runs on small limits and a clock held by the test, so the limit per player, the limit for all
// players and the lifetime are each reached in a few calls.
TEST_P(PaymentPage, APlayersOwnOldestPageGoesWhenHeOpensTooManyAndEveryPageExpires) {
    auto now = std::chrono::steady_clock::now();
    WebPages::Options options;
    options.openPaymentsPerPlayer = 3;
    options.paymentLifetime = std::chrono::minutes(10);
    options.maxOpenPayments = 5;
    // The clock reads now by reference, so adding to now below moves time on for the pages without
    // any waiting.
    options.clock = [&now] { return now; };
    WebPages limited(store->wallet, tokens, "", options);
    // Opens a page for the player and returns the form body that would confirm it.
    auto open = [&](const std::string& player) {
        return ConfirmBody(limited.Handle(Get("/lib/index.php?amount=118&game_id=" + player)).body);
    };
    const std::string oldest = open("A");
    const std::string kept = open("A");
    open("A");
    open("A");  // the fourth: the oldest goes
    EXPECT_EQ(limited.OpenPayments(), 3u);
    EXPECT_EQ(limited.Handle(Confirm(oldest)).status, 409);

    // All players together at the most: a new page is refused, nobody's is closed.
    open("B");
    open("C");
    // A holds three pages, B and C one each, which makes the five allowed. D gets a 503 and no
    // token, and the count stays at five.
    const HttpResponse full = limited.Handle(Get("/lib/index.php?amount=118&game_id=D"));
    EXPECT_EQ(full.status, 503);
    EXPECT_TRUE(ConfirmToken(full.body).empty());
    EXPECT_EQ(limited.OpenPayments(), 5u);

    now += std::chrono::minutes(9);
    EXPECT_EQ(limited.Handle(Confirm(kept)).status, 200) << "within its lifetime";
    // Confirming the kept page took the count from five to four, which leaves room for this one.
    const std::string late = open("E");
    // The pages of A, B and C are now exactly 10 minutes old, which already counts as expired. E's
    // page is 1 minute old, so it is still accepted, and confirming it leaves none open.
    now += std::chrono::minutes(1);
    EXPECT_EQ(limited.Handle(Confirm(late)).status, 200) << "a page opened later lives longer";
    EXPECT_EQ(limited.OpenPayments(), 0u) << "the rest expired";
    EXPECT_EQ(store->Payments(), (std::vector<PaymentRow>{{"A", 100, 1}, {"E", 100, 1}}));
}

TEST_P(PaymentPage, AConfirmWhoseAnswerWasLostSaysTheOutcomeIsUnknownAndAConfirmAgainRecordsItOnce) {
    sql::testing::AnswerLoss loss{"INSERT INTO tblpayment", 1, true};
    // These connections lead to the same scratch database, so store->Payments() sees what was
    // written even when the answer to the insert was lost.
    wallet::WalletStore lossy(
        sql::testing::LostAnswerConnection::Factory([this] { return store->db.Connect(); }, loss), tokens);
    WebPages page(lossy, tokens, "");
    const std::string form = ConfirmBody(page.Handle(Get("/lib/index.php?amount=118&game_id=P1")).body);
    const std::string token = form.substr(6, 32);
    const HttpResponse unknown = page.Handle(Confirm(form));
    EXPECT_EQ(unknown.status, 503);
    EXPECT_NE(unknown.body.find("not known whether this payment was recorded"), std::string::npos) << unknown.body;
    EXPECT_EQ(unknown.body.find("Nothing was recorded"), std::string::npos);
    // The page offers the same token again and not a fresh one. With a fresh token a second
    // confirm would be a payment of its own, and the player could be credited twice.
    EXPECT_EQ(ConfirmBody(unknown.body), form) << "the same confirm is offered again";
    EXPECT_EQ(store->Payments(), (std::vector<PaymentRow>{{"P1", 100, 1}})) << "it was recorded";

    loss.serverGone = false;
    // The repeated confirm succeeds without adding a second row. Only after that does the same
    // form count as a replay.
    EXPECT_EQ(page.Handle(Confirm(form)).status, 200);
    const HttpResponse replay = page.Handle(Confirm(form));
    EXPECT_EQ(replay.status, 409);
    EXPECT_NE(replay.body.find("recorded already"), std::string::npos);
    EXPECT_EQ(store->Payments(), (std::vector<PaymentRow>{{"P1", 100, 1}}));
}

// The driver name becomes the suffix of the test name, which shows in the results which database
// failed.
INSTANTIATE_TEST_SUITE_P(Drivers, PaymentPage, ::testing::ValuesIn(sql::testing::AvailableDrivers()),
                         [](const auto& info) { return info.param; });

// These pages are tested on sqlite alone. The initializer list builds pages from store and tokens,
// so pages has to stay the last member.
class PolicyPages : public ::testing::Test {
protected:
    PolicyPages() : store("sqlite"), pages(store.wallet, tokens, "javascript:alert(1)") {}
    SystemRandom tokens;
    ScratchWallet store;
    WebPages pages;
};

TEST_F(PolicyPages, PrivacyTermsAndDownloadAreServedAndOtherPathsAreNot) {
    const HttpResponse privacy = pages.Handle(Get("/images/Sample_Privacy_Policy.html"));
    EXPECT_EQ(privacy.status, 200);
    EXPECT_NE(privacy.body.find("<title>Privacy policy</title>"), std::string::npos);
    const HttpResponse terms = pages.Handle(Get("/images/Sample_Terms_and_Conditions.html"));
    EXPECT_EQ(terms.status, 200);
    EXPECT_NE(terms.body.find("<title>Terms and conditions</title>"), std::string::npos);
    // The page is served even though this fixture gives it a download address that is not a web
    // address.
    EXPECT_EQ(pages.Handle(Get("/downloads/app.php")).status, 200);
    // Paths are matched exactly, letter case included. A path with dots is not resolved to the
    // page it would lead to, and anything after a known path makes it unknown.
    for (const char* target : {"/", "/images/", "/images/../lib/index.php", "/lib/index.php/x", "/IMAGES/Sample_Privacy_Policy.html"}) {
        EXPECT_EQ(pages.Handle(Get(target)).status, 404) << target;
    }
    HttpRequest post = Get("/images/Sample_Terms_and_Conditions.html");
    post.method = "POST";
    // A known path asked with the wrong method gives 405, not 404. The payment page answers GET
    // and POST, but not PUT.
    EXPECT_EQ(pages.Handle(post).status, 405);
    HttpRequest put = Get("/lib/index.php?amount=118&game_id=P1");
    put.method = "PUT";
    EXPECT_EQ(pages.Handle(put).status, 405);
}

TEST(DownloadPage, LinksOnlyToAWebAddressAndEscapesIt) {
    ScratchWallet store("sqlite");
    SystemRandom tokens;
    // The address holds an ampersand and quotes. Unescaped, the first quote would end the href
    // attribute early.
    WebPages safe(store.wallet, tokens, "https://tavorin.example/get?a=1&b=\"2\"");
    const std::string body = safe.Handle(Get("/downloads/app.php")).body;
    EXPECT_NE(body.find("<a href=\"https://tavorin.example/get?a=1&amp;b=&quot;2&quot;\">"), std::string::npos);
    WebPages script(store.wallet, tokens, "javascript:alert(1)");
    // For an address that is not a web address the page leaves out the link altogether, so not
    // even an escaped href appears.
    EXPECT_EQ(script.Handle(Get("/downloads/app.php")).body.find("href"), std::string::npos);
}

}  // namespace
}  // namespace tavorin::server
