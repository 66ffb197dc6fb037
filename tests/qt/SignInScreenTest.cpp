// The start screen's sign-in on its real Qt layout (offscreen): the client program's screens
// over the in-process services, with scripted accounts and registration service in front of
// the store's backend, one manual clock and the wallet queue inline. Every screen the client
// leaves reports the element names its layout lacked.
#include "accounts/PlayerSession.h"
#include "accounts/SignIn.h"
#include "app/Client.h"
#include "app/ClientApp.h"
#include "app/InProcessServices.h"
#include "match/ConnectionLostController.h"
#include "menu/TemporaryMenu.h"
#include "online/PlayFabManager.h"
#include "platform/DurableText.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/ScreenRegistry.h"
#include "platform/WorkQueue.h"
#include "platform/qt/MatchScreenLayout.h"
#include "platform/qt/QtScreen.h"
#include "platform/qt/QtScreenLayouts.h"
#include "platform/qt/QtScreenStack.h"
#include "platform/sim/HeadlessWebView.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/RecordingDevice.h"
#include "platform/sql/SqliteConnection.h"
#include "services/WalletStore.h"
#include "tests/accounts/ScriptedAccounts.h"
#include "tests/qt/QtTestApplication.h"
#include "tests/qt/RecordingScreenStack.h"
#include "wallet/ClientWallet.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedAccounts;

// The mobile number of the player who registers. The first test types it, looks up the sent code
// by it and expects it again in the wallet, so the one constant ties the three together.
constexpr const char* kNumber = "9876543210";

DeploymentSettings TestSettings() {
    DeploymentSettings settings;
    settings.paymentHost = "http://127.0.0.1:9";
    settings.webServiceHost = ScriptedAccounts::kHost;
    return settings;
}

// Members are built in declaration order and destroyed in reverse, and later ones take references
// to earlier ones: folder and clock serve services, services makes the backend, and accounts wraps
// that backend. Moving a member can leave another holding something not yet built.
class SignInScreenTest : public ::testing::Test {
protected:
    // Both databases are files in the temporary folder, one for players and one for the wallet.
    // The wallet schema is applied and the layouts are registered here, before MakeApp loads its
    // first scene and needs them.
    SignInScreenTest()
        : services(clock, (folder.path / "players.sqlite").string()),
          walletDatabase([path = (folder.path / "wallet.sqlite").string()] { return sql::OpenSqlite(path); }, keys),
          client(ClientPorts{clock, preferences, log, random, systemRandom, nullptr, &credential}, TestSettings()),
          host(clock),
          screens(host) {
        walletDatabase.ApplySchema();
        EXPECT_TRUE(QtScreenLayouts::RegisterAll(screens));
    }
    // The app is dropped before the members that MakeApp lent it, such as the screens, the queue
    // and the device.
    ~SignInScreenTest() override { app.reset(); }

    // Kept out of the constructor so that a test can first add accounts, set refuseGuest or cut
    // the network; the start scene then meets that state from its first moment. The scripted
    // accounts go in twice, by reference and by pointer, so both ports see the same recorded codes
    // and revocations.
    void MakeApp() {
        ClientAppPorts ports{client,
                             accounts,
                             *room,
                             &accounts,
                             queue,
                             walletDatabase,
                             screens,
                             [](Screen& screen, int position) { return MatchScreenLayout::ClockFollower(screen, position); },
                             [](WebView::Notifications notifications) -> std::unique_ptr<WebView> {
                                 return std::make_unique<HeadlessWebView>(std::move(notifications));
                             },
                             [](const std::string&) {},
                             {(folder.path / "assets").string(), (folder.path / "pages").string()},
                             MyGameMode::Classic,
                             &device};
        app = std::make_unique<ClientApp>(std::move(ports));
        app->Load(ClientApp::kStartScene);
        ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kStartScene); }));
    }

    // Waits in manual time, so a 30-second limit costs no real waiting. The condition is tested
    // before the first 0.05-second step, so one that already holds moves no time, and again at the
    // end, so one met by the last step still counts.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds = 30) {
        const double end = clock.Now() + maxSeconds;
        while (!done() && clock.Now() < end) clock.Advance(0.05);
        return done();
    }
    bool On(std::string_view scene) const { return app->SceneName() == scene; }
    // Asked for anew at each call, because a scene change brings a new screen. Don't keep the
    // reference across a load, a sign-in or a sign-out.
    Screen& S() const { return *app->CurrentScreen(); }
    // Gives the Qt widget behind a name, where S() gives the client's own element. Tests use it to
    // check that a change of the element has reached the layout.
    QWidget* Widget(std::string_view name) const { return host.stack.Current()->WidgetOf(name); }
    // Asks the element for its state; the isVisibleTo checks ask Qt, which also counts hidden
    // parents up to the given ancestor and doesn't need the top window to be on display.
    bool Shown(std::string_view name) const { return S().Window(name).IsVisible(); }
    // A click that is not accepted is a fatal failure, but ASSERT_TRUE returns from this helper
    // alone, so the calling test goes on to its next line.
    void Click(std::string_view button) { ASSERT_TRUE(S().Button(button).Click()) << button; }
    void Type(std::string_view entry, std::string_view text) { S().Entry(entry).UserType(text); }
    // Half a second of manual time, for answers that come as the clock moves on, such as a sent
    // code or a checked password.
    void Step(double seconds = 0.5) { clock.Advance(seconds); }

    testing::ApplicationFirst application;
    testing::TempFolder folder{"tavorin-signin-"};
    ManualClock clock{1.0 / 20.0};
    MemoryPreferences preferences;
    MemoryLog log;
    SeededRandom random{7};
    SystemRandom systemRandom;
    SystemRandom keys;
    // Holds the client's stored sign-in: filled by a sign-in and empty again after signing out, as
    // the first test checks.
    MemoryDurableText credential;
    InProcessServices services;
    std::unique_ptr<PlayerBackend> backend = services.NewBackend();
    std::unique_ptr<RoomClient> room = services.NewRoomClient();
    ScriptedAccounts accounts{*backend, clock};
    wallet::WalletStore walletDatabase;
    Client client;
    InlineWorkQueue queue;
    testing::RecordingStack host;
    ScreenRegistry screens;
    RecordingDevice device;
    std::unique_ptr<ClientApp> app;
};

TEST_F(SignInScreenTest, ANewNumberRegistersOnTheRealLayoutReachesTheMenuAndSigningOutShowsTheChoices) {
    MakeApp();
    EXPECT_TRUE(Shown("SignInChoices"));
    EXPECT_FALSE(Shown("LoadingCanvas"));
    EXPECT_FALSE(S().Button("FacebookLoginButton").IsVisible());  // no Facebook on this client
    EXPECT_TRUE(Widget("GuestLoginButton")->isVisibleTo(Widget("StartPanel")));
    Click("RegisterButton");
    EXPECT_TRUE(Widget("RegisterDialog")->isVisibleTo(Widget("StartPanel")));
    EXPECT_FALSE(Widget("SignInChoices")->isVisibleTo(Widget("StartPanel")));
    Type("registerMobile", kNumber);
    Click("registerMobileButton");
    Step();
    // Fatal, unlike the checks above, since the next steps type into this dialog.
    ASSERT_TRUE(Shown("verify"));
    // The code comes from the scripted service's record for this number, so the test needs no
    // fixed code.
    Type("optEnter", accounts.sentCodes.at(kNumber));
    Click("verifyButton");
    Step();
    ASSERT_TRUE(Shown("IDloginCanvas"));
    Type("loginEmail", "rita.k@example.com");
    Type("loginNickName", "Rita");
    Click("registerAccountButton");
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kMenuScene); }));
    clock.Advance(1);

    PlayFabManager& manager = client.playFabManager();
    EXPECT_TRUE(manager.SignedIn());
    EXPECT_EQ(S().Text("nameMy").Text(), "Rita");
    EXPECT_EQ(client.wallet().Player_Playfab_id, manager.PlayFabId);
    EXPECT_EQ(client.wallet().Player_Mobile_number, kNumber);
    EXPECT_EQ(client.wallet().Player_Email, "rita.k@example.com");
    // Copied now because signing out empties credential.text, and the text is needed below to
    // compare with the revoked list.
    const std::string issued = credential.text;
    EXPECT_TRUE(accounts.IsCredentialValid(issued));

    manager.SignOut();
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kStartScene); }));
    Step();
    // Compares the whole list: the issued credential must be revoked exactly once and nothing else
    // with it.
    EXPECT_EQ(accounts.revoked, std::vector<std::string>{issued});
    EXPECT_TRUE(credential.text.empty());
    EXPECT_FALSE(manager.SignedIn());
    EXPECT_FALSE(room->IsConnected());
    EXPECT_TRUE(Shown("SignInChoices"));
    EXPECT_FALSE(Shown("LoadingCanvas"));

    // Another player, as a guest, on the same client.
    Click("GuestLoginButton");
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kMenuScene); }));
    clock.Advance(1);
    // The guest gets an identity of their own, while Rita's name and mobile number must not carry
    // over from the same client's earlier session.
    EXPECT_NE(manager.PlayFabId, "");
    EXPECT_NE(S().Text("nameMy").Text(), "Rita");
    EXPECT_EQ(client.wallet().Player_Mobile_number, "");
    // Screens report when the client leaves them; the one still open at the end has not been left,
    // so it is noted by hand before the list is compared.
    host.NoteMissing();
    EXPECT_EQ(host.missing, std::vector<std::string>{});
}

TEST_F(SignInScreenTest, EveryDialogOfTheStartScreenOpensAndClosesOnItsLayout) {
    // Added before the app starts. The same account serves the password reset, the code dialog by
    // its number 9123456780, and the refused login.
    accounts.AddAccount({"asha@example.com", "asha-pw-1", "9123456780", "", ""});
    MakeApp();
    auto* password = qobject_cast<QLineEdit*>(Widget("loginDialogPassword"));
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    Click("IDLoginButton");
    EXPECT_TRUE(Shown("LoginDialog"));
    Click("ForgetPasswordButton");
    EXPECT_TRUE(Shown("ForgetPasswordDialog"));
    Type("resetPasswordEmail", "asha@example.com");
    Click("resetPasswordButton");
    Step();
    EXPECT_EQ(S().Text("resetPasswordInformationText").Text(), SignIn::kResetSentText);
    EXPECT_TRUE(Widget("resetPasswordInformationText")->isVisibleTo(Widget("StartPanel")));
    Click("CloseForgetPasswordButton");
    EXPECT_TRUE(Shown("SignInChoices"));

    Click("RegisterButton");
    Type("registerMobile", "9123456780");
    Click("CloseRegisterDialogButton");
    // Closing the dialog clears the number, which is why it is typed again after reopening.
    EXPECT_EQ(S().Entry("registerMobile").Text(), "");
    Click("RegisterButton");
    Type("registerMobile", "9123456780");
    Click("registerMobileButton");
    Step();
    // Marked after the code was sent and before it is entered. The code typed is the right one, so
    // the refusal can come only from its expiry.
    accounts.expired.insert("9123456780");
    Type("optEnter", accounts.sentCodes.at("9123456780"));
    Click("verifyButton");
    Step();
    EXPECT_TRUE(Widget("otpExpiredText")->isVisibleTo(Widget("StartPanel")));
    Click("resendOtpButton");
    Step();
    Click("CloseVerifyButton");
    EXPECT_FALSE(Shown("verify"));
    EXPECT_TRUE(Shown("SignInChoices"));

    Click("IDLoginButton");
    Type("loginDialogEmail", "asha@example.com");
    // The account exists with the password asha-pw-1, so this tests a wrong password and not an
    // unknown address.
    Type("loginDialogPassword", "wrong");
    Click("LoginSubmitButton");
    Step();
    EXPECT_TRUE(Widget("loginInvalidEmailorPassword")->isVisibleTo(Widget("StartPanel")));
    Click("CloseLoginDialogButton");
    EXPECT_TRUE(Shown("SignInChoices"));
    host.NoteMissing();
    EXPECT_EQ(host.missing, std::vector<std::string>{});
}

TEST_F(SignInScreenTest, WithoutNetworkTheNoConnectionDialogShowsAtOnceAndItsButtonQuits) {
    // Must come before MakeApp: the dialog is expected as soon as the start scene is reached,
    // without a click.
    device.reachable = false;
    MakeApp();
    ASSERT_NE(app->ConnectionLost(), nullptr);
    EXPECT_TRUE(S().Window("ConnectionLostWindow").IsVisible());
    EXPECT_TRUE(Widget("ConnectionLostWindow")->isVisibleTo(host.stack.Current()->Page()));
    Click("ConnectionLostQuitButton");
    // The recording device counts the request, so the test process lives on to check it.
    EXPECT_EQ(device.quits, 1);
    host.NoteMissing();
    EXPECT_EQ(host.missing, std::vector<std::string>{});
}

TEST_F(SignInScreenTest, AFailedGuestSignInShowsTheNoConnectionDialogWhichLivesUntilTheSignedInStateIsLeft) {
    // A text here makes the guest sign-in fail while the device still counts as reachable, so the
    // dialog stays hidden until the click.
    accounts.refuseGuest = "The service is not reachable";
    MakeApp();
    EXPECT_FALSE(S().Window("ConnectionLostWindow").IsVisible());
    Click("GuestLoginButton");
    Step();
    EXPECT_TRUE(app->ConnectionLost()->IsShown());
    EXPECT_TRUE(S().Window("ConnectionLostWindow").IsVisible());
    EXPECT_TRUE(Shown("SignInChoices"));

    // A policy page and back: the same dialog on the new start screen.
    ConnectionLostController* dialog = app->ConnectionLost();
    app->Load(ClientApp::kSignInScene);
    Step();
    // Compares the pointer, because a second dialog that happened to be shown would also pass the
    // visibility check below.
    EXPECT_EQ(app->ConnectionLost(), dialog);
    EXPECT_TRUE(S().Window("ConnectionLostWindow").IsVisible());

    // Leaving the signed-in state destroys it; the next start screen makes a new one, hidden.
    client.playFabManager().SwitchUser();
    // Checked with no clock step in between, so the dialog must be gone by the time SwitchUser
    // returns. The local pointer dialog must not be used from here on.
    EXPECT_EQ(app->ConnectionLost(), nullptr);
    // Waits for both, because the scene name alone doesn't show that the new dialog exists, and
    // the next line dereferences it.
    ASSERT_TRUE(RunUntil([this] { return On(ClientApp::kStartScene) && app->ConnectionLost() != nullptr; }));
    EXPECT_FALSE(app->ConnectionLost()->IsShown());
    EXPECT_FALSE(S().Window("ConnectionLostWindow").IsVisible());
    host.NoteMissing();
    EXPECT_EQ(host.missing, std::vector<std::string>{});
}

}  // namespace
}  // namespace tavorin
