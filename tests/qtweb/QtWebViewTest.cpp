/*
 * Runs the Qt web view against pages served by a web server inside the test process, in a real
 * event loop. The fixture starts the server on a fresh wallet database and gives each view a shown
 * host widget as parent. What a page does comes back through the view's notifications, which are
 * gathered in lists or, for the policy page, read from the log. Loading and scripts are
 * asynchronous, so the tests wait for a notification before they check anything that depends on
 * it.
 */
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Screen.h"
#include "platform/qt/QtScheduler.h"
#include "platform/qt/web/QtWebView.h"
#include "platform/sql/SqliteConnection.h"
#include "services/server/LocalWebServices.h"
#include "tests/qtweb/WebTestApplication.h"
#include "wallet/WebPageScreen.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace tavorin {
namespace {

namespace fs = std::filesystem;
using testing::RunUntil;

// One list for each kind of notification, in order of arrival. The tests wait on their sizes, so a
// second page load shows as loaded.size() reaching 2.
struct Heard {
    std::vector<std::string> messages, errors, started, loaded;
};

class QtWebViewPages : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips when the web application can't be had. TearDown still runs after a skip, so it has
        // to cope with an empty folder and null pointers.
        if (!testing::WebTestApplication()) GTEST_SKIP() << testing::NoDisplayReason();
        // The process id and test name keep parallel runs apart; whatever an earlier run left
        // under the same name is removed first.
        folder = fs::temp_directory_path() / ("tavorin_qtweb_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string walletPath = (folder / "wallet.sqlite").string();
        // Each call opens a new connection to the same file, so a test can read through its own
        // connection what the server has written.
        connect = [walletPath] { return sql::OpenSqlite(walletPath); };
        services = std::make_unique<server::LocalWebServices>(connect, "https://tavorin.example/download");
        std::string error;
        ASSERT_TRUE(services->Start(error)) << error;
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
        host->show();
    }
    void TearDown() override {
        // The widget goes first, then the server, and the folder last, once the server that uses
        // the database in it is gone.
        host.reset();
        services.reset();
        if (!folder.empty()) fs::remove_all(folder);
    }

    std::unique_ptr<QtWebView> MakeView() {
        WebView::Notifications notifications;
        // The callbacks write into the fixture's heard, which outlives a view held as a local in
        // the test body.
        notifications.pageMessage = [this](const std::string& text) { heard.messages.push_back(text); };
        notifications.loadError = [this](const std::string& text) { heard.errors.push_back(text); };
        notifications.loadStarted = [this](const std::string& text) { heard.started.push_back(text); };
        notifications.pageLoaded = [this](const std::string& text) { heard.loaded.push_back(text); };
        return std::make_unique<QtWebView>(host.get(), std::move(notifications));
    }

    fs::path folder;
    wallet::WalletStore::ConnectionFactory connect;
    std::unique_ptr<server::LocalWebServices> services;
    std::unique_ptr<QWidget> host;
    Heard heard;
};

TEST_F(QtWebViewPages, TheWebViewScreenShowsAPolicyPageFromTheInProcessServerAndHearsTheUserAgent) {
    QtScheduler scheduler;
    MemoryPreferences preferences;
    MemoryLog log;
    // No layout is built for this screen; elements come into being when the page first asks for
    // them.
    Screen screen("Webvieew", scheduler, ElementSet::Lookup::CreateOnFirstUse);
    QtWebView* view = nullptr;
    WebPageScreen page({scheduler, preferences, log, screen,
                        [&](WebView::Notifications notifications) {
                            // The page takes ownership, and the raw pointer kept in view is for
                            // the geometry checks below, valid while page lives.
                            auto made = std::make_unique<QtWebView>(host.get(), std::move(notifications));
                            view = made.get();
                            return made;
                        }},
                       {(folder / "assets").string(), (folder / "data").string()});
    const std::string address = services->BaseAddress() + "/images/Sample_Terms_and_Conditions.html";
    // Set before Start, because the page takes the address to open from this preference.
    preferences.SetString("url12", address);
    page.Start();

    auto heardAgent = [&] {
        return std::any_of(log.Lines().begin(), log.Lines().end(),
                           [](const std::string& line) { return line.starts_with("CallFromJS[ua="); });
    };
    ASSERT_TRUE(RunUntil(heardAgent)) << "no user agent came back through the bridge";
    EXPECT_TRUE(log.Contains("CallOnStarted[" + address + "]"));
    EXPECT_TRUE(log.Contains("CallOnLoaded[" + address + "]"));
    EXPECT_TRUE(screen.Text(WebPageScreen::kStatusText).Text().starts_with("ua=Mozilla/"));
    EXPECT_GE(screen.Animation(WebPageScreen::kStatusAnimation).PlayCount(), 1);
    ASSERT_NE(view, nullptr);
    // In the 800 by 600 host the view is 790 by 495, which leaves 5 pixels at the left, right and
    // bottom and 100 at the top.
    EXPECT_EQ(view->View()->geometry(), QRect(5, 100, 800 - 10, 600 - 105));
    EXPECT_TRUE(view->View()->isVisible());
}

TEST_F(QtWebViewPages, APaymentConfirmedInTheWebViewWritesOnePaidRow) {
    auto view = MakeView();
    view->SetVisible(true);
    view->Open(services->BaseAddress() + "/lib/index.php?user_id=98765%2043210&amount=118&game_id=A1B2C3");
    ASSERT_TRUE(RunUntil([&] { return heard.loaded.size() == 1; })) << "the payment page did not load";
    // The page refuses framing; shown as the view's own page it still loads, with the line
    // that says the stand-in charges nothing in view.
    view->RunScript("Tavorin.call('coins ' + document.getElementById('coins').textContent + ' | ' + "
                    "document.getElementById('stand-in').innerText)");
    // The script's answer arrives later as a page message, so it has to be waited for.
    ASSERT_TRUE(RunUntil([&] { return !heard.messages.empty(); }));
    EXPECT_TRUE(heard.messages[0].starts_with("coins 100 | No money is charged here.")) << heard.messages[0];

    view->RunScript("document.getElementById('confirm').click()");
    // Confirming loads a second page. Its title is read only after this wait; earlier the script
    // could still answer from the payment page.
    ASSERT_TRUE(RunUntil([&] { return heard.loaded.size() == 2; })) << "the confirmation did not load";
    view->RunScript("Tavorin.call(document.title)");
    ASSERT_TRUE(RunUntil([&] { return heard.messages.size() == 2; }));
    EXPECT_EQ(heard.messages[1], "Payment recorded");
    const sql::Result rows = connect()->Execute("SELECT CUST_ID, TXN_AMOUNT, status FROM tblpayment", {});
    ASSERT_EQ(rows.Size(), 1u);
    // The row is keyed by game_id, not user_id, and holds the 100 coins the page showed, not the
    // 118 in the address.
    EXPECT_EQ(rows.At(0).Text("CUST_ID"), "A1B2C3");
    EXPECT_EQ(rows.At(0).Int("TXN_AMOUNT"), 100);
    EXPECT_EQ(rows.At(0).Int("status"), 1);
    EXPECT_TRUE(heard.errors.empty());
}

TEST_F(QtWebViewPages, APageThatCannotBeReachedIsALoadErrorAndAClosedViewSaysNothing) {
    auto view = MakeView();
    view->Open("http://127.0.0.1:9/nothing-listens-here");
    ASSERT_TRUE(RunUntil([&] { return !heard.errors.empty(); })) << "no load error";
    EXPECT_FALSE(heard.errors[0].empty());

    view->Close();
    // Counted after closing, so the load that failed above doesn't disturb the comparison.
    const std::size_t started = heard.started.size();
    view->Open(services->BaseAddress() + "/images/Sample_Privacy_Policy.html");
    view->RunScript("Tavorin.call('after close')");
    // The view opened nothing: give the event loop a few rounds to show it.
    RunUntil([] { return false; }, 500);
    EXPECT_EQ(heard.started.size(), started);
    // Nothing called the bridge before the view was closed, so any message here would come from
    // the script run afterwards.
    EXPECT_TRUE(heard.messages.empty());
}

}  // namespace
}  // namespace tavorin
