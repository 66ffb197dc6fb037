// The player store's accounts beyond the guest's and the number registration, on every SQL
// driver of the run, with a driven clock, the outboxes in a scratch folder and the log captured.

#include "platform/sql/SqlConnection.h"
#include "services/AccountOutbox.h"
#include "services/FacebookVerifier.h"
#include "services/LoginThrottle.h"
#include "services/NumberRegistration.h"
#include "services/PlayerStore.h"
#include "tests/services/AccountTestSupport.h"
#include "tests/support/SqlTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

using sql::testing::ScratchDatabase;
using Check = NumberRegistration::CodeCheck::Result;

constexpr const char* kNumber = "9876543210";
constexpr const char* kOtherNumber = "9123456780";
constexpr const char* kEmail = "asha@example.com";

class PlayerAccounts : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!sql::testing::DriverAvailable(GetParam())) GTEST_SKIP() << "no MariaDB server in this run";
        db = std::make_unique<ScratchDatabase>(GetParam());
        outbox = std::make_unique<AccountOutbox>(folder.Path(), [this](const std::string& line) { log.push_back(line); });
        throttle = std::make_unique<LoginThrottle>([this] { return steady; });
        AccountSetup setup;
        setup.outbox = outbox.get();
        setup.throttle = throttle.get();
        setup.clock = [this] { return now; };
        setup.webServiceHost = "http://127.0.0.1:7351/";
        store = std::make_unique<PlayerStore>(db->Main(), setup);
        registration = std::make_unique<NumberRegistration>(db->Main(), [this] { return now; });
    }

    template <typename Call>
    static std::string Refusal(Call call) {
        try {
            call();
        } catch (const PlayerStoreError& refused) {
            return refused.what();
        }
        return "(not refused)";
    }

    std::string SendAndReadCode(const std::string& number) {
        EXPECT_TRUE(registration->SendCode(number, *outbox));
        return testing::LastCodeFor(outbox->SmsPath(), number);
    }
    // A registration ticket of `number`, through its code.
    std::string Ticket(const std::string& number) {
        const NumberRegistration::CodeCheck check = registration->CheckCode(number, SendAndReadCode(number));
        EXPECT_EQ(check.result, Check::Confirmed);
        return check.ticket;
    }
    LoginResult Register(const std::string& number, const std::string& email, const std::string& name = "Asha") {
        return store->RegisterPlayFabUser(RegisterUserRequest{email, number, Ticket(number), name});
    }
    // A code for `number` that is not `code`.
    static std::string Another(const std::string& code) { return code == "1000" ? "1001" : "1000"; }

    testing::ScratchFolder folder;
    std::vector<std::string> log;
    std::int64_t now = 1'800'000'000;
    std::chrono::steady_clock::time_point steady{};
    std::unique_ptr<ScratchDatabase> db;
    std::unique_ptr<AccountOutbox> outbox;
    std::unique_ptr<LoginThrottle> throttle;
    std::unique_ptr<PlayerStore> store;
    std::unique_ptr<NumberRegistration> registration;
};

TEST_P(PlayerAccounts, ACodeIsDrawnInItsRangeSentToTheNumberAndKeptOnlyAsASaltedHash) {
    EXPECT_FALSE(registration->SendCode("98765", *outbox));
    EXPECT_FALSE(registration->SendCode("98765432ab", *outbox));
    const std::string code = SendAndReadCode(kNumber);
    ASSERT_EQ(code.size(), 4u);
    EXPECT_GE(std::stoi(code), NumberRegistration::kLowestCode);
    EXPECT_LE(std::stoi(code), NumberRegistration::kHighestCode);

    const sql::Result rows = db->Main().Execute("SELECT * FROM registration_codes");
    ASSERT_EQ(rows.Size(), 1u);
    for (std::size_t column = 0; column < rows.columns.size(); ++column) {
        const sql::Value& value = rows.rows[0][column];
        if (const auto* text = std::get_if<std::string>(&value)) {
            EXPECT_EQ(text->find(code), std::string::npos) << rows.columns[column];
        } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
            EXPECT_TRUE(std::to_string(*number) != code) << rows.columns[column];
        }
    }
    EXPECT_EQ(rows.At(0).Text("code_hash").rfind("$argon2id$", 0), 0u);
    const auto perms = std::filesystem::status(outbox->SmsPath()).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none)
        << "the outbox is its owner's alone";
    EXPECT_EQ(registration->CheckCode(kNumber, code).result, Check::Confirmed);
    EXPECT_EQ(registration->CheckCode(kNumber, code).result, Check::Expired) << "a used code";
}

TEST_P(PlayerAccounts, FiveWrongCodesExpireTheCodeAndTheRightOneNoLongerWorks) {
    const std::string code = SendAndReadCode(kNumber);
    for (int wrong = 1; wrong < NumberRegistration::kWrongCodesAllowed; ++wrong) {
        EXPECT_EQ(registration->CheckCode(kNumber, Another(code)).result, Check::Wrong) << wrong;
    }
    EXPECT_EQ(registration->CheckCode(kNumber, "not-a-code").result, Check::Expired) << "the fifth wrong code";
    EXPECT_EQ(registration->CheckCode(kNumber, code).result, Check::Expired);
    EXPECT_EQ(registration->CheckCode(kOtherNumber, code).result, Check::Expired) << "no code was sent there";
}

TEST_P(PlayerAccounts, ACodeExpiresAfterTenMinutesAndANewOneReplacesTheOld) {
    std::string code = SendAndReadCode(kNumber);
    now += NumberRegistration::kCodeLifetimeSeconds;
    EXPECT_EQ(registration->CheckCode(kNumber, code).result, Check::Expired);

    code = SendAndReadCode(kNumber);
    now += NumberRegistration::kCodeLifetimeSeconds - 1;
    std::string replacement = SendAndReadCode(kNumber);
    while (replacement == code) replacement = SendAndReadCode(kNumber);  // one draw in 8999 repeats
    EXPECT_EQ(registration->CheckCode(kNumber, code).result, Check::Wrong) << "the old code was replaced";
    EXPECT_EQ(registration->CheckCode(kNumber, replacement).result, Check::Confirmed);
}

TEST_P(PlayerAccounts, ATicketIsOneTimeForItsNumberOnlyAndExpires) {
    const std::string ticket = Ticket(kNumber);
    EXPECT_EQ(ticket.size(), 64u);
    EXPECT_TRUE(registration->TicketValid(kNumber, ticket));
    EXPECT_TRUE(registration->TicketValid(kNumber, ticket)) << "checking does not spend it";
    EXPECT_FALSE(registration->TicketValid(kOtherNumber, ticket));
    EXPECT_TRUE(db->Main().Execute("SELECT * FROM registration_tickets WHERE ticket_hash = ?", {ticket}).Empty())
        << "only the digest is kept";
    EXPECT_FALSE(registration->SpendTicket(kOtherNumber, ticket));
    EXPECT_TRUE(registration->SpendTicket(kNumber, ticket));
    EXPECT_FALSE(registration->SpendTicket(kNumber, ticket));

    const std::string late = Ticket(kNumber);
    now += NumberRegistration::kTicketLifetimeSeconds;
    EXPECT_FALSE(registration->TicketValid(kNumber, late));
    EXPECT_FALSE(registration->SpendTicket(kNumber, late));
}

TEST_P(PlayerAccounts, RegistrationMakesTheNumbersAccountAndASecondOneSignsInToIt) {
    const LoginResult made = Register(kNumber, kEmail, "Asha");
    EXPECT_TRUE(made.NewlyCreated);
    EXPECT_FALSE(made.SessionTicket.empty());
    EXPECT_FALSE(made.DeviceCredential.empty());
    EXPECT_EQ(store->DisplayNameOf(made.PlayFabId), "Asha");
    EXPECT_EQ(store->KindOf(made.PlayFabId), AccountKind::Email);
    const UserDataRecords data = store->GetUserData(made.SessionTicket, "");
    ASSERT_EQ(data.count("MobileNumber"), 1u);
    EXPECT_EQ(data.at("MobileNumber").Value, kNumber);
    EXPECT_EQ(data.at("MobileNumber").Permission, UserDataPermission::Private);
    EXPECT_TRUE(store->NumberHasAccount(kNumber));
    EXPECT_EQ(store->EmailOfNumber(kNumber), kEmail);

    const LoginResult again = Register(kNumber, "other@example.com", "Someone");
    EXPECT_FALSE(again.NewlyCreated);
    EXPECT_EQ(again.PlayFabId, made.PlayFabId);
    EXPECT_EQ(store->EmailOfNumber(kNumber), kEmail) << "nothing of the second request was written";
    EXPECT_TRUE(again.DeviceCredential != made.DeviceCredential);  // secrets are compared, never printed
}

TEST_P(PlayerAccounts, RegistrationRefusalsWriteNothingAndKeepTheTicket) {
    Register(kNumber, kEmail);
    const std::string ticket = Ticket(kOtherNumber);
    struct Case {
        RegisterUserRequest request;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {{kEmail, kOtherNumber, ticket, "Ravi"}, "Email address already exists"},
        {{"Not an address", kOtherNumber, ticket, "Ravi"}, "Invalid email address"},
        {{"ravi@example.com", "12345", ticket, "Ravi"}, "Invalid mobile number"},
        {{"ravi@example.com", kOtherNumber, ticket, ""}, "Invalid display name"},
        {{"ravi@example.com", kOtherNumber, "f00d", "Ravi"}, "The registration ticket is not valid; request a new code"},
        {{"ravi@example.com", kNumber, ticket, "Ravi"}, "The registration ticket is not valid; request a new code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal + " / " + c.request.Email);
        EXPECT_EQ(Refusal([&] { store->RegisterPlayFabUser(c.request); }), c.refusal);
    }
    EXPECT_FALSE(store->NumberHasAccount(kOtherNumber));
    EXPECT_TRUE(registration->TicketValid(kOtherNumber, ticket));
    EXPECT_TRUE(store->RegisterPlayFabUser({"ravi@example.com", kOtherNumber, ticket, "Ravi"}).NewlyCreated);
}

TEST_P(PlayerAccounts, ANumbersTicketSignsInToItsAccountOnce) {
    const LoginResult made = Register(kNumber, kEmail);
    const std::string ticket = Ticket(kNumber);
    const LoginResult signedIn = store->LoginWithMobileTicket(kNumber, ticket);
    EXPECT_EQ(signedIn.PlayFabId, made.PlayFabId);
    EXPECT_FALSE(signedIn.NewlyCreated);
    EXPECT_FALSE(signedIn.DeviceCredential.empty());
    EXPECT_EQ(Refusal([&] { store->LoginWithMobileTicket(kNumber, ticket); }),
              "The registration ticket is not valid; request a new code");

    const std::string unregistered = Ticket(kOtherNumber);
    EXPECT_EQ(Refusal([&] { store->LoginWithMobileTicket(kOtherNumber, unregistered); }), "User not found");
    EXPECT_TRUE(registration->TicketValid(kOtherNumber, unregistered)) << "left for the registration";
}

TEST_P(PlayerAccounts, TheNumberIsNeverThePasswordAndARefusalNeverSaysWhichPartWasWrong) {
    Register(kNumber, kEmail);
    EXPECT_EQ(Refusal([&] { store->LoginWithEmailAddress(kEmail, kNumber, "peer-1"); }), PlayerStore::kBadEmailLogin);
    EXPECT_EQ(Refusal([&] { store->LoginWithEmailAddress("nobody@example.com", kNumber, "peer-1"); }),
              PlayerStore::kBadEmailLogin);
    EXPECT_EQ(Refusal([&] { store->LoginWithEmailAddress("", "", "peer-1"); }), PlayerStore::kBadEmailLogin);
    const sql::Result stored = db->Main().Execute("SELECT password_hash FROM player_email_accounts");
    ASSERT_EQ(stored.Size(), 1u);
    EXPECT_EQ(stored.At(0).Text("password_hash").rfind("$argon2id$", 0), 0u);
}

TEST_P(PlayerAccounts, TheRecoveryMailsLinkSetsAPasswordThatSignsInAndTheNumberStillWorks) {
    const LoginResult made = Register(kNumber, kEmail);
    EXPECT_EQ(Refusal([&] { store->SendAccountRecoveryEmail("nobody@example.com"); }), PlayerStore::kNoAccountForEmail);
    store->SendAccountRecoveryEmail(kEmail);
    const std::string mail = testing::ReadWhole(outbox->MailPath());
    EXPECT_NE(mail.find("http://127.0.0.1:7351/reset-password?token="), std::string::npos) << "one slash, the host's";
    const std::string token = testing::LastResetTokenFor(outbox->MailPath(), kEmail);
    ASSERT_EQ(token.size(), 64u);
    EXPECT_TRUE(db->Main().Execute("SELECT * FROM player_recovery_tokens WHERE token_hash = ?", {token}).Empty());

    EXPECT_EQ(Refusal([&] { store->ResetPassword(token, "short"); }), "The password must have 6 to 128 characters");
    EXPECT_EQ(Refusal([&] { store->ResetPassword(token, std::string(129, 'x')); }),
              "The password must have 6 to 128 characters");
    store->ResetPassword(token, "a new secret");
    EXPECT_FALSE(store->RecoveryTokenValid(token));
    EXPECT_EQ(Refusal([&] { store->ResetPassword(token, "another one"); }),
              "This link is not valid or has expired; request a new e-mail");

    const LoginResult byEmail = store->LoginWithEmailAddress(kEmail, "a new secret", "peer-1");
    EXPECT_EQ(byEmail.PlayFabId, made.PlayFabId);
    EXPECT_FALSE(byEmail.DeviceCredential.empty());
    EXPECT_EQ(store->LoginWithMobileTicket(kNumber, Ticket(kNumber)).PlayFabId, made.PlayFabId);

    store->SendAccountRecoveryEmail(kEmail);
    const std::string late = testing::LastResetTokenFor(outbox->MailPath(), kEmail);
    now += PlayerStore::kRecoveryTokenSeconds;
    EXPECT_FALSE(store->RecoveryTokenValid(late));
    EXPECT_EQ(Refusal([&] { store->ResetPassword(late, "too late now"); }),
              "This link is not valid or has expired; request a new e-mail");
}

TEST_P(PlayerAccounts, ADeviceCredentialSignsInUntilItIsRevokedOrThePasswordIsReset) {
    const LoginResult made = Register(kNumber, kEmail);
    const std::string credential = made.DeviceCredential;
    ASSERT_EQ(credential.size(), 16u + 1u + 64u);
    const LoginResult byDevice = store->LoginWithDeviceCredential(credential, "peer-1");
    EXPECT_EQ(byDevice.PlayFabId, made.PlayFabId);
    EXPECT_TRUE(byDevice.DeviceCredential == credential);
    EXPECT_TRUE(byDevice.SessionTicket != made.SessionTicket);

    std::string forged = credential;
    forged.back() = forged.back() == '0' ? '1' : '0';
    EXPECT_EQ(Refusal([&] { store->LoginWithDeviceCredential(forged, "peer-1"); }), "The device credential is not valid");
    store->RevokeDeviceCredential(forged);  // a wrong secret revokes nothing
    store->RevokeDeviceCredential("not a credential");
    EXPECT_EQ(store->LoginWithDeviceCredential(credential, "peer-1").PlayFabId, made.PlayFabId);
    store->RevokeDeviceCredential(credential);
    EXPECT_EQ(Refusal([&] { store->LoginWithDeviceCredential(credential, "peer-1"); }),
              "The device credential is not valid");

    const std::string second = store->LoginWithMobileTicket(kNumber, Ticket(kNumber)).DeviceCredential;
    store->SendAccountRecoveryEmail(kEmail);
    store->ResetPassword(testing::LastResetTokenFor(outbox->MailPath(), kEmail), "a new secret");
    EXPECT_EQ(Refusal([&] { store->LoginWithDeviceCredential(second, "peer-2"); }), "The device credential is not valid");
}

TEST_P(PlayerAccounts, RepeatedFailuresAreSlowedDownPerAccountAndPerPeer) {
    Register(kNumber, kEmail);
    store->SendAccountRecoveryEmail(kEmail);
    store->ResetPassword(testing::LastResetTokenFor(outbox->MailPath(), kEmail), "right password");

    for (int i = 0; i < LoginThrottle::kFailuresAllowed; ++i) {
        EXPECT_EQ(Refusal([&] { store->LoginWithEmailAddress(kEmail, "wrong", "peer-" + std::to_string(i)); }),
                  PlayerStore::kBadEmailLogin);
    }
    // Five peers, one failure each: the account is held, not the peers.
    EXPECT_EQ(Refusal([&] { store->LoginWithEmailAddress(kEmail, "right password", "peer-9"); }),
              LoginThrottle::kRefusal);
    steady += LoginThrottle::kFirstDelay;
    EXPECT_EQ(store->LoginWithEmailAddress(kEmail, "right password", "peer-9").PlayFabId.size(), 16u);

    // One peer guessing at many addresses is held too, and other peers are not.
    for (int i = 0; i < LoginThrottle::kFailuresAllowed; ++i) {
        const std::string address = "guess" + std::to_string(i) + "@example.com";
        EXPECT_EQ(Refusal([&] { store->LoginWithEmailAddress(address, "wrong", "peer-x"); }), PlayerStore::kBadEmailLogin);
    }
    EXPECT_EQ(Refusal([&] { store->LoginWithEmailAddress(kEmail, "right password", "peer-x"); }),
              LoginThrottle::kRefusal);
    EXPECT_EQ(store->LoginWithEmailAddress(kEmail, "right password", "peer-y").PlayFabId.size(), 16u);
    // Device credentials guessed from one peer count against it as well.
    for (int i = 0; i < LoginThrottle::kFailuresAllowed; ++i) {
        EXPECT_EQ(Refusal([&] { store->LoginWithDeviceCredential("0123456789abcdef." + std::string(64, 'a'), "peer-z"); }),
                  "The device credential is not valid");
    }
    EXPECT_EQ(Refusal([&] { store->LoginWithDeviceCredential("x", "peer-z"); }), LoginThrottle::kRefusal);
}

// The delays of a key that keeps failing: 30 s after the fifth failure in the window, then
// twice as long after each further one, at most 15 minutes; a success clears the key.
TEST(LoginThrottleTest, TheDelayDoublesUpToItsMostAndASuccessClearsIt) {
    std::chrono::steady_clock::time_point now{};
    LoginThrottle throttle([&now] { return now; });
    for (int i = 0; i < LoginThrottle::kFailuresAllowed - 1; ++i) throttle.Failed("k");
    EXPECT_TRUE(throttle.Allowed("k"));
    std::vector<std::chrono::seconds> delays;
    for (int round = 0; round < 7; ++round) {
        throttle.Failed("k");
        std::chrono::seconds waited{0};
        while (!throttle.Allowed("k")) {
            now += std::chrono::seconds(1);
            waited += std::chrono::seconds(1);
        }
        delays.push_back(waited);
    }
    using std::chrono::seconds;
    EXPECT_EQ(delays, (std::vector<seconds>{seconds(30), seconds(60), seconds(120), seconds(240), seconds(480),
                                            seconds(900), seconds(900)}));
    EXPECT_TRUE(throttle.Allowed("other"));
    throttle.Failed("k");
    EXPECT_FALSE(throttle.Allowed("k"));
    throttle.Succeeded("k");
    EXPECT_TRUE(throttle.Allowed("k"));

    // Failures spread wider than the window never hold the key.
    LoginThrottle spread([&now] { return now; });
    for (int i = 0; i < 3 * LoginThrottle::kFailuresAllowed; ++i) {
        spread.Failed("s");
        EXPECT_TRUE(spread.Allowed("s")) << i;
        now += LoginThrottle::kWindow / (LoginThrottle::kFailuresAllowed - 1);
    }
}

class FacebookAccounts : public PlayerAccounts {
protected:
    void SetUp() override {
        PlayerAccounts::SetUp();
        if (IsSkipped()) return;
        AccountSetup setup;
        setup.facebook = &facebook;
        setup.clock = [this] { return now; };
        withFacebook = std::make_unique<PlayerStore>(db->Main(), setup);
        facebook.Accept("token-a", {"fb-a", "Asha F", "https://example.com/a.png"});
        facebook.Accept("token-b", {"fb-b", "Ben F", "https://example.com/b.png"});
    }
    ScriptedFacebookVerifier facebook;
    std::unique_ptr<PlayerStore> withFacebook;
};

TEST_P(FacebookAccounts, WithoutAVerifierFacebookIsRefusedOutright) {
    const LoginResult guest = store->LoginWithCustomID("device-1", true);
    EXPECT_EQ(Refusal([&] { store->LoginWithFacebook("token-a", true); }), PlayerStore::kFacebookUnavailable);
    EXPECT_EQ(Refusal([&] { store->LinkFacebookAccount(guest.SessionTicket, "token-a", true); }),
              PlayerStore::kFacebookUnavailable);
    EXPECT_EQ(db->Main().Execute("SELECT player_id FROM player_accounts").Size(), 1u);
}

TEST_P(FacebookAccounts, ATokenTheVerifierVouchesForSignsInToItsOwnAccount) {
    EXPECT_EQ(Refusal([&] { withFacebook->LoginWithFacebook("forged", true); }), "Invalid Facebook access token");
    EXPECT_EQ(Refusal([&] { withFacebook->LoginWithFacebook("token-a", false); }), "User not found");
    const LoginResult made = withFacebook->LoginWithFacebook("token-a", true);
    EXPECT_TRUE(made.NewlyCreated);
    EXPECT_TRUE(made.DeviceCredential.empty());
    EXPECT_EQ(withFacebook->KindOf(made.PlayFabId), AccountKind::Facebook);
    EXPECT_EQ(withFacebook->FacebookIdOf(made.PlayFabId), "fb-a");
    const LoginResult again = withFacebook->LoginWithFacebook("token-a", false);
    EXPECT_FALSE(again.NewlyCreated);
    EXPECT_EQ(again.PlayFabId, made.PlayFabId);
    EXPECT_NE(withFacebook->LoginWithFacebook("token-b", true).PlayFabId, made.PlayFabId);
    // Its placeholder custom id is no way in.
    EXPECT_EQ(Refusal([&] { withFacebook->LoginWithCustomID("#" + made.PlayFabId, false); }), "User not found");
}

TEST_P(FacebookAccounts, LinkingMovesTheIdentityOnlyWhenForced) {
    const LoginResult first = withFacebook->LoginWithCustomID("device-1", true);
    const LoginResult second = withFacebook->LoginWithCustomID("device-2", true);
    EXPECT_EQ(Refusal([&] { withFacebook->LinkFacebookAccount("no ticket", "token-a", true); }), "Session ticket not valid");
    EXPECT_EQ(Refusal([&] { withFacebook->LinkFacebookAccount(first.SessionTicket, "forged", true); }),
              "Invalid Facebook access token");
    withFacebook->LinkFacebookAccount(first.SessionTicket, "token-a", false);
    withFacebook->LinkFacebookAccount(first.SessionTicket, "token-a", false);  // linked already: fine
    EXPECT_EQ(withFacebook->FacebookIdOf(first.PlayFabId), "fb-a");
    EXPECT_EQ(Refusal([&] { withFacebook->LinkFacebookAccount(second.SessionTicket, "token-a", false); }),
              "This Facebook account is linked to another account");
    withFacebook->LinkFacebookAccount(second.SessionTicket, "token-a", true);
    EXPECT_EQ(withFacebook->FacebookIdOf(second.PlayFabId), "fb-a");
    EXPECT_FALSE(withFacebook->FacebookIdOf(first.PlayFabId));
    EXPECT_EQ(withFacebook->LoginWithFacebook("token-a", false).PlayFabId, second.PlayFabId);
    EXPECT_EQ(withFacebook->KindOf(second.PlayFabId), AccountKind::Guest) << "a linked guest still starts as a guest";
}

// Every line the accounts log, over every path, names no secret: no code, ticket, password,
// credential, reset token or access token, and neither the whole number nor the whole address.
TEST_P(FacebookAccounts, NoLogLineOfAnyPathHoldsASecret) {
    std::vector<std::string> secrets = {kNumber, kEmail, "right password", "token-a"};
    const std::string code = SendAndReadCode(kNumber);
    secrets.push_back(code);
    const NumberRegistration::CodeCheck check = registration->CheckCode(kNumber, code);
    secrets.push_back(check.ticket);
    const LoginResult made = store->RegisterPlayFabUser({kEmail, kNumber, check.ticket, "Asha"});
    secrets.push_back(made.DeviceCredential);
    secrets.push_back(made.SessionTicket);
    store->LoginWithDeviceCredential(made.DeviceCredential, "peer");
    store->RevokeDeviceCredential(made.DeviceCredential);
    store->SendAccountRecoveryEmail(kEmail);
    const std::string token = testing::LastResetTokenFor(outbox->MailPath(), kEmail);
    secrets.push_back(token);
    store->ResetPassword(token, "right password");
    secrets.push_back(store->LoginWithEmailAddress(kEmail, "right password", "peer").DeviceCredential);
    Refusal([&] { store->LoginWithEmailAddress(kEmail, "wrong guess", "peer"); });
    secrets.push_back("wrong guess");
    withFacebook->LinkFacebookAccount(made.SessionTicket, "token-a", true);
    withFacebook->LoginWithFacebook("token-a", false);

    ASSERT_GE(log.size(), 2u) << "the SMS and the mail each make a line";
    for (const std::string& line : log) {
        for (const std::string& secret : secrets) {
            ASSERT_FALSE(secret.empty());
            EXPECT_EQ(line.find(secret), std::string::npos) << "a log line holds a secret";
        }
    }
    // Compared, not printed: a failing line might hold the very secret it should not.
    EXPECT_TRUE(log.front() == "SMS to ********10 queued");
    EXPECT_TRUE(log.back() == "Mail to a***@example.com queued");
}

// A database made before the accounts keeps its guests, who still sign in, and gets the rest.
TEST_P(PlayerAccounts, AnOlderDatabaseGetsTheAccountsInPlace) {
    ScratchDatabase older(GetParam());
    older.Main().Execute(
        "CREATE TABLE player_accounts (player_id VARCHAR(16) COLLATE BINARY NOT NULL PRIMARY KEY, "
        "custom_id VARCHAR(100) COLLATE BINARY NOT NULL UNIQUE, display_name VARCHAR(100) COLLATE BINARY, "
        "created BIGINT NOT NULL)");
    older.Main().Execute("INSERT INTO player_accounts (player_id, custom_id, display_name, created) VALUES "
                         "('00000000000000AA', 'device-old', NULL, 1)");
    AccountSetup setup;
    setup.clock = [this] { return now; };
    PlayerStore upgraded(older.Main(), setup);
    const LoginResult guest = upgraded.LoginWithCustomID("device-old", false);
    EXPECT_EQ(guest.PlayFabId, "00000000000000AA");
    EXPECT_EQ(upgraded.KindOf(guest.PlayFabId), AccountKind::Guest);
    NumberRegistration numbers(older.Main(), [this] { return now; });
    ASSERT_TRUE(numbers.SendCode(kNumber, *outbox));
    const auto check = numbers.CheckCode(kNumber, testing::LastCodeFor(outbox->SmsPath(), kNumber));
    EXPECT_TRUE(upgraded.RegisterPlayFabUser({kEmail, kNumber, check.ticket, "Asha"}).NewlyCreated);
    PlayerStore again(older.Main(), setup);  // applying it twice is harmless
    EXPECT_TRUE(again.NumberHasAccount(kNumber));
}

INSTANTIATE_TEST_SUITE_P(Drivers, PlayerAccounts, ::testing::ValuesIn(sql::testing::AvailableDrivers()),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Drivers, FacebookAccounts, ::testing::ValuesIn(sql::testing::AvailableDrivers()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tavorin
