// tavorin: the desktop client. Until the menu exists the window opens on a practice game:
// the match controller, offline, the local player at the bottom against three bots on the
// match screen, with a bar above it that shows the placings at the end and starts a new
// practice game.
#include "app/Client.h"
#include "app/ProgramOptions.h"
#include "app/sim/PracticeTable.h"
#include "app/sim/SimRunner.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/SettingsFile.h"
#include "platform/qt/BoardView.h"
#include "platform/qt/MatchLayout.h"
#include "platform/qt/MatchScreenLayout.h"
#include "platform/qt/QtScheduler.h"
#include "platform/qt/QtScreen.h"
#include "rules/GameDiceController.h"
#include "rules/LudoBoard.h"
#include "rules/LudoPawnController.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace tavorin;

// Frames drawn before --screenshot takes its picture: the first frame lays the window out,
// the next ones paint it.
constexpr int kFramesBeforeScreenshot = 3;
// How long the automatic local player waits before each tap.
constexpr double kAutoplayPause = 0.6;

struct Options {
    std::optional<long long> quitAfter;  // seconds
    std::optional<std::string> screenshot;
    std::optional<long long> screenshotAfter;  // seconds of play
    MyGameMode mode = MyGameMode::Classic;
    bool autoplay = false;
};

// Reads the program's own options; an exit code when they are wrong.
std::optional<int> ReadOptions(const CommandLine& command, Options& out) {
    ArgumentReader reader(command.arguments);
    out.quitAfter = reader.Number("--quit-after", 0, 24 * 60 * 60);
    out.screenshot = reader.Value("--screenshot");
    out.screenshotAfter = reader.Number("--screenshot-after", 0, 60 * 60);
    const std::optional<std::string> mode = reader.Value("--practice-mode");
    out.autoplay = reader.Flag("--autoplay");
    std::string error = reader.Error();
    if (error.empty() && mode && !sim::ParseMode(*mode, out.mode)) {
        error = "--practice-mode must be classic, master or quick";
    }
    if (error.empty() && out.screenshotAfter && !out.screenshot) error = "--screenshot-after needs --screenshot";
    if (error.empty()) error = reader.Leftovers();
    if (error.empty()) return std::nullopt;
    std::fprintf(stderr, "tavorin: %s\n", error.c_str());
    return 2;
}

// The temporary practice entry: the bar (a status line and a "New practice game" button)
// and the match screen under it, made afresh for every game. The match controller plays
// it offline against three bots; leaving the match starts a new one, until the menu
// exists.
class PracticeWindow {
public:
    PracticeWindow(Client& client, MyGameMode mode) : client_(client), mode_(mode), bar_("PracticeBar", client.scheduler()) {
        window_.setWindowTitle("Tavorin");
        auto* central = new QWidget;
        column_ = new QVBoxLayout(central);
        column_->setContentsMargins(0, 0, 0, 0);
        column_->setSpacing(0);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(8, 4, 8, 4);
        status_ = &bar_.Declare<TextElement>("PracticeResult", row);
        status_->SetColor(Color{30, 30, 30, 255});
        auto& button = bar_.Declare<ButtonElement>("PracticeNewGame", row);
        button.SetLabel("New practice game");
        button.SetOnClick([this] { NewGameLater(); });
        bar_.PageLayout()->setContentsMargins(0, 0, 0, 0);
        bar_.PageLayout()->addLayout(row);
        column_->addWidget(bar_.Page());
        window_.setCentralWidget(central);
        window_.resize(960, 700);
        watch_ = client_.scheduler().Every(kWatchSeconds, kWatchSeconds, [this] { Watch(); });
    }

    ~PracticeWindow() {
        client_.scheduler().Cancel(watch_);
        EndGame();
    }

    void Show() {
        window_.show();
        NewGame();
    }

    QMainWindow& Window() { return window_; }

    // The local player's taps, made automatically: roll, then the first highlighted pawn.
    void Autoplay() {
        if (!match_ || !match_->LocalTurn()) return;
        ElementSet& elements = screen_->Elements();
        if (elements.Button(MatchLayout::DiceName(0)).Click()) return;
        for (int i = 0; i < board::kPawnsPerSeat; ++i) {
            if (!match_->Controller().board().Pawn(0, i).IsHighlighted()) continue;
            if (elements.Button(LudoBoard::PawnElementName(0, i) + "Button").Click()) return;
        }
    }

private:
    static constexpr double kWatchSeconds = 0.25;

    void EndGame() {
        // The match first, then its screen, in one step: nothing runs in between.
        match_.reset();
        screen_.reset();
        reported_ = false;
    }

    // A click replaces the match screen on a later step, outside the button's own call.
    void NewGameLater() {
        client_.scheduler().After(0, [this] { NewGame(); });
    }

    void NewGame() {
        EndGame();
        screen_ = std::make_unique<QtScreen>(MatchLayout::kScreenName, client_.scheduler());
        MatchScreenLayout::Build(*screen_);
        column_->addWidget(screen_->Page(), 1);
        column_->activate();
        sim::PracticeMatchOptions options;
        options.mode = mode_;
        options.onLeave = [this] { NewGameLater(); };
        options.share = [this](const std::string& text) {
            QGuiApplication::clipboard()->setText(QString::fromStdString(text));
            status_->SetText("The share text is on the clipboard.");
        };
        match_ = std::make_unique<sim::PracticeMatch>(client_, screen_->Elements(), options);
        for (int p = 0; p < board::kPositions; ++p) {
            match_->Controller().timer(p).SetOnFill(MatchScreenLayout::ClockFollower(screen_->Elements(), p));
        }
        status_->SetText("Practice: you play at the bottom left against three bots. Tap the dice to roll.");
        match_->Start();
    }

    void Watch() {
        if (!match_ || reported_ || !match_->Over()) return;
        reported_ = true;
        std::string placings = match_->PlacingsText();
        std::replace(placings.begin(), placings.end(), '\n', ' ');
        status_->SetText("Match over. " + placings + "   Start a new practice game?");
    }

    Client& client_;
    MyGameMode mode_;
    QMainWindow window_;
    QVBoxLayout* column_ = nullptr;
    QtScreen bar_;
    TextElement* status_ = nullptr;
    std::unique_ptr<QtScreen> screen_;
    std::unique_ptr<sim::PracticeMatch> match_;
    Scheduler::Handle watch_ = 0;
    bool reported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    const ProgramInfo info{"tavorin",
                           "The Tavorin Ludo client.",
                           "[options]",
                           {{"--quit-after SECONDS", "close the window after SECONDS seconds"},
                            {"--screenshot FILE", "save a PNG picture of the window once drawn, then quit"},
                            {"--screenshot-after SECONDS", "with --screenshot: take it after SECONDS seconds of play"},
                            {"--practice-mode classic|master|quick", "rule set of the practice game (default classic)"},
                            {"--autoplay", "the local player's taps are made automatically"}}};
    CommandLine command;
    if (const auto exit = ParseCommandLine(argc, argv, info, command)) return *exit;
    Options options;
    if (const auto exit = ReadOptions(command, options)) return *exit;

    // After the command line, so --help and --version work without a display.
    QApplication application(argc, argv);
    QApplication::setApplicationName("Tavorin");

    QtScheduler scheduler;
    FilePreferences preferences(UserDataDirectory() + "/preferences");
    StderrLog log;
    SystemRandom random;
    SystemRandom systemRandom;
    Client client(ClientPorts{scheduler, preferences, log, random, systemRandom}, command.settings);

    PracticeWindow practice(client, options.mode);
    practice.Show();
    QMainWindow& window = practice.Window();
    if (options.autoplay) scheduler.Every(kAutoplayPause, kAutoplayPause, [&practice] { practice.Autoplay(); });

    int exitCode = 0;
    if (options.quitAfter) {
        scheduler.After(static_cast<double>(*options.quitAfter), [&window] { window.close(); });
    }
    auto takeScreenshot = [&] {
        const QString file = QString::fromStdString(*options.screenshot);
        if (!window.grab().save(file, "PNG")) {
            std::fprintf(stderr, "tavorin: could not save the screenshot to %s\n", options.screenshot->c_str());
            exitCode = 1;
        }
        window.close();
    };
    int framesDrawn = 0;
    if (options.screenshot && options.screenshotAfter) {
        scheduler.After(static_cast<double>(*options.screenshotAfter), takeScreenshot);
    } else if (options.screenshot) {
        // The scheduler runs a copy of a frame task each frame, so the count lives outside.
        scheduler.OnFrame([&](double) {
            if (++framesDrawn == kFramesBeforeScreenshot) takeScreenshot();
        });
    }

    const int loopCode = application.exec();
    if (!preferences.Save()) {
        std::fprintf(stderr, "tavorin: could not save the preferences to %s\n", preferences.Path().c_str());
    }
    return exitCode != 0 ? exitCode : loopCode;
}
