// tavorin: the desktop client. Opens its window on the match screen: the board with the
// sixteen pawns in their bases.
#include "app/Client.h"
#include "app/ProgramOptions.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/SettingsFile.h"
#include "platform/qt/BoardView.h"
#include "platform/qt/MatchLayout.h"
#include "platform/qt/QtScheduler.h"
#include "platform/qt/QtScreen.h"
#include "rules/LudoBoard.h"
#include "rules/SeatColors.h"

#include <QApplication>
#include <QMainWindow>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace {

using namespace tavorin;

// Frames drawn before --screenshot takes its picture: the first frame lays the window out,
// the next ones paint it.
constexpr int kFramesBeforeScreenshot = 3;

struct Options {
    std::optional<long long> quitAfter;  // seconds
    std::optional<std::string> screenshot;
};

// Reads the program's own options; an exit code when they are wrong.
std::optional<int> ReadOptions(const CommandLine& command, Options& out) {
    ArgumentReader reader(command.arguments);
    out.quitAfter = reader.Number("--quit-after", 0, 24 * 60 * 60);
    out.screenshot = reader.Value("--screenshot");
    std::string error = reader.Error();
    if (error.empty()) error = reader.Leftovers();
    if (error.empty()) return std::nullopt;
    std::fprintf(stderr, "tavorin: %s\n", error.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const ProgramInfo info{"tavorin",
                           "The Tavorin Ludo client.",
                           "[options]",
                           {{"--quit-after SECONDS", "close the window after SECONDS seconds"},
                            {"--screenshot FILE", "save a PNG picture of the window once drawn, then quit"}}};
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

    QtScreen match(MatchLayout::kScreenName, scheduler);
    BoardView& view = MatchLayout::Build(match);
    LudoBoard board(match.Elements(), client.gameManager());

    QMainWindow window;
    window.setWindowTitle("Tavorin");
    window.setCentralWidget(match.Page());
    window.resize(640, 640);
    window.show();
    // Showing the window has laid it out: the board view has its size, the frame the
    // board is fitted to.
    board.Start(static_cast<float>(std::min(view.width(), view.height())));
    board.TintPositions(SeatColorsForTurn(0));

    int exitCode = 0;
    if (options.quitAfter) {
        scheduler.After(static_cast<double>(*options.quitAfter), [&window] { window.close(); });
    }
    int framesDrawn = 0;
    if (options.screenshot) {
        // The scheduler runs a copy of a frame task each frame, so the count lives outside.
        scheduler.OnFrame([&](double) {
            if (++framesDrawn != kFramesBeforeScreenshot) return;
            const QString file = QString::fromStdString(*options.screenshot);
            if (!window.grab().save(file, "PNG")) {
                std::fprintf(stderr, "tavorin: could not save the screenshot to %s\n", options.screenshot->c_str());
                exitCode = 1;
            }
            window.close();
        });
    }

    const int loopCode = application.exec();
    if (!preferences.Save()) {
        std::fprintf(stderr, "tavorin: could not save the preferences to %s\n", preferences.Path().c_str());
    }
    return exitCode != 0 ? exitCode : loopCode;
}
