/*
 * Drives the cash-out panel from a typed entry and a button click down to the wallet store, then
 * compares the screen texts, the session's coin record and the stored rows. Each test calls Open
 * first, which brings the database, the session and the handler to one starting balance before the
 * panel is shown. Jobs run inline and the clock is manual, so timed work moves on only when a test
 * advances the clock. The expected figures follow from 85 paise a coin, a minimum of 20 coins, and
 * 10 coins held back until a first request exists.
 */
#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Screen.h"
#include "platform/WorkQueue.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/RecordingDevice.h"
#include "platform/sim/SilentPlayerBackend.h"
#include "tests/support/SqlTestSupport.h"
#include "wallet/ClientWallet.h"
#include "wallet/DirectWalletService.h"
#include "wallet/PaytmCalculation.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

// Runs each job at once; its completion too, unless told to hold completions until Release.
class HoldingQueue final : public WorkQueue {
public:
    void Post(Job job, Done done) override {
        const std::exception_ptr failure = RunJob(job);
        if (!hold) {
            done(failure);
            return;
        }
        // The job has already run by now, so its effects are in place; the outcome is captured
        // with the completion, and a later Release reports what happened at the time of the Post.
        held.push_back([done = std::move(done), failure] { done(failure); });
    }
    void Release() {
        // Cleared before the loop: a completion that posts another job then has it finished
        // directly, instead of growing the vector while it is being iterated.
        hold = false;
        for (auto& completion : held) completion();
        held.clear();
    }
    bool hold = false;
    std::vector<std::function<void()>> held;
};

// The panel over a headless screen and a wallet on an SQLite file.
class CashoutPanel : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!sql::testing::DriverAvailable(GetParam())) GTEST_SKIP() << "no MariaDB server in this run";
    }
    void Open(std::int64_t balance, bool firstDone) {
        database.ApplySchema();
        database.RegisterNewUser({kPlayer, "Asha", "a@example.invalid", "9876543210"}, "d", balance);
        // A request of zero marks the first cash-out as done and leaves the balance whole: a test
        // opened with 100 coins still has 79 after cashing out 21.
        if (firstDone) database.CashoutRequest({kPlayer, "Asha", "a@example.invalid", "9876543210"}, 0, 0);
        // The session starts from the same number as the database, so the reconciliation has no
        // difference to settle.
        session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Coins", std::to_string(balance)}});
        handler.Player_Playfab_id = kPlayer;
        handler.Player_Mobile_number = "9876543210";
        handler.Start();
        clock.Advance(0.05);  // the reconciliation reads the first cash-out flag
        ASSERT_EQ(handler.FirstTractionDone, firstDone);
        panel.Show();
    }
    void Type(const std::string& text) {
        screen.Entry("Cashout_inptfield").UserType(text);
        clock.Advance(0.02);
        panel.Frame();
    }
    std::string Shown(const char* name) { return screen.Text(name).Text(); }
    bool Enabled() { return screen.Button("Cashout_Btn").IsInteractable(); }
    // In paise, so Rs. 17 is 1700. Zero also stands for no pending request at all.
    wallet::Paise Pending() {
        const auto rows = database.PendingCashouts();
        return rows.empty() ? 0 : rows.front().amount;
    }
    std::int64_t Record() { return *session.myPlayerData.GetCoins(); }

    static constexpr const char* kPlayer = "A1B2C3D4E5F60718";
    // Members are built before SetUp can skip the test, so a missing driver falls back to sqlite
    // here. Declared first because the store connects through it; it is also destroyed last.
    sql::testing::ScratchDatabase db{sql::testing::DriverAvailable(GetParam()) ? GetParam() : "sqlite"};
    ManualClock clock;
    SystemRandom ids;
    HoldingQueue queue;
    PlayerSession session;
    SilentPlayerBackend backend;
    MemoryLog log;
    wallet::WalletStore database{[this] { return db.Connect(); }, ids};
    PlayerDataService playerData{session, backend, log, [] { return std::int64_t{0}; }};
    DirectWalletService service{database, queue, clock};
    ClientWallet handler{{service, clock, session, playerData, log, ids}};
    Screen screen{"Menu", clock, ElementSet::Lookup::CreateOnFirstUse};
    RecordingDevice device;
    PaytmCalculation panel{screen, handler, {device, "http://pages.example:8080", log}};
};

// Of 30 coins 10 are held back, which leaves 20 to enter, worth 20 * 85 = 1700 paise. The request
// takes all 30 coins but pays for the 20.
TEST_P(CashoutPanel, BeforeTheFirstRequestTheRegistrationCoinsAreHeldBackAndTakenWithIt) {
    Open(30, false);
    EXPECT_EQ(screen.Entry("Cashout_inptfield").Text(), "20");
    EXPECT_EQ(Shown("FR_Coins"), "- 10");
    EXPECT_TRUE(screen.Text("RF_msg_Txt").IsVisible());
    EXPECT_EQ(Shown("Rs_FromCoins_txt"), "= Rs. 17");
    EXPECT_TRUE(Enabled());
    screen.Button("Cashout_Btn").Click();
    // Record and database are checked before the clock moves: the click itself changes both, while
    // the dialog waits for the answer.
    EXPECT_EQ(Record(), 0);
    EXPECT_EQ(database.SumCoins(kPlayer), 0);
    EXPECT_EQ(Pending(), 1700);
    clock.Advance(0);  // the wallet's answer
    EXPECT_TRUE(screen.Window("ThankYou_Dialog").IsVisible());
    EXPECT_FALSE(screen.Window("CashoutPanel").IsVisible());
    EXPECT_EQ(screen.Entry("Cashout_inptfield").Text(), "");
}

// 25 - 10 leaves 15 cashable, under the minimum of 20, so no entry can qualify: neither one that
// fits the 15 nor one that reaches the minimum.
TEST_P(CashoutPanel, TooFewCashableCoinsNeverEnableTheButton) {
    Open(25, false);
    for (const char* entry : {"15", "20", "25", "1000"}) {
        Type(entry);
        EXPECT_FALSE(Enabled()) << entry;
    }
}

TEST_P(CashoutPanel, AfterAnEarlierRequestNothingIsHeldBack) {
    Open(100, true);
    EXPECT_FALSE(screen.Text("RF_msg_Txt").IsVisible());
    Type("21");
    EXPECT_EQ(Shown("Coin_Left"), "79");
    EXPECT_EQ(Shown("Rs_FromCoins_txt"), "= Rs. 17.85");
    // Rupees counts paise, despite its name: 21 * 85 = 1785, shown as 17.85.
    EXPECT_EQ(panel.Rupees, 1785);
    screen.Button("Cashout_Btn").Click();
    EXPECT_EQ(Record(), 79);
    EXPECT_EQ(database.SumCoins(kPlayer), 79);
    EXPECT_EQ(Pending(), 1785);
}

// 3000000000 is above 2147483647, the largest signed 32-bit value, so a narrowing anywhere between
// the store and the screen texts would show up here.
TEST_P(CashoutPanel, ABalanceBeyondThirtyTwoBitsIsShownAndCashedOutFromExactly) {
    Open(3000000000LL, true);
    EXPECT_EQ(Shown("CC_Text"), "3000000000");
    Type("21");
    EXPECT_EQ(Shown("Coin_Left"), "2999999979");
    EXPECT_TRUE(Enabled());
    screen.Button("Cashout_Btn").Click();
    EXPECT_EQ(Record(), 2999999979LL);
    EXPECT_EQ(database.SumCoins(kPlayer), 2999999979LL);
    EXPECT_EQ(Pending(), 1785);
}

TEST_P(CashoutPanel, EntriesBelowTheMinimumOrNotNumbersDisableTheButton) {
    Open(1000, true);
    struct Case {
        const char* entry;
        bool enabled;
        const char* rupees;
    };
    // 19 and 20 sit on either side of the minimum. A negative entry keeps its sign in the amount
    // (-25 * 85 = -2125 paise), text that is no number counts as 0, and whole rupees are shown
    // without decimals.
    const Case cases[] = {{"19", false, "= Rs. 16.15"}, {"20", true, "= Rs. 17"}, {"99", true, "= Rs. 84.15"},
                          {"-25", false, "= Rs. -21.25"}, {"", false, "= Rs. 0"}, {"abc", false, "= Rs. 0"}};
    for (const auto& c : cases) {
        Type(c.entry);
        EXPECT_EQ(Enabled(), c.enabled) << c.entry;
        EXPECT_EQ(Shown("Rs_FromCoins_txt"), c.rupees) << c.entry;
    }
}

// 45 lies between the 40 cashable coins and the balance of 50. The button goes by the minimum and
// stays enabled; the upper limit is applied on the click, before anything is written.
TEST_P(CashoutPanel, AnEntryAboveTheCashableCoinsShowsTheErrorAndChangesNothing) {
    Open(50, false);  // 40 cashable
    Type("45");
    EXPECT_TRUE(Enabled());
    screen.Button("Cashout_Btn").Click();
    EXPECT_TRUE(screen.Text("Error_Text").IsVisible());
    EXPECT_EQ(Record(), 50);
    EXPECT_EQ(database.SumCoins(kPlayer), 50);
    EXPECT_EQ(Pending(), 0);
    EXPECT_FALSE(screen.Window("ThankYou_Dialog").IsVisible());
}

TEST_P(CashoutPanel, TheAppLinkOpensTheDownloadPageInTheSystemBrowserAndARefusalIsLogged) {
    Open(30, false);
    ASSERT_TRUE(screen.Button("AppLinkButton").Click());
    EXPECT_EQ(device.opened, std::vector<std::string>{"http://pages.example:8080/downloads/app.php"});

    device.refuse = "no browser";
    // Called directly rather than through the button, so that the returned Outcome and its error
    // can be checked too.
    const Outcome refused = panel.OpenAppLink();
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error, "no browser");
    // Still the one address from the click above: a refused opening is not recorded.
    EXPECT_EQ(device.opened.size(), 1u);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back(), "The download page http://pages.example:8080/downloads/app.php was not opened: no browser");
    // Nothing of the cash-out changed.
    EXPECT_TRUE(screen.Window("CashoutPanel").IsVisible());
    EXPECT_EQ(database.SumCoins(kPlayer), 30);
    EXPECT_EQ(Pending(), 0);
}

TEST_P(CashoutPanel, AnAnswerThatComesAfterThePanelWentChangesNoScreen) {
    Open(100, true);
    // A second panel on the same screen and handler; the fixture's own panel stays alive, so only
    // this one can be destroyed in mid-request.
    auto leaving = std::make_unique<PaytmCalculation>(screen, handler, PaytmCalculation::AppLink{device, "", log});
    leaving->Show();
    Type("21");
    queue.hold = true;
    screen.Button("Cashout_Btn").Click();  // the button is the newest panel's
    // The order matters: the request is stored during the click, the panel goes while the
    // completion is still held, and only then is the completion run.
    leaving.reset();
    queue.Release();
    EXPECT_EQ(Pending(), 1785);  // recorded all the same
    EXPECT_FALSE(screen.Window("ThankYou_Dialog").IsVisible());
    EXPECT_EQ(screen.Entry("Cashout_inptfield").Text(), "21");
}

// Runs the whole suite once per available driver, with the driver's name as the test name's
// suffix; GoogleTest needs those suffixes to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Drivers, CashoutPanel, ::testing::ValuesIn(sql::testing::AvailableDrivers()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tavorin
