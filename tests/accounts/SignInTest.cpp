// The sign-in paths on a headless start screen, with scripted accounts and a scripted
// registration service over the player store's own backend, on one manual clock.
#include "accounts/GuestAccount.h"
#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "accounts/SignIn.h"
#include "accounts/SignInScreen.h"
#include "config/StaticStrings.h"
#include "platform/DurableText.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/Screen.h"
#include "platform/local/LocalPlayerBackend.h"
#include "platform/sim/ManualClock.h"
#include "platform/sql/SqliteConnection.h"
#include "services/PlayerStore.h"
#include "tests/accounts/ScriptedAccounts.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {
namespace {

using testing::ScriptedAccounts;

// The number is ten digits long, between the nine- and eleven-digit numbers that the invalid-input
// test expects to be refused. It is a plain pointer, so an equality check has to have a
// std::string on its other side to compare the text rather than two addresses.
constexpr const char* kNumber = "9876543210";

// A Facebook facility that answers with the identity it holds, or refuses with `refusal`.
class ScriptedFacebook final : public FacebookAuth {
public:
    // The clock is held by reference and each queued answer captures this object, so both must
    // still exist when the clock runs the answer. The tests declare the facility as a local and
    // step the clock while it is in scope.
    explicit ScriptedFacebook(Scheduler& clock) : clock_(clock) {}
    void LogIn(const std::vector<std::string>& permissions, SignedInCallback ok, FailedCallback failed) override {
        asked.push_back(permissions);
        // The answer is queued on the clock instead of being given inside LogIn, so a caller sees
        // a request on its way until the test steps. The callbacks are captured by copy because
        // the references end with this call. The identity and refusal are read when the answer
        // runs, so a test can still change them between the click and the step.
        clock_.After(0, [this, ok, failed] {
            // An empty refusal means success. A test switches the same facility from one outcome
            // to the other by setting this text between two clicks.
            if (refusal.empty()) {
                ok(identity);
            } else {
                failed(refusal);
            }
        });
    }
    FacebookIdentity identity{"fb-access-token-77", "Mira", "https://pictures.example/mira.jpg"};
    std::string refusal;
    // One entry is added for each LogIn, before the outcome is known, so a refused request is
    // recorded as well.
    std::vector<std::vector<std::string>> asked;

private:
    Scheduler& clock_;
};

// One run of the program: its session, its sign-in and its start screen. The device's
// preferences and files belong to the fixture, so a second run finds them.
struct ProgramRun {
    // The members are declared in the order they are wired together and so are destroyed in the
    // reverse order: the start controller goes before the dialogs, the sign-in and the screen it
    // was built on, and the session goes last. Keep that order when adding a member that refers to
    // another.
    PlayerSession session;
    std::unique_ptr<PlayerDataService> playerData;
    std::unique_ptr<Screen> screen;
    std::unique_ptr<SignIn> signIn;
    std::unique_ptr<FacebookManager> dialogs;
    std::unique_ptr<StartScriptController> start;
    // The records below are filled by the callbacks given to SignIn: account ids of completed
    // sign-ins, wallet states, reward amounts and the number of no-connection reports. They start
    // empty with each run, while the records in the accounts object go on across runs.
    std::vector<std::string> finished;
    std::vector<SignInWalletState> wallets;
    std::vector<int> coinsAdded;
    int noConnection = 0;
};

// The fixture plays the device and the services, and ProgramRun plays one launch of the program on
// it. NewRun replaces the launch but leaves the clock, database, preferences, credential and
// scripted accounts as they were, which is how a test checks what survives a restart. A test calls
// NewRun, then Start, acts through the screen helpers, and steps the clock to let answers arrive.
// What it checks between a click and a step is the state while the request is pending.
class SignInTest : public ::testing::Test {
protected:
    // A new run of the program on this device; the previous one ends first.
    ProgramRun& NewRun(FacebookAuth* facebook = nullptr, int linkReward = 0) {
        // The old run is destroyed before the new one is built, so two programs are not alive on
        // the same preferences and accounts at once. References obtained from the old run, such as
        // its screen, end here.
        run.reset();
        run = std::make_unique<ProgramRun>();
        // This names the heap object that the run pointer owns, so the callbacks below that
        // capture it stay valid after NewRun returns, until the next reset.
        ProgramRun& r = *run;
        r.playerData = std::make_unique<PlayerDataService>(r.session, accounts, log, [] { return std::int64_t{0}; });
        r.screen = std::make_unique<Screen>("StartScene", clock, ElementSet::Lookup::CreateOnFirstUse);
        // The accounts object fills two ports, once by reference and once by pointer, so a test
        // can read both the account calls and the web posts from one place. The facebook pointer
        // may be null, which stands for a program without Facebook configured.
        r.signIn = std::make_unique<SignIn>(SignIn::Ports{
            r.session, accounts, *r.playerData, preferences, log, random, systemRandom, &accounts,
            ScriptedAccounts::kHost, &credential, facebook,
            [&r](const std::string& id) { r.finished.push_back(id); }, [&r] { ++r.noConnection; },
            [&r](const SignInWalletState& state) { r.wallets.push_back(state); },
            [&r](int coins) {
                // The amount is recorded and true is returned each time, so these tests exercise
                // the reward path just for the case where the coins are accepted.
                r.coinsAdded.push_back(coins);
                return true;
            },
            linkReward});
        r.dialogs = std::make_unique<FacebookManager>(*r.screen, *r.signIn, r.session);
        r.start = std::make_unique<StartScriptController>(*r.screen, *r.signIn, *r.dialogs, preferences);
        return r;
    }
    // The run refers to the fixture's other members, so it must go first. Its place as the last
    // member already gives that order; the explicit reset keeps it if someone moves the member.
    ~SignInTest() override { run.reset(); }

    // This needs a run made by NewRun. It looks the screen up on each call, so it follows a test
    // that replaces the run or its screen.
    Screen& S() { return *run->screen; }
    bool Shown(std::string_view window) { return S().Window(window).IsVisible(); }
    // Scripted answers arrive while the clock advances, not in real time. The default half second
    // is enough for a chain of requests, such as the number check and the code request that
    // follows it.
    void Step(double seconds = 0.5) { clock.Advance(seconds); }
    // A fatal assertion leaves just this helper, not the test that called it, so a failed click is
    // reported with the button's name and the test then goes on.
    void Click(std::string_view button) {
        ASSERT_TRUE(S().Button(button).Click()) << button << " is not clickable";
    }
    void Type(std::string_view entry, std::string_view text) { S().Entry(entry).UserType(text); }

    std::string Stored(const std::string& id, const std::string& key, UserDataPermission* permission = nullptr) {
        // The entry is read from the local backend itself, past the scripted accounts, so the read
        // neither adds to their recorded calls nor meets their scripted refusals. A failed read
        // leaves the optional empty. The bracketed texts returned for a missing answer or key make
        // the failed comparison say which of the two happened.
        std::optional<UserDataRecords> data;
        local.GetUserData(id, [&](const UserDataRecords& r) { data = r; }, [](const std::string&) {});
        Step(0.2);
        if (!data) return "(no answer)";
        const auto it = data->find(key);
        if (it == data->end()) return "(missing)";
        if (permission) *permission = it->second.Permission;
        return it->second.Value;
    }

    // The number path up to the code screen, with the code the service sent.
    std::string ToCodeScreen(const std::string& number = kNumber) {
        // The choices must be on the screen, so Start comes before this helper.
        Click("RegisterButton");
        EXPECT_TRUE(Shown("RegisterDialog"));
        Type("registerMobile", number);
        Click("registerMobileButton");
        // The progress panel is checked before the step, while the service has not answered. The
        // single step that follows covers two requests, first whether the number is known and then
        // the sending of a code.
        EXPECT_TRUE(Shown("MobileProgressPanel"));
        EXPECT_FALSE(Shown("MobileSubmitPanel"));
        Step();
        EXPECT_TRUE(Shown("verify"));
        EXPECT_FALSE(Shown("RegisterDialog"));
        EXPECT_TRUE(Shown("MobileSubmitPanel"));
        // A number without a sent code gives an empty string instead of an exception, so the
        // caller's own check reports the problem.
        const auto code = accounts.sentCodes.find(number);
        return code == accounts.sentCodes.end() ? std::string() : code->second;
    }

    // Where this ends depends on the code and the number: a new number goes on to the e-mail and
    // nickname form, a registered one is signed in within the same step, and a wrong code stays on
    // the code screen.
    void Confirm(const std::string& code) {
        Type("optEnter", code);
        Click("verifyButton");
        Step();
    }

    // A new number registered from the start screen, signed in.
    std::string RegisterNewNumber(const std::string& number, const std::string& email, const std::string& nickname) {
        // The result is the id of the last completed sign-in in this run, or an empty string when
        // the registration was refused. The refusal test relies on that empty string.
        Confirm(ToCodeScreen(number));
        EXPECT_TRUE(Shown("IDloginCanvas"));
        Type("loginEmail", email);
        Type("loginNickName", nickname);
        Click("registerAccountButton");
        Step();
        return run->finished.empty() ? std::string() : run->finished.back();
    }

    // The members below are built from the ones above them: the store from the database, the local
    // backend from the store and clock, the scripted accounts from the local backend. Their order
    // must keep each one after what it refers to.
    ManualClock clock{1.0 / 20.0};
    // An in-memory SQLite database lasts as long as its connection, so accounts survive NewRun
    // within a test but do not pass from one test to the next.
    std::unique_ptr<sql::SqlConnection> db = sql::OpenSqlite(":memory:");
    PlayerStore store{*db};
    LocalPlayerBackend local{store, clock};
    ScriptedAccounts accounts{local, clock};
    MemoryLog log;
    MemoryPreferences preferences;
    // Fixed seeds make the drawn names and ids the same each time a test is run. The generators
    // belong to the fixture, so a second program run continues their sequences instead of
    // repeating the first run's draws.
    SeededRandom random{3};
    SeededRandom systemRandom{5};
    MemoryDurableText credential;
    std::unique_ptr<ProgramRun> run;
};

TEST_F(SignInTest, TheStartScreenShowsTheChoicesWithTheirCoinsAndFacebookOnlyWhenConfigured) {
    ScriptedFacebook facebook(clock);
    // The casts give both list elements the same pointer type. Without them the list would mix a
    // null pointer constant with a ScriptedFacebook pointer and its element type could not be
    // deduced.
    for (FacebookAuth* configured : {static_cast<FacebookAuth*>(nullptr), static_cast<FacebookAuth*>(&facebook)}) {
        NewRun(configured);
        EXPECT_EQ(run->start->Start(), StartScriptController::Begins::Choices);
        EXPECT_TRUE(Shown("SignInChoices"));
        EXPECT_FALSE(Shown("LoadingCanvas"));
        for (const char* dialog : {"LoginDialog", "RegisterDialog", "verify", "IDloginCanvas", "ForgetPasswordDialog"}) {
            EXPECT_FALSE(Shown(dialog)) << dialog;
        }
        EXPECT_EQ(S().Text("GuestCoinsText").Text(), std::to_string(StaticStrings::initCoinsCountGuest) + " coins");
        EXPECT_EQ(S().Button("FacebookLoginButton").IsVisible(), configured != nullptr);
        EXPECT_EQ(S().Text("FacebookCoinsText").IsVisible(), configured != nullptr);
        // The text is checked in both rounds, so it has to be filled in even when Facebook is not
        // configured and the line is hidden.
        EXPECT_EQ(S().Text("FacebookCoinsText").Text(),
                  std::to_string(StaticStrings::initCoinsCountFacebook) + " coins");
    }
}

TEST_F(SignInTest, ANewGuestGetsAnAccountAndAReturningGuestGoesStraightToTheSplashAsTheSameAccount) {
    NewRun();
    run->start->Start();
    Click("GuestLoginButton");
    // The button is locked as soon as the request is made, before any answer, and a click on a
    // locked button returns false.
    EXPECT_FALSE(S().Button("GuestLoginButton").IsInteractable());
    EXPECT_FALSE(S().Button("GuestLoginButton").Click());
    // Calling Login directly goes round the locked button, so this tests the guard inside SignIn
    // itself. The count of one LoginWithCustomID call below would be two without that guard.
    run->signIn->Login();  // a second request while the first is on its way is ignored
    Step();
    ASSERT_EQ(run->finished.size(), 1u);
    const std::string id = run->finished[0];
    EXPECT_EQ(std::count(accounts.calls.begin(), accounts.calls.end(), "LoginWithCustomID"), 1);
    EXPECT_TRUE(Shown("LoadingCanvas"));
    EXPECT_FALSE(Shown("SignInChoices"));
    EXPECT_EQ(preferences.GetString(kLoggedTypeKey), "Guest");
    const std::string customId = preferences.GetString(kUniqueIdentifierKey).value_or("");
    EXPECT_EQ(customId.size(), 36u);
    const std::string name = Stored(id, "PlayerName");
    EXPECT_TRUE(name.starts_with("Guest")) << name;
    // Eleven characters are the five of "Guest" and six drawn ones, and the next check requires
    // that a 9 is not among them.
    EXPECT_EQ(name.size(), 11u);
    EXPECT_EQ(name.find('9'), std::string::npos);
    EXPECT_EQ(Stored(id, "LoggedType"), "Guest");
    EXPECT_EQ(Stored(id, "Coins"), std::to_string(StaticStrings::initCoinsCountGuest));
    EXPECT_TRUE(credential.text.empty());  // a guest is the device's, with no credential
    ASSERT_EQ(run->wallets.size(), 1u);
    EXPECT_EQ(run->wallets[0].mobile, "");

    // The next run: straight to the splash, the same custom id and account, no click.
    NewRun();
    EXPECT_EQ(run->start->Start(), StartScriptController::Begins::ReturningGuest);
    EXPECT_TRUE(Shown("LoadingCanvas"));
    EXPECT_FALSE(Shown("SignInChoices"));
    Step();
    ASSERT_EQ(run->finished.size(), 1u);
    // The same id proves that the stored custom id was sent again. A newly drawn one would have
    // led to another account, with another name and fresh coins.
    EXPECT_EQ(run->finished[0], id);
    EXPECT_EQ(preferences.GetString(kUniqueIdentifierKey), customId);
    EXPECT_EQ(Stored(id, "PlayerName"), name);

    // Back at the start screen in the same run (after leaving the signed-in state): the choices.
    run->dialogs.reset();
    // The dialogs were released first because they were built on the screen replaced here. The
    // session and the sign-in stay, which makes this a return to the start screen and not a new
    // run.
    run->screen = std::make_unique<Screen>("StartScene", clock, ElementSet::Lookup::CreateOnFirstUse);
    run->dialogs = std::make_unique<FacebookManager>(*run->screen, *run->signIn, run->session);
    run->start = std::make_unique<StartScriptController>(*run->screen, *run->signIn, *run->dialogs, preferences);
    // The preferences still say Guest, as they did when this run went straight to the splash. The
    // different answer must therefore come from what the run remembers about having already begun,
    // not from the device.
    EXPECT_EQ(run->start->Start(), StartScriptController::Begins::Choices);
    EXPECT_TRUE(Shown("SignInChoices"));
    EXPECT_FALSE(Shown("LoadingCanvas"));
}

TEST_F(SignInTest, AGuestWhoSignsOutFindsTheSameAccountAndCoinsAsGuestAgain) {
    NewRun();
    run->start->Start();
    Click("GuestLoginButton");
    Step();
    ASSERT_EQ(run->finished.size(), 1u);
    const std::string id = run->finished[0];
    const std::string customId = preferences.GetString(kUniqueIdentifierKey).value_or("");

    run->signIn->SignOut();
    Step();
    // Signing out removes the logged type, so the next start shows the choices, but keeps the
    // custom id. That id is the guest's link to the account; if it were erased too, the next guest
    // sign-in would create a new account and the old coins would be out of reach.
    EXPECT_FALSE(preferences.GetString(kLoggedTypeKey).has_value());
    EXPECT_EQ(preferences.GetString(kUniqueIdentifierKey), customId);

    NewRun();
    EXPECT_EQ(run->start->Start(), StartScriptController::Begins::Choices);
    Click("GuestLoginButton");
    Step();
    ASSERT_EQ(run->finished.size(), 1u);
    EXPECT_EQ(run->finished[0], id);
}

TEST_F(SignInTest, AFailedGuestSignInShowsTheNoConnectionDialogOverTheChoices) {
    NewRun();
    // Writing the logged type by hand makes the device look like a returning guest's without a
    // first sign-in. It takes effect after NewRun because the preference is read by Start.
    preferences.SetString(kLoggedTypeKey, "Guest");
    accounts.refuseGuest = "The service is not reachable";
    EXPECT_EQ(run->start->Start(), StartScriptController::Begins::ReturningGuest);
    Step();
    EXPECT_TRUE(run->finished.empty());
    EXPECT_EQ(run->noConnection, 1);
    EXPECT_TRUE(Shown("SignInChoices"));
    EXPECT_FALSE(Shown("LoadingCanvas"));
    // The button has to be released after a failure, or the player could not try again in this
    // run.
    EXPECT_TRUE(S().Button("GuestLoginButton").IsInteractable());
}

TEST_F(SignInTest, ANewNumberIsConfirmedByTheServicesCodeAndRegistersWithTheTicket) {
    NewRun();
    run->start->Start();
    const std::string code = ToCodeScreen();
    ASSERT_EQ(code.size(), 4u);
    EXPECT_FALSE(run->signIn->isregisterted());
    // The client only asks for a code: it draws none and sends none.
    ASSERT_GE(accounts.posts.size(), 2u);
    // The order of the posts matters: the number is checked first, and the code is requested after
    // that check has been answered.
    EXPECT_EQ(accounts.posts[0].first, std::string(ScriptedAccounts::kHost) + "/ziro-register.php");
    EXPECT_EQ(accounts.posts[1].first, std::string(ScriptedAccounts::kHost) + "/Insert_User.php");
    // The whole form is compared, so an additional field, for example a code made up by the
    // client, would fail here.
    EXPECT_EQ(accounts.posts[1].second, (HttpClient::FormFields{{"mobilePost", kNumber}}));

    Type("optEnter", code);
    Click("verifyButton");
    // This is the pending state between the click and the service's answer; the step below brings
    // the answer.
    EXPECT_TRUE(Shown("OtpProgressPanel"));
    Step();
    EXPECT_TRUE(Shown("IDloginCanvas"));
    EXPECT_FALSE(Shown("verify"));
    EXPECT_FALSE(S().Text("registerInvalidInput").IsVisible());
    Type("loginEmail", "rita.k@example.com");
    Type("loginNickName", "Rita");
    Click("registerAccountButton");
    EXPECT_TRUE(Shown("EmailNameProgressPanel"));
    Step();

    ASSERT_EQ(run->finished.size(), 1u);
    const std::string id = run->finished[0];
    // One registration request is expected, and it must combine the two fields typed on the form
    // with the number from the earlier screen and the ticket obtained by confirming the code.
    ASSERT_EQ(accounts.registrations.size(), 1u);
    const RegisterUserRequest& request = accounts.registrations[0];
    EXPECT_EQ(request.Email, "rita.k@example.com");
    EXPECT_EQ(request.MobileNumber, kNumber);
    EXPECT_EQ(request.DisplayName, "Rita");
    EXPECT_EQ(request.RegistrationTicket.size(), 64u);
    EXPECT_FALSE(Shown("IDloginCanvas"));
    EXPECT_TRUE(Shown("LoadingCanvas"));
    EXPECT_EQ(preferences.GetString(kLoggedTypeKey), "EmailAccount");
    EXPECT_EQ(preferences.GetString(kEmailAccountKey), "rita.k@example.com");
    EXPECT_EQ(preferences.GetString(kLoggedKey), "true");
    // The number is kept out of the device's preferences; the wallet state further down still
    // carries it.
    EXPECT_FALSE(preferences.HasKey("MobileNumber"));
    EXPECT_EQ(run->session.nameMy, "Rita");
    EXPECT_FALSE(credential.text.empty());
    EXPECT_TRUE(accounts.IsCredentialValid(credential.text));
    EXPECT_EQ(Stored(id, "PlayerName"), "Rita");
    EXPECT_EQ(Stored(id, "LoggedType"), "EmailAccount");
    EXPECT_EQ(Stored(id, "Coins"), std::to_string(StaticStrings::initCoinsCountGuest));
    // The number is the services' entry, Private; the client never writes it.
    UserDataPermission permission = UserDataPermission::Public;
    // The permission starts as Public and Stored writes it only when the key is found, so reading
    // Private afterwards proves that the entry exists with that permission.
    EXPECT_EQ(Stored(id, "MobileNumber", &permission), kNumber);
    EXPECT_EQ(permission, UserDataPermission::Private);
    ASSERT_FALSE(run->wallets.empty());
    EXPECT_EQ(run->wallets.back().email, "rita.k@example.com");
    EXPECT_EQ(run->wallets.back().mobile, kNumber);
    EXPECT_EQ(run->wallets.back().nickname, "Rita");
}

TEST_F(SignInTest, ARegisteredNumberSignsInWithItsTicketAndLearnsItsEmail) {
    // The second field is the password and the third the number. The password is left empty here,
    // which shows that this path does not depend on one.
    const int asha = accounts.AddAccount({"asha@example.com", "", "9123456780", "", ""});
    NewRun();
    run->start->Start();
    Confirm(ToCodeScreen("9123456780"));
    // Confirming the code is the last thing the player does: the e-mail look-up and the sign-in by
    // ticket both finish within the step inside Confirm, without the registration form.
    EXPECT_TRUE(run->signIn->isregisterted());
    ASSERT_EQ(run->finished.size(), 1u);
    EXPECT_EQ(accounts.SignedInAccount(), asha);
    EXPECT_EQ(std::count(accounts.calls.begin(), accounts.calls.end(), "LoginWithMobileTicket"), 1);
    EXPECT_EQ(std::count(accounts.calls.begin(), accounts.calls.end(), "LoginWithEmailAddress"), 0);
    EXPECT_FALSE(Shown("verify"));
    EXPECT_FALSE(Shown("IDloginCanvas"));
    EXPECT_TRUE(Shown("LoadingCanvas"));
    EXPECT_EQ(preferences.GetString(kEmailAccountKey), "asha@example.com");
    EXPECT_EQ(preferences.GetString(kLoggedTypeKey), "EmailAccount");
    EXPECT_TRUE(accounts.IsCredentialValid(credential.text));
    ASSERT_FALSE(run->wallets.empty());
    EXPECT_EQ(run->wallets.back().email, "asha@example.com");
    EXPECT_EQ(run->wallets.back().mobile, "9123456780");
    // The e-mail look-up carried the ticket the code gave.
    const auto& lookUp = accounts.posts.back();
    // The look-up is the last web post because the sign-in that follows it is recorded among the
    // account calls instead.
    EXPECT_EQ(lookUp.first, std::string(ScriptedAccounts::kHost) + "/getsemail.php");
    EXPECT_EQ(lookUp.second.at(1).first, "ticketPost");
    EXPECT_EQ(lookUp.second.at(1).second.size(), 64u);
}

TEST_F(SignInTest, AWrongCodeStaysOnTheCodeScreenWithoutAMessageAndTheRightOneGoesOn) {
    NewRun();
    run->start->Start();
    const std::string code = ToCodeScreen();
    // The three wrong codes differ in kind: one of the usual four characters, one that begins with
    // the right code but is one character too long, and one that is too short. If the code were
    // 4821, the second would be 48210, so a comparison of just the first four characters would
    // fail this test.
    for (const std::string& wrong : {std::string("0123"), code + "0", std::string("1")}) {
        Confirm(wrong);
        EXPECT_TRUE(Shown("verify")) << wrong;
        EXPECT_FALSE(Shown("IDloginCanvas")) << wrong;
        EXPECT_FALSE(S().Text("otpExpiredText").IsVisible()) << wrong;
        EXPECT_TRUE(Shown("OtpSubmitPanel")) << wrong;
        EXPECT_FALSE(Shown("OtpProgressPanel")) << wrong;
    }
    // The right code still works after three wrong tries, so a failed confirmation must not use it
    // up.
    Confirm(code);
    EXPECT_TRUE(Shown("IDloginCanvas"));
}

TEST_F(SignInTest, AnExpiredCodeAsksForANewOneWhichThenConfirmsTheNumber) {
    NewRun();
    run->start->Start();
    const std::string first = ToCodeScreen();
    // The expiry is scripted per number and set after the code was sent, so the code typed next is
    // the correct one and is refused for its age alone.
    accounts.expired.insert(kNumber);
    Confirm(first);
    EXPECT_TRUE(Shown("verify"));
    EXPECT_TRUE(S().Text("otpExpiredText").IsVisible());
    EXPECT_EQ(S().Text("otpExpiredText").Text(), SignIn::kCodeExpiredText);
    EXPECT_TRUE(S().Button("resendOtpButton").IsVisible());

    Click("resendOtpButton");
    // The message and the typed code are cleared by the click itself, before the step that
    // delivers the new code.
    EXPECT_FALSE(S().Text("otpExpiredText").IsVisible());
    EXPECT_EQ(S().Entry("optEnter").Text(), "");
    Step();
    // The map holds one code per number, so after the step this is the code from the second
    // request.
    const std::string second = accounts.sentCodes.at(kNumber);
    Confirm(second);
    EXPECT_TRUE(Shown("IDloginCanvas"));
    int codeRequests = 0;
    // Posts to other paths are skipped. The two that count are the first request and the resend;
    // confirming a code must not ask for another.
    for (const auto& post : accounts.posts) codeRequests += post.first.ends_with("/Insert_User.php") ? 1 : 0;
    EXPECT_EQ(codeRequests, 2);
}

TEST_F(SignInTest, RegistrationRefusesInvalidInputBeforeAskingTheBackend) {
    struct Case {
        const char* label;
        std::string email;
        std::string nickname;
        std::string mobile;
    };
    // Each case breaks one rule and keeps the other fields valid, so a failure points to that
    // rule. The numbers have nine and eleven digits, one below and one above the accepted ten.
    const Case cases[] = {
        {"9-digit number", "rita.k@example.com", "Rita", "987654321"},
        {"11-digit number", "rita.k@example.com", "Rita", "98765432100"},
        {"capital first letter", "Rita@example.com", "Rita", kNumber},
        {"no domain", "rita.k@", "Rita", kNumber},
        {"empty nickname", "rita.k@example.com", "", kNumber},
    };
    NewRun();
    run->start->Start();
    for (const Case& c : cases) {
        // The method is called directly because the form has no field for the number, and a wrong
        // length could not be given from there.
        run->signIn->RegisterNewAccountWithID(c.email, c.nickname, c.mobile);
        Step();
        EXPECT_TRUE(S().Text("registerInvalidInput").IsVisible()) << c.label;
        EXPECT_EQ(S().Text("registerInvalidInput").Text(), SignIn::kInvalidInputText) << c.label;
        EXPECT_TRUE(run->finished.empty()) << c.label;
    }
    // No request was recorded after five refusals, so the checks are made on the client before
    // anything is sent.
    EXPECT_TRUE(accounts.registrations.empty());

    // From the screen: the bad input is refused, the ticket kept, the corrected input registers.
    Confirm(ToCodeScreen());
    Type("loginEmail", "Rita@example.com");
    Type("loginNickName", "Rita");
    Click("registerAccountButton");
    Step();
    EXPECT_EQ(S().Text("registerInvalidInput").Text(), SignIn::kInvalidInputText);
    EXPECT_TRUE(Shown("EmailNameSubmitPanel"));
    // Just the e-mail is typed again. The nickname stays in its field, and the ticket from the
    // confirmed code is still held, so no second code is needed.
    Type("loginEmail", "rita@example.com");
    Click("registerAccountButton");
    // The old message goes away at the click, before the answer, so the player does not read it as
    // the result of the new attempt.
    EXPECT_FALSE(S().Text("registerInvalidInput").IsVisible());
    Step();
    EXPECT_EQ(run->finished.size(), 1u);
}

TEST_F(SignInTest, ABackendRefusalOfTheRegistrationShowsItsMessageInTheErrorLine) {
    accounts.refuseRegistration = "Email address already exists";
    NewRun();
    run->start->Start();
    // The empty result means that no sign-in was completed, although the code itself was
    // confirmed.
    EXPECT_EQ(RegisterNewNumber(kNumber, "rita.k@example.com", "Rita"), "");
    EXPECT_TRUE(Shown("IDloginCanvas"));
    EXPECT_TRUE(S().Text("registerInvalidInput").IsVisible());
    EXPECT_EQ(S().Text("registerInvalidInput").Text(), "Email address already exists");
    EXPECT_TRUE(Shown("EmailNameSubmitPanel"));
    EXPECT_FALSE(Shown("EmailNameProgressPanel"));
    // A refused registration must leave no logged type and no credential, otherwise the next start
    // would take the device for a signed-in one.
    EXPECT_FALSE(preferences.HasKey(kLoggedTypeKey));
    EXPECT_TRUE(credential.text.empty());
}

TEST_F(SignInTest, AFailedNumberCheckCountsAsANewNumber) {
    // The number has an account, but its check does not answer: the new-number path, whose
    // registration then reaches the number's one account.
    accounts.AddAccount({"asha@example.com", "", kNumber, "", ""});
    NewRun();
    run->start->Start();
    // The outage covers just the click. The number check is posted during the click and fails,
    // while the code request is made later, as the clock moves, and finds the service up again.
    // Moving either assignment across the click or the step changes which request fails.
    accounts.webDown = true;
    Click("RegisterButton");
    Type("registerMobile", kNumber);
    Click("registerMobileButton");
    accounts.webDown = false;  // the code request, asked once the check has failed, gets through
    Step();
    EXPECT_TRUE(Shown("verify"));
    // The number does have an account. An unanswered check is treated as not registered, so the
    // player still receives a code instead of being stopped.
    EXPECT_FALSE(run->signIn->isregisterted());
    EXPECT_FALSE(accounts.sentCodes.at(kNumber).empty());
}

TEST_F(SignInTest, AFailedEmailLookUpEndsAtTheErrorMarkWithoutSigningIn) {
    accounts.AddAccount({"asha@example.com", "", kNumber, "", ""});
    NewRun();
    run->start->Start();
    const std::string code = ToCodeScreen();
    // The path is made to fail after the code was sent, and it is the only one that fails, so the
    // confirmation succeeds and the look-up after it is what breaks.
    accounts.failingPaths.insert("/getsemail.php");
    Confirm(code);
    EXPECT_TRUE(run->finished.empty());
    EXPECT_EQ(std::count(accounts.calls.begin(), accounts.calls.end(), "LoginWithMobileTicket"), 0);
    EXPECT_FALSE(Shown("verify"));
    EXPECT_TRUE(Shown("LoginDialog"));
    EXPECT_TRUE(S().Text("loginInvalidEmailorPassword").IsVisible());
    // GetString returns an optional, and an optional without a value does not equal an empty
    // string. The check therefore requires the key to be present with empty text, not absent.
    EXPECT_EQ(preferences.GetString(kEmailAccountKey), "");
}

TEST_F(SignInTest, TheEmailDialogSignsInWithThePasswordAndMarksARefusal) {
    const int asha = accounts.AddAccount({"asha@example.com", "new-secret-pw", kNumber, "", ""});
    NewRun();
    run->start->Start();
    Click("IDLoginButton");
    EXPECT_TRUE(Shown("LoginDialog"));
    EXPECT_FALSE(Shown("SignInChoices"));
    Type("loginDialogEmail", "asha@example.com");
    Type("loginDialogPassword", "wrong-pw");
    Click("LoginSubmitButton");
    Step();
    EXPECT_TRUE(S().Text("loginInvalidEmailorPassword").IsVisible());
    EXPECT_EQ(S().Text("loginInvalidEmailorPassword").Text(), "Invalid email address or password");
    EXPECT_TRUE(run->finished.empty());

    // The e-mail field keeps its text after a refusal, so the player corrects the password alone.
    Type("loginDialogPassword", "new-secret-pw");
    Click("LoginSubmitButton");
    EXPECT_FALSE(S().Text("loginInvalidEmailorPassword").IsVisible());
    Step();
    ASSERT_EQ(run->finished.size(), 1u);
    EXPECT_EQ(accounts.SignedInAccount(), asha);
    EXPECT_FALSE(Shown("LoginDialog"));
    EXPECT_TRUE(Shown("LoadingCanvas"));
    EXPECT_EQ(preferences.GetString(kEmailAccountKey), "asha@example.com");
    ASSERT_FALSE(run->wallets.empty());
    EXPECT_EQ(run->wallets.back().mobile, kNumber);  // from the account's own entry

    // Closing the dialog clears it and shows the choices again.
    NewRun();
    // The earlier sign-in in this test left preferences and a credential behind. Both are cleared
    // before Start, which would otherwise begin an automatic sign-in instead of showing the
    // choices.
    preferences.DeleteAll();
    credential.text.clear();
    run->start->Start();
    Click("IDLoginButton");
    Type("loginDialogEmail", "x@example.com");
    Type("loginDialogPassword", "typed");
    Click("CloseLoginDialogButton");
    EXPECT_FALSE(Shown("LoginDialog"));
    EXPECT_TRUE(Shown("SignInChoices"));
    EXPECT_EQ(S().Entry("loginDialogEmail").Text(), "");
    EXPECT_EQ(S().Entry("loginDialogPassword").Text(), "");
}

TEST_F(SignInTest, TheNextStartSignsInWithTheStoredCredentialOnceAndARefusedOneShowsTheChoices) {
    NewRun();
    run->start->Start();
    const std::string id = RegisterNewNumber(kNumber, "rita.k@example.com", "Rita");
    ASSERT_FALSE(id.empty());
    // A copy is kept because the next sign-in overwrites the stored text; it is used below as the
    // spent credential.
    const std::string first = credential.text;

    NewRun();
    EXPECT_EQ(run->start->Start(), StartScriptController::Begins::AutomaticSignIn);
    EXPECT_TRUE(Shown("LoadingCanvas"));
    EXPECT_FALSE(Shown("SignInChoices"));
    Step();
    ASSERT_EQ(run->finished.size(), 1u);
    EXPECT_EQ(run->finished[0], id);
    // The registration in the first run signed in by another call, so this one call belongs to the
    // second run.
    EXPECT_EQ(std::count(accounts.calls.begin(), accounts.calls.end(), "LoginWithDeviceCredential"), 1);
    // The sign-in issued the next credential; the first one is spent.
    EXPECT_NE(credential.text, first);
    EXPECT_TRUE(accounts.IsCredentialValid(credential.text));
    EXPECT_FALSE(accounts.IsCredentialValid(first));
    // A second attempt in the same run returns false, although a valid new credential is now
    // stored.
    EXPECT_FALSE(run->signIn->AutoSignIn());  // once per run

    // A credential the services no longer know: the choices with a short line, nothing kept.
    credential.text = first;
    NewRun();
    EXPECT_EQ(run->start->Start(), StartScriptController::Begins::AutomaticSignIn);
    Step();
    EXPECT_TRUE(run->finished.empty());
    EXPECT_TRUE(Shown("SignInChoices"));
    EXPECT_FALSE(Shown("LoadingCanvas"));
    EXPECT_TRUE(S().Text("signInNotice").IsVisible());
    EXPECT_EQ(S().Text("signInNotice").Text(), SignIn::kSignInAgainText);
    // A refused credential is erased, so the next start does not try it again. The test after this
    // one covers the opposite case, where the services could not be reached and the credential is
    // kept.
    EXPECT_TRUE(credential.text.empty());
}

TEST_F(SignInTest, AnAutomaticSignInThatCannotReachTheServicesKeepsTheCredentialForTheNextStart) {
    NewRun();
    run->start->Start();
    const std::string id = RegisterNewNumber(kNumber, "rita.k@example.com", "Rita");
    ASSERT_FALSE(id.empty());
    const std::string stored = credential.text;

    // This stands for a service that gives no verdict, as opposed to one that rejects the
    // credential. The client has to tell the two apart, because erasing the credential here would
    // sign the player out over a lost connection.
    accounts.unreachable = "The player data service cannot be reached";
    NewRun();
    EXPECT_EQ(run->start->Start(), StartScriptController::Begins::AutomaticSignIn);
    Step();
    EXPECT_TRUE(run->finished.empty());
    EXPECT_TRUE(Shown("SignInChoices"));
    EXPECT_EQ(credential.text, stored);

    accounts.unreachable.clear();
    NewRun();
    // The same stored text is used again and accepted, so the failed attempt did not spend it.
    EXPECT_EQ(run->start->Start(), StartScriptController::Begins::AutomaticSignIn);
    Step();
    ASSERT_EQ(run->finished.size(), 1u);
    EXPECT_EQ(run->finished[0], id);
}

TEST_F(SignInTest, SigningOutRevokesTheCredentialAndAnotherPlayerSignsInAfterIt) {
    const int asha = accounts.AddAccount({"asha@example.com", "asha-pw-1", "9123456780", "", ""});
    NewRun();
    run->start->Start();
    const std::string rita = RegisterNewNumber(kNumber, "rita.k@example.com", "Rita");
    ASSERT_FALSE(rita.empty());
    // The credential is copied before signing out, since the stored text is empty afterwards and
    // could no longer be compared with the revoked one.
    const std::string ritasCredential = credential.text;
    run->signIn->SignOut();
    Step();
    EXPECT_EQ(accounts.revoked, std::vector<std::string>{ritasCredential});
    EXPECT_FALSE(accounts.IsCredentialValid(ritasCredential));
    EXPECT_TRUE(credential.text.empty());
    // Nothing at all may remain here. A guest who signs out keeps the custom id, but this player
    // did not sign in as a guest, so there is none to keep.
    EXPECT_TRUE(preferences.Values().empty());

    NewRun();
    // With neither a credential nor a logged type on the device, the start cannot pick a player by
    // itself, and the next person chooses a way in.
    EXPECT_EQ(run->start->Start(), StartScriptController::Begins::Choices);
    Click("IDLoginButton");
    Type("loginDialogEmail", "asha@example.com");
    Type("loginDialogPassword", "asha-pw-1");
    Click("LoginSubmitButton");
    Step();
    ASSERT_EQ(run->finished.size(), 1u);
    EXPECT_NE(run->finished[0], rita);
    EXPECT_EQ(accounts.SignedInAccount(), asha);
    EXPECT_EQ(preferences.GetString(kEmailAccountKey), "asha@example.com");
}

TEST_F(SignInTest, ThePasswordResetSaysWhetherTheEmailWasSent) {
    accounts.AddAccount({"asha@example.com", "", kNumber, "", ""});
    struct Case {
        const char* address;
        std::string_view message;
    };
    // The known and the unknown address each get a new run. Neither signs anyone in, so the second
    // start shows the choices again.
    for (const Case& c : {Case{"asha@example.com", SignIn::kResetSentText},
                          Case{"nobody@example.com", SignIn::kResetUnknownText}}) {
        NewRun();
        run->start->Start();
        Click("IDLoginButton");
        Click("ForgetPasswordButton");
        EXPECT_TRUE(Shown("ForgetPasswordDialog"));
        EXPECT_FALSE(Shown("LoginDialog"));
        Type("resetPasswordEmail", c.address);
        Click("resetPasswordButton");
        Step();
        EXPECT_TRUE(S().Text("resetPasswordInformationText").IsVisible()) << c.address;
        EXPECT_EQ(S().Text("resetPasswordInformationText").Text(), c.message) << c.address;
        // Closing this dialog leads to the choices, not back to the e-mail dialog it was opened
        // from, and it clears the message and the typed address.
        Click("CloseForgetPasswordButton");
        EXPECT_FALSE(Shown("ForgetPasswordDialog"));
        EXPECT_TRUE(Shown("SignInChoices"));
        EXPECT_FALSE(S().Text("resetPasswordInformationText").IsVisible());
        EXPECT_EQ(S().Entry("resetPasswordEmail").Text(), "");
    }
}

TEST_F(SignInTest, FacebookSignsInWithItsIdentityAndAFailureShowsTheNoConnectionDialog) {
    ScriptedFacebook facebook(clock);
    NewRun(&facebook);
    run->start->Start();
    Click("FacebookLoginButton");
    Step();
    ASSERT_EQ(facebook.asked.size(), 1u);
    // The lists are compared whole, so both the set of permissions and their order are fixed by
    // this check.
    EXPECT_EQ(facebook.asked[0], (std::vector<std::string>{"public_profile", "email", "user_friends"}));
    ASSERT_EQ(run->finished.size(), 1u);
    const std::string id = run->finished[0];
    EXPECT_EQ(Stored(id, "LoggedType"), "Facebook");
    EXPECT_EQ(Stored(id, "PlayerName"), "Mira");
    EXPECT_EQ(Stored(id, "AvatarIndex"), "fb");
    EXPECT_EQ(Stored(id, "PlayerAvatarUrl"), "https://pictures.example/mira.jpg");
    EXPECT_EQ(Stored(id, "Coins"), std::to_string(StaticStrings::initCoinsCountFacebook));
    EXPECT_EQ(run->session.avatarMyUrl, "https://pictures.example/mira.jpg");
    // As with a guest, a Facebook sign-in leaves no device credential, and in the next run the
    // player presses the button again.
    EXPECT_TRUE(credential.text.empty());

    // The same identity again: the same account, its name as stored.
    NewRun(&facebook);
    run->start->Start();
    Click("FacebookLoginButton");
    Step();
    ASSERT_EQ(run->finished.size(), 1u);
    // The account is found by the Facebook identity, not by something kept in the run, which has
    // been replaced.
    EXPECT_EQ(run->finished[0], id);
    EXPECT_EQ(run->session.nameMy, "Mira");

    // The backend refuses: the no-connection dialog; the facility gives up: the choices again.
    facebook.identity.accessToken = "refused-token";
    NewRun(&facebook);
    run->start->Start();
    Click("FacebookLoginButton");
    Step();
    // Two failures are told apart here. When the backend turns down the token, the no-connection
    // dialog is asked for; when the facility itself gives up, the count stays at one and the
    // choices carry a notice instead. The second click also shows that the button works again
    // after a failure.
    EXPECT_TRUE(run->finished.empty());
    EXPECT_EQ(run->noConnection, 1);
    facebook.refusal = "cancelled by the player";
    Click("FacebookLoginButton");
    Step();
    EXPECT_EQ(run->noConnection, 1);
    EXPECT_TRUE(Shown("SignInChoices"));
    EXPECT_EQ(S().Text("signInNotice").Text(), SignIn::kFacebookFailedText);
}

TEST_F(SignInTest, LinkingFacebookWritesTheIdentityAndPaysTheRewardOnlyWhenThereIsOne) {
    ScriptedFacebook facebook(clock);
    for (const int reward : {0, 25}) {
        // Clearing the preferences removes the custom id of the previous round, so each reward is
        // tested on a new guest account that has not been linked.
        preferences.DeleteAll();
        NewRun(&facebook, reward);
        run->start->Start();
        Click("GuestLoginButton");
        Step();
        ASSERT_EQ(run->finished.size(), 1u);
        const std::string id = run->finished[0];
        run->dialogs->FBLinkAccount();
        // The flag is set at once, before Facebook has answered, which marks the request as a link
        // and not a sign-in.
        EXPECT_TRUE(run->session.LinkFbAccount);
        Step();
        // The recorded calls add up over both rounds, so zero here means that linking did not go
        // through the Facebook sign-in call in either of them.
        EXPECT_EQ(std::count(accounts.calls.begin(), accounts.calls.end(), "LoginWithFacebook"), 0);
        EXPECT_EQ(Stored(id, "LoggedType"), "Facebook") << reward;
        EXPECT_EQ(Stored(id, "PlayerName"), "Mira") << reward;
        EXPECT_EQ(Stored(id, "AvatarIndex"), "fb") << reward;
        EXPECT_EQ(Stored(id, "PlayerAvatarUrl"), "https://pictures.example/mira.jpg") << reward;
        EXPECT_EQ(run->session.nameMy, "Mira");
        // Without a reward the callback must not run at all; a call with zero coins would leave
        // one entry and fail the comparison.
        EXPECT_EQ(run->coinsAdded, reward == 0 ? std::vector<int>{} : std::vector<int>{reward});
        EXPECT_EQ(accounts.linked.back(), "fb-access-token-77");
    }
}

TEST_F(SignInTest, NoPasswordCodeTicketCredentialOrTokenReachesTheLog) {
    ScriptedFacebook facebook(clock);
    // Each secret is collected at the moment it is in use, because sign-outs and later sign-ins
    // replace or erase the stored one. The log belongs to the fixture and gathers the lines of
    // every run below, so one search at the end covers them together.
    std::vector<std::string> secrets;
    accounts.AddAccount({"asha@example.com", "asha-pw-1", "9123456780", "", ""});

    NewRun(&facebook);
    run->start->Start();
    Click("RegisterButton");
    Type("registerMobile", kNumber);
    Click("registerMobileButton");
    Step();
    secrets.push_back(accounts.sentCodes.at(kNumber));
    // The wrong code must differ from the real one: if the service sent 4444, 5555 is typed,
    // otherwise 4444. It is not added to the list, so the last entry is still the real code on the
    // next line.
    Confirm("4444" == secrets.back() ? "5555" : "4444");  // a wrong one first
    Confirm(secrets.back());
    Type("loginEmail", "rita.k@example.com");
    Type("loginNickName", "Rita");
    Click("registerAccountButton");
    Step();
    ASSERT_EQ(accounts.registrations.size(), 1u);
    secrets.push_back(accounts.registrations[0].RegistrationTicket);
    // The credential is noted before the sign-out that erases it. The sign-out also makes the next
    // run begin at the choices.
    secrets.push_back(credential.text);
    run->signIn->SignOut();
    Step();

    NewRun(&facebook);
    run->start->Start();
    Click("RegisterButton");
    Type("registerMobile", "9123456780");
    Click("registerMobileButton");
    Step();
    secrets.push_back(accounts.sentCodes.at("9123456780"));
    Confirm(secrets.back());
    // This has to hold before the ticket is read from the post's second field; another post in
    // last place would put some other value in the list.
    ASSERT_TRUE(accounts.posts.back().first.ends_with("/getsemail.php"));
    secrets.push_back(accounts.posts.back().second.at(1).second);  // the ticket
    secrets.push_back(credential.text);
    run->signIn->SignOut();
    Step();

    NewRun(&facebook);
    run->start->Start();
    Click("IDLoginButton");
    Type("loginDialogEmail", "asha@example.com");
    Type("loginDialogPassword", "wrong-password-typed");
    Click("LoginSubmitButton");
    Step();
    // A mistyped password counts as a secret too, since it is often close to the real one.
    secrets.push_back("wrong-password-typed");
    Type("loginDialogPassword", "asha-pw-1");
    Click("LoginSubmitButton");
    Step();
    secrets.push_back("asha-pw-1");
    secrets.push_back(credential.text);

    NewRun(&facebook);
    run->start->Start();  // the automatic sign-in
    Step();
    // There was no sign-out before this run, so it signed in with the stored credential and
    // received a new one, which is added here; the old one is already in the list.
    secrets.push_back(credential.text);
    facebook.identity.accessToken = "refused-token";
    // Linking is tried with a token that is refused and then with one that is accepted, so the log
    // lines of both outcomes are searched.
    run->dialogs->FBLinkAccount();
    Step();
    secrets.push_back("refused-token");
    facebook.identity.accessToken = "fb-access-token-77";
    run->dialogs->FBLinkAccount();
    Step();
    secrets.push_back("fb-access-token-77");

    // The stored text is replaced by one the services do not know, so this start goes through the
    // refusal of an automatic sign-in.
    credential.text = "c999.unknown-credential-secret";
    NewRun(&facebook);
    run->start->Start();
    Step();
    secrets.push_back("c999.unknown-credential-secret");

    // Without this check an empty log would pass the search below and prove nothing.
    ASSERT_GT(log.Lines().size(), 5u);
    for (const std::string& secret : secrets) {
        // An empty text is found at position zero of any line, so a secret that was not captured
        // would look like a leak on every line. Stopping here names the real cause.
        ASSERT_FALSE(secret.empty());
        for (const std::string& line : log.Lines()) {
            EXPECT_EQ(line.find(secret), std::string::npos) << "a secret in the log line: " << line;
        }
    }
}

}  // namespace
}  // namespace tavorin
