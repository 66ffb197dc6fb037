/*
 * Checks how signed payment reports become wallet rows, and which payment settings a deployment
 * may use. Callback builds a correctly signed request, Signed overrides parts of it, and the tests
 * hand the result to HandleCallback, directly or through WebPages, then read the rows back from a
 * scratch wallet. The provider's clock stands still at kNow, which is also the default timestamp
 * of a request, so the time window can be tested to the second. The callback tests run once per
 * SQL driver; the setup tests stand outside that fixture.
 */
#include "services/server/PaymentProvider.h"
#include "services/server/WebPages.h"
#include "tests/server/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tavorin::server {
namespace {

using testing::ConfirmToken;
using testing::PaymentRow;
using testing::ScratchWallet;

constexpr std::string_view kSecret = "a-provider-secret-of-forty-characters-00";
// Shared by the provider's clock and the default timestamp header. The literal "1800000001" among
// the refusal cases is this value plus one second, so the two must change together.
constexpr long long kNow = 1'800'000'000;

// What a test may alter in a callback. Callback signs with whatever timestamp it finds here, so
// changing only the timestamp still yields a matching signature, and a refusal then comes from the
// time check.
struct Signed {
    std::string timestamp = std::to_string(kNow);
    std::string signature;  // empty: the right one for the body and timestamp under kSecret
    std::string contentType = "application/x-www-form-urlencoded";
};

HttpRequest Callback(const std::string& body, const Signed& how = {}) {
    HttpRequest request;
    request.method = "POST";
    request.version = "HTTP/1.1";
    request.target = request.path = std::string(PaymentProvider::kCallbackPath);
    // The content type must stay first, because the case without signature headers keeps only the
    // first entry. An empty signature can't be sent this way, since empty means "sign it here".
    request.headers = {{"content-type", how.contentType},
                       {"x-payment-timestamp", how.timestamp},
                       {"x-payment-signature",
                        how.signature.empty() ? PaymentProvider::Sign(kSecret, how.timestamp, body) : how.signature}};
    request.body = body;
    return request;
}

class ProviderCallback : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies may use store and
        // provider without a null check.
        if (!sql::testing::DriverAvailable(GetParam())) GTEST_SKIP() << "no MariaDB server in this run";
        store = std::make_unique<ScratchWallet>(GetParam());
        provider = std::make_unique<PaymentProvider>(store->wallet, std::string(kSecret), [] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(kNow));
        });
    }

    // Declared before provider, which is built on its wallet: members are destroyed in reverse
    // order, so the provider goes first.
    std::unique_ptr<ScratchWallet> store;
    std::unique_ptr<PaymentProvider> provider;
};

TEST_P(ProviderCallback, ASignedReportCreditsOnceAndItsReplayIsAnsweredWithoutCreditingAgain) {
    // The id holds an underscore, a dot, a capital and a hyphen, all of which must pass the id
    // check. The report says 118 and the row holds 100: rows count coins, not the amount paid.
    const std::string body = "transaction_id=tx_123.A-9&game_id=P1&amount=118";
    const HttpResponse first = provider->HandleCallback(Callback(body));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "recorded\n");
    EXPECT_EQ(store->Payments(), (std::vector<PaymentRow>{{"P1", 100, 1}}));

    // The provider's retry, signed anew a little later, and the very same request again.
    Signed later;
    later.timestamp = std::to_string(kNow + 120);
    // The second replay has another timestamp and so another signature, yet must be recognised: a
    // repeat is known by its transaction, not by its signature. 120 seconds is within the window,
    // so the time check doesn't interfere.
    for (const HttpRequest& replay : {Callback(body), Callback(body, later)}) {
        const HttpResponse again = provider->HandleCallback(replay);
        EXPECT_EQ(again.status, 200);
        EXPECT_EQ(again.body, "recorded already\n");
    }
    EXPECT_EQ(store->Payments(), (std::vector<PaymentRow>{{"P1", 100, 1}}));
    // The wallet keeps the payment under the provider's id with "provider:" in front.
    ASSERT_TRUE(store->wallet.FindPayment("provider:tx_123.A-9"));

    // The same transaction id for another payment is a conflict, not a second credit.
    EXPECT_EQ(provider->HandleCallback(Callback("transaction_id=tx_123.A-9&game_id=P1&amount=590")).status, 409);
    // The edges of the timestamp window are inside it.
    for (const long long at : {kNow - 300, kNow + 300}) {
        Signed edge;
        edge.timestamp = std::to_string(at);
        // The timestamp makes the ids differ, edge1799999700 and edge1800000300. With one shared
        // id the second report would be a replay and P2 would have a single row.
        const std::string other = "transaction_id=edge" + std::to_string(at) + "&game_id=P2&amount=11";
        EXPECT_EQ(provider->HandleCallback(Callback(other, edge)).status, 200) << at;
    }
    // P1's row is unchanged by the conflict, and each amount of 11 is recorded as 10 coins.
    EXPECT_EQ(store->Payments(), (std::vector<PaymentRow>{{"P1", 100, 1}, {"P2", 10, 1}, {"P2", 10, 1}}));
}

TEST_P(ProviderCallback, ABadSignatureAStaleTimestampOrAMalformedBodyIsRefusedWithNothingWritten) {
    const std::string good = "transaction_id=tx1&game_id=P1&amount=118";
    // Applies one change to a default Signed. The timestamp is already filled in when the change
    // runs, so the signature cases can sign with it.
    auto with = [](auto change) {
        Signed how;
        change(how);
        return how;
    };
    struct Case {
        const char* what;
        HttpRequest request;
        int status;
    };
    HttpRequest unsigned_ = Callback(good);
    // Leaves the content type alone, so the timestamp and the signature are both absent and the
    // answer is 401, not 415.
    unsigned_.headers.resize(1);
    HttpRequest get = Callback(good);
    get.method = "GET";
    std::string upper = PaymentProvider::Sign(kSecret, std::to_string(kNow), good);
    // toupper is defined only for values that fit an unsigned char, and a plain char may be
    // negative, hence the inner cast.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The cases with a bad body are correctly signed, so their 400 comes from the content. The cut
    // signature has 63 of its 64 digits, while the one of 64 letters g has the right length and
    // fails on its characters. 301 seconds is refused on both sides where 300 passes. P%0A1 and
    // tx+1 hold a line end and a blank only after form decoding, so the checks must look at
    // decoded values.
    const Case cases[] = {
        {"signed with another secret",
         Callback(good, with([&](Signed& s) { s.signature = PaymentProvider::Sign("another secret", s.timestamp, good); })), 401},
        {"the signature of another body",
         Callback(good, with([](Signed& s) { s.signature = PaymentProvider::Sign(kSecret, s.timestamp, "amount=1"); })), 401},
        {"the signature of another time",
         Callback(good, with([&](Signed& s) { s.signature = PaymentProvider::Sign(kSecret, "1800000001", good); })), 401},
        {"a signature cut short",
         Callback(good, with([&](Signed& s) { s.signature = PaymentProvider::Sign(kSecret, s.timestamp, good).substr(0, 63); })), 401},
        {"a signature not in hexadecimal", Callback(good, with([](Signed& s) { s.signature = std::string(64, 'g'); })), 401},
        {"no signature headers", unsigned_, 401},
        {"a stale timestamp", Callback(good, with([](Signed& s) { s.timestamp = std::to_string(kNow - 301); })), 401},
        {"a timestamp from the future", Callback(good, with([](Signed& s) { s.timestamp = std::to_string(kNow + 301); })), 401},
        {"a timestamp not in digits", Callback(good, with([](Signed& s) { s.timestamp = "-1800000000"; })), 401},
        {"not a form", Callback(good, with([](Signed& s) { s.contentType = "application/json"; })), 415},
        {"read, not posted", get, 405},
        {"no amount", Callback("transaction_id=tx1&game_id=P1"), 400},
        {"an amount that is not a whole number", Callback("transaction_id=tx1&game_id=P1&amount=1.5"), 400},
        {"an amount too large", Callback("transaction_id=tx1&game_id=P1&amount=10000001"), 400},
        {"no player", Callback("transaction_id=tx1&amount=118"), 400},
        {"a player id with a line end", Callback("transaction_id=tx1&game_id=P%0A1&amount=118"), 400},
        {"two transaction ids", Callback("transaction_id=tx1&transaction_id=tx2&game_id=P1&amount=118"), 400},
        {"a transaction id with a blank", Callback("transaction_id=tx+1&game_id=P1&amount=118"), 400},
        {"a transaction id too long",
         Callback("transaction_id=" + std::string(PaymentProvider::kMaxTransactionIdLength + 1, 't') + "&game_id=P1&amount=118"), 400},
        {"a broken escape", Callback("transaction_id=tx1&game_id=%zz&amount=118"), 400},
        {"an empty body", Callback(""), 400},
    };
    for (const Case& c : cases) EXPECT_EQ(provider->HandleCallback(c.request).status, c.status) << c.what;
    // Looked at once after the loop: a row written by any of the refused requests would show here.
    EXPECT_TRUE(store->Payments().empty());
    // The signature's letter case does not matter; the good report still credits.
    EXPECT_EQ(provider->HandleCallback(Callback(good, with([&](Signed& s) { s.signature = upper; }))).status, 200);
    // Most refused reports named tx1 as well. A refusal must not use up the id, or this report
    // would count as a replay and leave no row.
    EXPECT_EQ(store->Payments(), (std::vector<PaymentRow>{{"P1", 100, 1}}));
}

TEST_P(ProviderCallback, WithAProviderThePagesTakeItsReportsAndTheStandInConfirmIsOff) {
    SystemRandom tokens;
    WebPages::Options options;
    // WebPages gets a plain pointer. The pages are locals of the test and go before the fixture's
    // provider does.
    options.provider = provider.get();
    WebPages withProvider(store->wallet, tokens, "", options);
    HttpRequest show;
    show.method = "GET";
    show.version = "HTTP/1.1";
    show.path = std::string(WebPages::kPaymentPath);
    show.query = "amount=118&game_id=P1";
    const HttpResponse page = withProvider.Handle(show);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<b id=\"coins\">100</b>"), std::string::npos);
    EXPECT_TRUE(ConfirmToken(page.body).empty()) << "no stand-in confirm";
    EXPECT_EQ(page.body.find("No money is charged"), std::string::npos);
    HttpRequest confirm = show;
    // Keeps the path and query of the page just shown, so the 404 means that the confirm step is
    // gone, not the page.
    confirm.method = "POST";
    confirm.headers = {{"content-type", "application/x-www-form-urlencoded"}};
    confirm.body = "token=" + std::string(32, 'a') + "&game_id=P1";
    EXPECT_EQ(withProvider.Handle(confirm).status, 404);

    EXPECT_TRUE(WebPages::NeedsWallet(Callback("")));
    EXPECT_EQ(withProvider.Handle(Callback("transaction_id=t&game_id=P1&amount=118")).status, 200);
    EXPECT_EQ(store->Payments(), (std::vector<PaymentRow>{{"P1", 100, 1}}));
    // Without a provider the callback is no page at all.
    WebPages standIn(store->wallet, tokens, "");
    // Correctly signed and with a new id, so a provider would have credited it; the row count
    // staying at one shows that nothing did.
    EXPECT_EQ(standIn.Handle(Callback("transaction_id=u&game_id=P1&amount=118")).status, 404);
    EXPECT_EQ(store->Payments().size(), 1u);
}

// The driver's name becomes part of the test name, where GoogleTest accepts only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Drivers, ProviderCallback, ::testing::ValuesIn(sql::testing::AvailableDrivers()),
                         [](const auto& info) { return info.param; });

TEST(PaymentSetup, RefusesTheStandInUnlessAllowedAndASecretTooShort) {
    const std::string longSecret(PaymentProvider::kMinSecretLength, 's');
    const std::string shortSecret(PaymentProvider::kMinSecretLength - 1, 'q');
    struct Case {
        std::string secret;
        bool allowStandIn;
        bool ok;
    };
    const Case cases[] = {
        {"", false, false}, {"", true, true}, {shortSecret, false, false}, {shortSecret, true, false},
        {longSecret, false, true}, {longSecret, true, true},
    };
    for (const Case& c : cases) {
        DeploymentSettings settings;
        settings.paymentProviderSecret = c.secret;
        const Outcome outcome = CheckPaymentSetup(settings, c.allowStandIn);
        EXPECT_EQ(outcome.ok, c.ok) << c.secret.size() << " " << c.allowStandIn << ": " << outcome.error;
        EXPECT_EQ(outcome.error.empty(), c.ok);
        // Searching for an empty string succeeds at position 0, so without this condition the
        // cases that have no secret would fail.
        if (!c.secret.empty()) {
            EXPECT_EQ(outcome.error.find(c.secret), std::string::npos) << "the secret is shown";
        }
    }
    DeploymentSettings standIn;
    EXPECT_NE(CheckPaymentSetup(standIn, false).error.find("--allow-payment-stand-in"), std::string::npos);
}

// A provider exists exactly when a secret is set: one letter is enough for Set and
// MakePaymentProvider, and clearing it gives null. The length rule is tested on CheckPaymentSetup
// above.
TEST(PaymentSetup, TheSecretIsASecretSettingAndMakesTheProvider) {
    EXPECT_TRUE(DeploymentSettings::IsSecret("paymentProviderSecret"));
    DeploymentSettings settings;
    ASSERT_TRUE(settings.Set("paymentProviderSecret", "x"));
    EXPECT_EQ(settings.paymentProviderSecret, "x");
    ScratchWallet store("sqlite");
    EXPECT_NE(MakePaymentProvider(settings, store.wallet), nullptr);
    settings.paymentProviderSecret.clear();
    EXPECT_EQ(MakePaymentProvider(settings, store.wallet), nullptr);
}

}  // namespace
}  // namespace tavorin::server
