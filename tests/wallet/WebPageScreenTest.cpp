/*
 * Tests the web page screen with a hand-driven clock, in-memory preferences and log, and a
 * headless web view, over real files in a temporary folder. Each test stores an address, starts
 * the screen and advances the clock, because the screen acts on the address only a second after
 * its start. The fixture's factory lambda keeps a pointer to the web view it makes, and through it
 * the tests read the opened addresses and fire page notifications. Outcomes are read from the
 * status text, the log lines and the copied files.
 */
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Screen.h"
#include "platform/sim/HeadlessWebView.h"
#include "platform/sim/ManualClock.h"
#include "wallet/WebPageScreen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavorin {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the file is complete on return. The
// parent folder must already exist: a failed open is not reported.
void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WebViewScreen : public ::testing::Test {
protected:
    WebViewScreen() {
        // The test name in the folder name keeps tests from sharing files, and the removal below
        // clears what an interrupted run may have left.
        root = fs::temp_directory_path() / ("tavorin_webview_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        // The data folder is deliberately absent, so a test that copies a page also shows that the
        // screen creates it.
        fs::create_directories(root / "assets");
        page = std::make_unique<WebPageScreen>(
            WebPageScreen::Ports{clock, preferences, log, screen,
                                 [this](WebView::Notifications notifications) {
                                     ++made;
                                     auto headless = std::make_unique<HeadlessWebView>(std::move(notifications));
                                     // Taken before ownership passes to the caller, so the pointer
                                     // is good only as long as the web view's new owner keeps it.
                                     view = headless.get();
                                     return headless;
                                 }},
            WebPageScreen::Folders{(root / "assets").string(), (root / "data").string()});
    }
    ~WebViewScreen() override {
        // The screen goes first, while its folders, clock and log still exist; left to member
        // destruction, it would outlive the folder removed below.
        page.reset();
        fs::remove_all(root);
    }

    // Starts the screen with `address` in "url12" and lets its second pass.
    void StartWith(const std::string& address) {
        preferences.SetString("url12", address);
        page->Start();
        clock.Advance(1.0);
    }
    const std::string& Status() { return screen.Text(WebPageScreen::kStatusText).Text(); }
    int StatusPlays() { return screen.Animation(WebPageScreen::kStatusAnimation).PlayCount(); }

    fs::path root;
    ManualClock clock;
    MemoryPreferences preferences;
    MemoryLog log;
    Screen screen{"Webvieew", clock, ElementSet::Lookup::CreateOnFirstUse};
    HeadlessWebView* view = nullptr;
    int made = 0;
    std::unique_ptr<WebPageScreen> page;
};

TEST_F(WebViewScreen, OpensTheStoredWebAddressOneSecondAfterStartWithBlanksEncoded) {
    preferences.SetString("url12", "http://127.0.0.1:9/images/a b  c.html?x=1 2");
    page->Start();
    // The two steps straddle the delay: nothing may exist at 0.99 s, and the view must be there at
    // 1.01 s.
    clock.Advance(0.99);
    EXPECT_EQ(view, nullptr);
    clock.Advance(0.02);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Opened(), (std::vector<std::string>{"http://127.0.0.1:9/images/a%20b%20%20c.html?x=1%202"}));
    EXPECT_EQ(view->CurrentMargins(), (WebView::Margins{5, 100, 5, 5}));
    EXPECT_TRUE(view->Visible());
}

TEST_F(WebViewScreen, LogsEveryNotificationAndShowsMessagesAndErrorsInTheStatusText) {
    StartWith("https://127.0.0.1:9/lib/index.php");
    ASSERT_NE(view, nullptr);
    view->FireLoadStarted("https://127.0.0.1:9/lib/index.php");
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(StatusPlays(), 0) << "loading started is logged only";

    view->FirePageLoaded("https://127.0.0.1:9/lib/index.php");
    // The script runs on the loaded notification, not on the started one. Its result comes back as
    // a page message, which is fired by hand below.
    ASSERT_EQ(view->Scripts().size(), 1u);
    EXPECT_EQ(view->Scripts()[0], WebPageScreen::kUserAgentScript);
    EXPECT_NE(view->Scripts()[0].find("Tavorin.call('ua=' + navigator.userAgent)"), std::string::npos);

    view->FirePageMessage("ua=Mozilla/5.0 (X11; Linux x86_64)");
    EXPECT_EQ(Status(), "ua=Mozilla/5.0 (X11; Linux x86_64)");
    // A count of 1 here also shows that the loaded notification played nothing, as it would
    // otherwise be 2.
    EXPECT_EQ(StatusPlays(), 1);
    EXPECT_EQ(screen.Animation(WebPageScreen::kStatusAnimation).Clip(), WebPageScreen::kStatusClip);

    view->FireLoadError("net::ERR_CONNECTION_REFUSED");
    EXPECT_EQ(Status(), "net::ERR_CONNECTION_REFUSED");
    EXPECT_EQ(StatusPlays(), 2);

    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"CallOnStarted[https://127.0.0.1:9/lib/index.php]",
                                                     "CallOnLoaded[https://127.0.0.1:9/lib/index.php]",
                                                     "CallFromJS[ua=Mozilla/5.0 (X11; Linux x86_64)]",
                                                     "CallOnError[net::ERR_CONNECTION_REFUSED]"}));
}

TEST_F(WebViewScreen, APageCannotAddLinesOfItsOwnToTheLog) {
    StartWith("http://127.0.0.1:9/");
    view->FirePageMessage("hi\nCallOnLoaded[forged]\r\x01");
    // Still one log line: the newline and carriage return are written as a backslash and a letter,
    // and the 0x01 byte becomes a question mark.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"CallFromJS[hi\\nCallOnLoaded[forged]\\r?]"}));
    EXPECT_EQ(Status(), "hi\nCallOnLoaded[forged]\r\x01") << "the status text shows the message as it came";
}

TEST_F(WebViewScreen, CopiesAnAssetPageWithItsPictureAndScriptAndOpensTheCopy) {
    WriteFile(root / "assets" / "help page.html", "<html>help</html>");
    WriteFile(root / "assets" / "help page.jpg", "JPEG");
    WriteFile(root / "assets" / "help page.js", "var x = 1;");
    WriteFile(root / "assets" / "other.html", "<html>other</html>");
    fs::create_directories(root / "data");
    // An older copy is planted so that the test fails if an existing file is kept instead of
    // overwritten.
    WriteFile(root / "data" / "help page.html", "stale copy");
    StartWith("help page.html");
    ASSERT_NE(view, nullptr);
    const fs::path copy = root / "data" / "help page.html";
    EXPECT_EQ(ReadFile(copy), "<html>help</html>");
    EXPECT_EQ(ReadFile(root / "data" / "help page.jpg"), "JPEG");
    EXPECT_EQ(ReadFile(root / "data" / "help page.js"), "var x = 1;");
    EXPECT_FALSE(fs::exists(root / "data" / "other.html")) << "only the page asked for";
    std::string expected = "file://" + copy.string();
    // Blanks are encoded in the whole path, since the temporary folder's own path may hold some
    // too. The loop ends because each replacement contains no blank.
    for (std::size_t at = expected.find(' '); at != std::string::npos; at = expected.find(' ')) expected.replace(at, 1, "%20");
    EXPECT_EQ(view->Opened(), (std::vector<std::string>{expected}));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(WebViewScreen, APageWithoutPictureOrScriptIsCopiedAloneAndAMissingPageIsALoadError) {
    WriteFile(root / "assets" / "plain.html", "<html>plain</html>");
    StartWith("plain.html");
    EXPECT_EQ(ReadFile(root / "data" / "plain.html"), "<html>plain</html>");
    EXPECT_FALSE(fs::exists(root / "data" / "plain.jpg"));
    EXPECT_EQ(view->Opened().size(), 1u);

    // The same screen is started again, so the view still lists the first page and its count must
    // stay at 1.
    preferences.SetString("url12", "absent.html");
    page->Start();
    clock.Advance(1.0);
    EXPECT_EQ(view->Opened().size(), 1u) << "nothing more opened";
    // This being the only line also shows that the picture and script missing beside plain.html
    // were not logged as errors.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"CallOnError[no such page among the app's pages: absent.html]"}));
    EXPECT_EQ(Status(), "no such page among the app's pages: absent.html");
}

TEST_F(WebViewScreen, RefusesPageNamesThatCouldReachOutsideTheAssetsFolder) {
    // These files really exist where the bad names point, so a name let through would find
    // something to copy and the checks after the loop would catch it.
    WriteFile(root / "secret.html", "outside");
    WriteFile(root / "secret.jpg", "outside");
    fs::create_directories(root / "assets" / "sub");
    WriteFile(root / "assets" / "sub" / "page.html", "nested");
    const std::string absolute = (root / "secret.html").string();
    const std::string names[] = {"../secret.html", "..\\secret.html", "sub/page.html", absolute,
                                 "C:secret.html",  "file:secret.html", "..html",      ".html",
                                 "secret.htm",     "secret.html\n",    "",            "sub/../../secret.html"};
    for (const std::string& name : names) {
        // The screen and log are shared by all the names, so clearing first makes the count of one
        // line apply to this name alone.
        log.Clear();
        StartWith(name);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->Opened().empty()) << name;
        ASSERT_EQ(log.Lines().size(), 1u) << name;
        EXPECT_TRUE(log.Lines()[0].starts_with("CallOnError[not one of the app's pages: ")) << log.Lines()[0];
    }
    EXPECT_FALSE(fs::exists(root / "data" / "secret.html"));
    EXPECT_FALSE(fs::exists(root / "data" / "secret.jpg"));
    EXPECT_FALSE(fs::exists(root / "data" / "page.html"));
    EXPECT_EQ(ReadFile(root / "secret.html"), "outside");
    // Twelve starts have run by now, so the view made for the first one was reused by the rest.
    EXPECT_EQ(made, 1) << "one web view for the screen";
}

TEST_F(WebViewScreen, LeavingBeforeTheSecondHasPassedMakesNoWebView) {
    preferences.SetString("url12", "http://127.0.0.1:9/");
    page->Start();
    clock.Advance(0.5);
    page.reset();
    // The clock reaches 2.5 s, well past the moment the second pass was due, so a callback left
    // behind by the destroyed screen would run here.
    clock.Advance(2.0);
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
}  // namespace tavorin
