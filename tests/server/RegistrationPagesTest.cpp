// The registration web service and the reset page as requests to responses, on every SQL
// driver of the run, each request on its own connection as the server runs them.

#include "services/server/RegistrationPages.h"

#include "platform/sql/SqlConnection.h"
#include "services/AccountOutbox.h"
#include "services/LoginThrottle.h"
#include "services/PlayerStore.h"
#include "tests/services/AccountTestSupport.h"
#include "tests/support/SqlTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavorin::server {
namespace {

using sql::testing::ScratchDatabase;

// The account details the tests share. Code(), Ticket() and ResetToken() look up these two values
// in the outbox, so a test on a second number has to read that number's code itself.
constexpr const char* kNumber = "9876543210";
constexpr const char* kEmail = "asha@example.com";

// The target equals the path because a form post has no query. The body is taken as already
// form-encoded, so callers escape their own values.
HttpRequest Post(std::string_view path, std::string body) {
    HttpRequest request;
    request.method = "POST";
    request.path = std::string(path);
    request.target = request.path;
    request.body = std::move(body);
    return request;
}

// Keeps target and query in step: path P with query "token=x" gives the target "P?token=x".
HttpRequest Get(std::string_view path, std::string query) {
    HttpRequest request;
    request.method = "GET";
    request.path = std::string(path);
    request.query = std::move(query);
    request.target = request.path + "?" + request.query;
    return request;
}

// Each test runs once per SQL driver, with its own database, its own outbox folder and two clocks
// that move only when the test moves them.
class RegistrationPagesTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // A skip here returns with the pointers still null; googletest then does not run the test
        // body.
        if (!sql::testing::DriverAvailable(GetParam())) GTEST_SKIP() << "no MariaDB server in this run";
        db = std::make_unique<ScratchDatabase>(GetParam());
        // The outbox's lines land in `log`, which the last test searches for secrets.
        outbox = std::make_unique<AccountOutbox>(folder.Path(), [this](const std::string& line) { log.push_back(line); });
        AccountSetup setup;
        setup.outbox = outbox.get();
        // The store and the pages read the same `now`, so a ticket issued by a page is judged by
        // the store at the same moment.
        setup.clock = [this] { return now; };
        setup.webServiceHost = "http://127.0.0.1:7351";
        store = std::make_unique<PlayerStore>(db->Main(), setup);
        // The pages open connections through the factory while the store stays on db->Main(), so
        // what one side writes must be committed before the other can see it.
        pages = std::make_unique<RegistrationPages>([this] { return db->Connect(); }, *outbox, [this] { return now; },
                                                    [this] { return steady; });
    }

    // For the plain-text calls only. A refusal also comes with status 200 and is told by its body
    // ("0", "expired" or empty), so tests that expect another status call pages->Handle
    // themselves.
    std::string Answer(std::string_view path, std::string body) {
        const HttpResponse response = pages->Handle(Post(path, std::move(body)));
        EXPECT_EQ(response.status, 200) << path;
        EXPECT_EQ(response.contentType, "text/plain; charset=utf-8") << path;
        answers.push_back(response.body);
        return response.body;
    }
    // The newest code sent to kNumber, read from the SMS outbox and not from an answer. It can
    // still be read after the service has stopped accepting it, which the tests use to try a dead
    // code.
    std::string Code() { return testing::LastCodeFor(outbox->SmsPath(), kNumber); }
    // Through the web service, as the client does: a code, then its ticket.
    std::string Ticket() {
        EXPECT_EQ(Answer(RegistrationPages::kSendCodePath, std::string("mobilePost=") + kNumber), "1");
        return Answer(RegistrationPages::kCheckCodePath, std::string("mobilePost=") + kNumber + "&otpPost=" + Code());
    }
    // An account with kEmail has to be registered first; the token is then read from the mail
    // outbox.
    std::string ResetToken() {
        store->SendAccountRecoveryEmail(kEmail);
        return testing::LastResetTokenFor(outbox->MailPath(), kEmail);
    }

    // Members are destroyed in reverse order: the pages and the store go before the outbox and the
    // database they use, and the clocks and `log` captured by the callbacks outlive them all.
    testing::ScratchFolder folder;
    std::vector<std::string> log;
    std::vector<std::string> answers;  // every body the service answered
    // Wall-clock seconds, frozen until a test adds to them; code lifetimes are measured on this
    // clock.
    std::int64_t now = 1'800'000'000;
    std::chrono::steady_clock::time_point steady{};  // the guess throttle's clock
    std::unique_ptr<ScratchDatabase> db;
    std::unique_ptr<AccountOutbox> outbox;
    std::unique_ptr<PlayerStore> store;
    std::unique_ptr<RegistrationPages> pages;
};

TEST_P(RegistrationPagesTest, TheNumberPathOfTheClientFromCheckToRegistrationAndBack) {
    const std::string number = std::string("mobilePost=") + kNumber;
    EXPECT_EQ(Answer(RegistrationPages::kNumberCheckPath, number), "0");
    EXPECT_EQ(Answer(RegistrationPages::kSendCodePath, "mobilePost=12345"), "0");
    EXPECT_EQ(Answer(RegistrationPages::kSendCodePath, number + "&otpPost=1234"), "1") << "a client's code is ignored";
    const std::string code = Code();
    ASSERT_EQ(code.size(), 4u);
    // The guess differs from the real code in every case: a code of 1000 is met with 1001, any
    // other with 1000. One miss leaves the code alive, as the next check shows.
    EXPECT_TRUE(Answer(RegistrationPages::kCheckCodePath, number + "&otpPost=" + (code == "1000" ? "1001" : "1000")) == "0");
    const std::string ticket = Answer(RegistrationPages::kCheckCodePath, number + "&otpPost=" + code);
    ASSERT_EQ(ticket.size(), 64u);
    // The ticket is good, yet the answer is empty; the look-up does not use it up, since the
    // registration below still takes it.
    EXPECT_EQ(Answer(RegistrationPages::kEmailPath, number + "&ticketPost=" + ticket), "") << "no account yet";

    store->RegisterPlayFabUser({kEmail, kNumber, ticket, "Asha"});
    EXPECT_EQ(Answer(RegistrationPages::kNumberCheckPath, number), "1");
    // `now` has not moved since the first send, so a second code for the same number can be sent
    // without waiting.
    const std::string again = Ticket();
    EXPECT_EQ(Answer(RegistrationPages::kEmailPath, number + "&ticketPost=" + again), kEmail);
    EXPECT_EQ(Answer(RegistrationPages::kEmailPath, number + "&ticketPost=" + again), kEmail) << "not spent by it";
    // A ticket counts only for the number it was issued to.
    EXPECT_EQ(Answer(RegistrationPages::kEmailPath, "mobilePost=9123456780&ticketPost=" + again), "");
    EXPECT_FALSE(store->LoginWithMobileTicket(kNumber, again).DeviceCredential.empty());
    EXPECT_EQ(Answer(RegistrationPages::kEmailPath, number + "&ticketPost=" + again), "") << "spent by the sign-in";
}

TEST_P(RegistrationPagesTest, FiveWrongCodesAskForANewOne) {
    const std::string number = std::string("mobilePost=") + kNumber;
    // With no code on record the answer is "expired", not the "0" of a wrong guess.
    EXPECT_TRUE(Answer(RegistrationPages::kCheckCodePath, number + "&otpPost=1234") == "expired") << "none was sent";
    Answer(RegistrationPages::kSendCodePath, number);
    const std::string wrong = Code() == "1000" ? "1001" : "1000";
    // Starts at 1 to stop one guess short of the limit: with five allowed, guesses one to four
    // answer "0" and the fifth, after the loop, answers "expired".
    for (int i = 1; i < NumberRegistration::kWrongCodesAllowed; ++i) {
        EXPECT_TRUE(Answer(RegistrationPages::kCheckCodePath, number + "&otpPost=" + wrong) == "0");
    }
    EXPECT_TRUE(Answer(RegistrationPages::kCheckCodePath, number + "&otpPost=" + wrong) == "expired");
    // The right code is refused too, since the last wrong guess ended it.
    EXPECT_TRUE(Answer(RegistrationPages::kCheckCodePath, number + "&otpPost=" + Code()) == "expired");
    now += NumberRegistration::kCodeLifetimeSeconds;
    Answer(RegistrationPages::kSendCodePath, number);
    // The code's age is now exactly kCodeLifetimeSeconds, not a second more.
    now += NumberRegistration::kCodeLifetimeSeconds;
    EXPECT_TRUE(Answer(RegistrationPages::kCheckCodePath, number + "&otpPost=" + Code()) == "expired");
}

// Wrong guesses count per number across codes: a guesser does not get five fresh tries with
// every new code. The number's own holder waits the delay out and then confirms.
TEST_P(RegistrationPagesTest, WrongGuessesHoldTheNumberAcrossNewCodesForAWhile) {
    const std::string number = std::string("mobilePost=") + kNumber;
    Answer(RegistrationPages::kSendCodePath, number);
    const std::string wrong = Code() == "1000" ? "1001" : "1000";
    // The answers are left unchecked here: the code may die partway, turning "0" into "expired",
    // while the count that matters belongs to the number.
    for (int i = 0; i < LoginThrottle::kFailuresAllowed; ++i) {
        Answer(RegistrationPages::kCheckCodePath, number + "&otpPost=" + wrong);
    }
    Answer(RegistrationPages::kSendCodePath, number);
    // The code is fresh and correct, but a held number gets the same word as a dead code.
    EXPECT_TRUE(Answer(RegistrationPages::kCheckCodePath, number + "&otpPost=" + Code()) == "expired") << "held";
    Answer(RegistrationPages::kSendCodePath, "mobilePost=9123456780");
    EXPECT_EQ(Answer(RegistrationPages::kCheckCodePath,
                     "mobilePost=9123456780&otpPost=" + testing::LastCodeFor(outbox->SmsPath(), "9123456780"))
                  .size(),
              64u)
        << "another number is not held";
    // Only the throttle's clock moves. `now` stands still, so the code sent before the hold is
    // still within its lifetime, and the check refused during the hold has not used it up.
    steady += LoginThrottle::kFirstDelay;
    EXPECT_EQ(Answer(RegistrationPages::kCheckCodePath, number + "&otpPost=" + Code()).size(), 64u);
}

// Someone who knows a player's number and device id, and sees every answer the web service
// gives, still cannot sign in as that player: the code goes only to the number's outbox, the
// e-mail look-up wants a ticket, the number is no password and the device id opens nothing.
TEST_P(RegistrationPagesTest, KnowingTheNumberTheDeviceIdAndEveryWebAnswerIsNotEnoughToSignIn) {
    const LoginResult owner = store->RegisterPlayFabUser({kEmail, kNumber, Ticket(), "Asha"});
    const std::string number = std::string("mobilePost=") + kNumber;
    const std::string deviceId = "3f2a9c1e-7b44-4d0e-9a51-2c6f0e8d1b77";
    answers.clear();  // from here on, what the attacker sees

    EXPECT_EQ(Answer(RegistrationPages::kNumberCheckPath, number), "1");
    EXPECT_EQ(Answer(RegistrationPages::kSendCodePath, number + "&otpPost=1234"), "1");
    const std::string sent = Code();
    for (const std::string& answer : answers) EXPECT_EQ(answer.find(sent), std::string::npos) << "a code was answered";
    // Guessing: the fifth wrong guess ends the code, whatever comes after.
    int tried = 0;
    std::string last;
    // Skips the real code and stops after ten wrong guesses. If the code is 1003, it tries 1000 to
    // 1002 and then 1004 to 1010. Ten is past the limit, so the last answer must be "expired".
    for (int guess = 1000; guess <= 9998 && tried < 10; ++guess) {
        if (std::to_string(guess) == sent) continue;
        last = Answer(RegistrationPages::kCheckCodePath, number + "&otpPost=" + std::to_string(guess));
        EXPECT_TRUE(last == "0" || last == "expired");
        ++tried;
    }
    EXPECT_EQ(last, "expired");
    EXPECT_TRUE(Answer(RegistrationPages::kCheckCodePath, number + "&otpPost=" + sent) == "expired");
    // The account exists, but without a ticket the answer is as empty as for a number with no
    // account.
    EXPECT_EQ(Answer(RegistrationPages::kEmailPath, number), "");
    EXPECT_EQ(Answer(RegistrationPages::kEmailPath, number + "&ticketPost=" + deviceId), "");

    // Turns a call into text: the store's error message, or "(signed in)" when nothing was thrown.
    // Any other exception type passes through and fails the test.
    auto refused = [](auto call) {
        try {
            call();
        } catch (const PlayerStoreError& error) {
            return std::string(error.what());
        }
        return std::string("(signed in)");
    };
    EXPECT_EQ(refused([&] { store->LoginWithEmailAddress(kEmail, kNumber, "attacker"); }), PlayerStore::kBadEmailLogin);
    // `false` asks for no new account, so an unknown device id is an error here; the last call of
    // the test passes `true` and gets a guest account.
    EXPECT_EQ(refused([&] { store->LoginWithCustomID(deviceId, false); }), "User not found");
    EXPECT_EQ(refused([&] { store->LoginWithDeviceCredential(deviceId, "attacker"); }), "The device credential is not valid");
    EXPECT_EQ(refused([&] { store->LoginWithMobileTicket(kNumber, deviceId); }),
              "The registration ticket is not valid; request a new code");
    EXPECT_EQ(refused([&] { store->RegisterPlayFabUser({"mine@example.com", kNumber, "", "Thief"}); }),
              "The registration ticket is not valid; request a new code");
    // A guest account made with the device id is the attacker's own, not the owner's.
    EXPECT_NE(store->LoginWithCustomID(deviceId, true).PlayFabId, owner.PlayFabId);
}

TEST_P(RegistrationPagesTest, TheResetPageSetsAPasswordOnceAndTheNumberPathStillWorksAfterIt) {
    const LoginResult owner = store->RegisterPlayFabUser({kEmail, kNumber, Ticket(), "Asha"});
    const std::string token = ResetToken();
    // Opening the page does not spend the token; the posts below use the same one.
    HttpResponse page = pages->Handle(Get(RegistrationPages::kResetPath, "token=" + token));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("name=\"password2\""), std::string::npos);
    EXPECT_EQ(pages->Handle(Get(RegistrationPages::kResetPath, "token=" + std::string(64, 'f'))).status, 410);

    const std::string form = "token=" + token;
    // Two refusals for different reasons: the first pair differs, the second matches but is too
    // short. Neither spends the token, or the next post could not succeed.
    EXPECT_EQ(pages->Handle(Post(RegistrationPages::kResetPath, form + "&password=abcdef&password2=abcdeg")).status, 400);
    EXPECT_EQ(pages->Handle(Post(RegistrationPages::kResetPath, form + "&password=abc&password2=abc")).status, 400);
    // In a form body "+" stands for a space, so the password set is "new secret", as the sign-in
    // below spells it.
    page = pages->Handle(Post(RegistrationPages::kResetPath, form + "&password=new+secret&password2=new+secret"));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Your new password is set"), std::string::npos);
    EXPECT_EQ(pages->Handle(Post(RegistrationPages::kResetPath, form + "&password=other1&password2=other1")).status, 410)
        << "the token is spent";
    for (const auto& [name, value] : page.headers) {
        if (name == "Cache-Control") EXPECT_EQ(value, "no-store");
    }

    EXPECT_EQ(store->LoginWithEmailAddress(kEmail, "new secret", "peer").PlayFabId, owner.PlayFabId);
    EXPECT_EQ(store->LoginWithMobileTicket(kNumber, Ticket()).PlayFabId, owner.PlayFabId);
}

TEST_P(RegistrationPagesTest, OnlyPostsAreServedAndAFailedDatabaseAnswersNothingOfIt) {
    HttpRequest get = Post(RegistrationPages::kNumberCheckPath, "");
    get.method = "GET";
    EXPECT_EQ(pages->Handle(get).status, 405);
    // Handles goes by the path and not the method, so a GET to a service path still reaches Handle
    // and gets its 405.
    EXPECT_TRUE(RegistrationPages::Handles(get));
    EXPECT_FALSE(RegistrationPages::Handles(Post("/lib/index.php", "")));

    // The error text carries a host name so that the checks below can tell whether any of it
    // reaches an answer.
    RegistrationPages broken([]() -> std::unique_ptr<sql::SqlConnection> { throw sql::SqlError("server db.internal down"); },
                             *outbox);
    const HttpResponse answer = broken.Handle(Post(RegistrationPages::kNumberCheckPath, std::string("mobilePost=") + kNumber));
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body, "0");
    EXPECT_EQ(broken.Handle(Get(RegistrationPages::kResetPath, "token=x")).body.find("db.internal"), std::string::npos);
}

// The lines of every page name neither the number whole nor a code or a ticket.
TEST_P(RegistrationPagesTest, NoLogLineOfThePagesHoldsASecret) {
    // Goes through code, ticket, registration, recovery mail and reset, so that each kind of
    // secret has had its chance to be logged.
    const std::string ticket = Ticket();
    store->RegisterPlayFabUser({kEmail, kNumber, ticket, "Asha"});
    const std::string token = ResetToken();
    pages->Handle(Post(RegistrationPages::kResetPath, "token=" + token + "&password=pass123&password2=pass123"));
    // With an empty log the loop below would pass without checking anything.
    ASSERT_FALSE(log.empty());
    for (const std::string& line : log) {
        for (const std::string& secret : {std::string(kNumber), std::string(kEmail), Code(), ticket, token,
                                          std::string("pass123")}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << "a log line holds a secret";
        }
    }
}

// The driver's name becomes the test's suffix, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Drivers, RegistrationPagesTest, ::testing::ValuesIn(sql::testing::AvailableDrivers()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tavorin::server
