// The desktop client program, for tavorin and the programs built around the same client. By
// default one client with the hosted services inside the process (the player store on an
// SQLite file in the user's data folder, the room hub, the payment and policy pages on a
// loopback port) and the wallet of the deployment's wallet setting; with the servicesAddress
// setting a client of tavorin-services instead, holding no database and serving no pages of
// its own. The window opens on the start screen; --screenshot and --practice-mode open the
// offline practice game directly, as before the menu existed.
#include "app/Client.h"
#include "app/ClientApp.h"
#include "app/ClientProgram.h"
#include "app/InProcessServices.h"
#include "app/ProgramOptions.h"
#include "app/WalletConnection.h"
#include "menu/TemporaryMenu.h"
#include "online/GameConfigurationController.h"
#include "online/PlayFabManager.h"
#include "platform/DurableText.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/ScreenRegistry.h"
#include "platform/SettingsFile.h"
#include "platform/WorkQueue.h"
#include "platform/net/NetHttpClient.h"
#include "platform/net/NetChatClient.h"
#include "platform/net/NetServices.h"
#include "platform/qt/MatchScreenLayout.h"
#include "platform/qt/QtBackgroundWatch.h"
#include "platform/qt/QtDevice.h"
#include "platform/qt/QtScheduler.h"
#include "platform/qt/QtScreenLayouts.h"
#include "platform/qt/QtScreenStack.h"
#include "platform/qt/web/QtWebView.h"
#include "services/WalletStore.h"
#include "services/server/LocalWebServices.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqliteConnection.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QObject>
#include <QPixmap>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace tavorin {

namespace {

// Frames drawn before --screenshot takes its picture: the first frame lays the window out,
// the next ones paint it.
constexpr int kFramesBeforeScreenshot = 3;

// Where the window starts.
enum class Opening { Start, Menu, Four, Web, Cashout, Practice };

struct Options {
    std::optional<long long> quitAfter;  // seconds
    std::optional<std::string> screenshot;
    std::optional<long long> screenshotAfter;  // seconds of play
    MyGameMode mode = MyGameMode::Classic;
    Opening opening = Opening::Start;
};

std::optional<MyGameMode> ParseGameMode(const std::string& text) {
    if (text == "classic") return MyGameMode::Classic;
    if (text == "master") return MyGameMode::Master;
    if (text == "quick") return MyGameMode::Quick;
    return std::nullopt;
}

std::optional<Opening> ParseOpening(const std::string& text) {
    if (text == "start") return Opening::Start;
    if (text == "menu") return Opening::Menu;
    if (text == "four") return Opening::Four;
    if (text == "web") return Opening::Web;
    if (text == "cashout") return Opening::Cashout;
    if (text == "practice") return Opening::Practice;
    return std::nullopt;
}

// Reads the program's own options; an exit code when they are wrong.
std::optional<int> ReadOptions(const CommandLine& command, Options& out, const ClientProgramHooks& hooks) {
    ArgumentReader reader(command.arguments);
    out.quitAfter = reader.Number("--quit-after", 0, 24 * 60 * 60);
    out.screenshot = reader.Value("--screenshot");
    out.screenshotAfter = reader.Number("--screenshot-after", 0, 60 * 60);
    const std::optional<std::string> mode = reader.Value("--practice-mode");
    const std::optional<std::string> opening = reader.Value("--open");
    std::string error = reader.Error();
    if (error.empty() && mode) {
        if (const auto parsed = ParseGameMode(*mode)) {
            out.mode = *parsed;
        } else {
            error = "--practice-mode must be classic, master or quick";
        }
    }
    if (error.empty() && out.screenshotAfter && !out.screenshot) error = "--screenshot-after needs --screenshot";
    if (error.empty() && opening) {
        if (const auto parsed = ParseOpening(*opening)) {
            out.opening = *parsed;
        } else {
            error = "--open must be start, menu, four, web, cashout or practice";
        }
    }
    // The scripts of the practice game keep working: these open it unless told otherwise.
    if (error.empty() && !opening && (mode || out.screenshot)) out.opening = Opening::Practice;
    if (error.empty() && hooks.readOptions) error = hooks.readOptions(reader);
    if (error.empty()) error = reader.Leftovers();
    if (error.empty()) return std::nullopt;
    std::fprintf(stderr, "tavorin: %s\n", error.c_str());
    return 2;
}

// The scripted openings: sign in as a guest, then go on once the menu is up.
void OpenWhenSignedIn(Scheduler& scheduler, ClientApp& app, Client& client, Opening opening) {
    client.playFabManager().Login();
    auto next = std::make_shared<Scheduler::Handle>(0);
    *next = scheduler.Every(0.2, 0.2, [&scheduler, &app, opening, next] {
        TemporaryMenu* menu = app.Menu();
        if (menu == nullptr) return;
        scheduler.Cancel(*next);
        if (opening == Opening::Four) {
            menu->Tables().SelectTable(static_cast<int>(MyGameType::FourPlayer));
            app.CurrentScreen()->Button("startGameButton").Click();
        }
        if (opening == Opening::Web) app.CurrentScreen()->Button("Buy50").Click();
        if (opening == Opening::Cashout) app.CurrentScreen()->Button("CashoutButton").Click();
    });
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& ClientProgramOptions() {
    static const std::vector<std::pair<std::string, std::string>> options{
        {"--open start|menu|four|web|cashout|practice",
         "the first screen: start (default), menu, a four-player table, the payment page or "
         "the cash-out panel after a guest sign-in, or the offline practice game"},
        {"--quit-after SECONDS", "close the window after SECONDS seconds"},
        {"--screenshot FILE", "save a PNG picture of the window once drawn, then quit"},
        {"--screenshot-after SECONDS", "with --screenshot: take it after SECONDS seconds"},
        {"--practice-mode classic|master|quick", "rule set of the practice game (default classic)"}};
    return options;
}

int RunClientProgram(int argc, char** argv, const ProgramInfo& info, ClientProgramHooks hooks) {
    CommandLine command;
    if (const auto exit = ParseCommandLine(argc, argv, info, command)) return *exit;
    Options options;
    if (const auto exit = ReadOptions(command, options, hooks)) return *exit;

    DeploymentSettings settings = command.settings;
    std::string error;
    const bool onServices = NetServices::Wanted(settings);
    if (const std::string wrong = NetServices::CheckSettings(settings); !wrong.empty()) {
        std::fprintf(stderr, "tavorin: %s\n", wrong.c_str());
        return 2;
    }
    WalletConnectionFactory connect;
    std::unique_ptr<server::LocalWebServices> webServices;
    if (onServices) {
        // The wallet is the services' (NetWalletService): this client opens no wallet database,
        // and a statement that would reach for one here is refused. The pages are the services' own.
        connect = []() -> std::unique_ptr<sql::SqlConnection> {
            throw sql::SqlError("this client reaches the wallet only through the services");
        };
        if (server::WantsInProcessWebServices(settings)) {
            std::fprintf(stderr,
                         "tavorin: paymentHost and webServiceHost are not set to the services' http address: "
                         "the payment and policy pages are not available\n");
        }
    } else {
        connect = WalletConnections(command, error);
        if (!connect) {
            std::fprintf(stderr, "tavorin: %s\n", error.c_str());
            return 2;
        }
        // The payment and policy pages, when the settings ask for the in-process ones; without
        // them the client still plays, the payment page is then unreachable.
        // The registration pages work on the players' file of the in-process services, and send
        // their codes to the SMS outbox next to it.
        const std::string playersPath = InProcessServices::DefaultPlayersPath();
        server::LocalRegistration registration;
        registration.players = [playersPath] { return sql::OpenSqlite(playersPath); };
        registration.outboxFolder = InProcessServices::FolderOf(playersPath);
        registration.log = [](const std::string& line) { std::fprintf(stderr, "tavorin: %s\n", line.c_str()); };
        webServices = server::StartInProcessWebServices(settings, connect, error, std::move(registration));
        if (!error.empty()) std::fprintf(stderr, "tavorin: the web pages are not available: %s\n", error.c_str());
    }

    // After the command line, so --help and --version work without a display.
    PrepareWebEngine();
    QApplication application(argc, argv);
    QApplication::setApplicationName("Tavorin");

    QtScheduler scheduler;
    FilePreferences preferences(UserDataDirectory() + "/preferences");
    StderrLog log;
    SystemRandom random;
    SystemRandom systemRandom;
    SystemRandom walletKeys;
    wallet::WalletStore walletDatabase(connect, walletKeys);
    std::unique_ptr<InProcessServices> services;
    std::unique_ptr<NetServices> net;
    std::unique_ptr<PlayerBackend> ownBackend;
    std::unique_ptr<RoomClient> ownRoom;
    if (onServices) {
        net = std::make_unique<NetServices>(scheduler, settings, log);
        log.Write("Using the services at " + settings.servicesAddress);
    } else {
        try {
            InProcessServices::Accounts accounts;
            accounts.webServiceHost = settings.webServiceHost;  // the reset links' base address
            accounts.log = [&log](const std::string& line) { log.Write(line); };
            services = std::make_unique<InProcessServices>(scheduler, InProcessServices::DefaultPlayersPath(),
                                                           InProcessServices::StoreThread::Worker, std::move(accounts));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tavorin: the player store cannot be opened: %s\n", e.what());
            return 1;
        }
        ownBackend = services->NewBackend();
        ownRoom = services->NewRoomClient();
    }
    PlayerBackend* const backend = net ? &net->backend() : ownBackend.get();
    RoomClient* const room = net ? static_cast<RoomClient*>(&net->room()) : ownRoom.get();
    // Opponents' pictures and the registration service, with the services in the process too.
    std::unique_ptr<NetHttpClient> ownHttp;
    if (!net) ownHttp = std::make_unique<NetHttpClient>(scheduler);
    HttpClient* const http = net ? &net->http() : ownHttp.get();
    // Coin changes the wallet database has not confirmed survive a quit here and are sent on
    // the next start.
    FileDurableText walletOutbox(UserDataDirectory() + "/wallet-outbox");
    const std::unique_ptr<Scheduler> ownGameClock = hooks.gameClock ? hooks.gameClock(scheduler) : nullptr;
    Scheduler& gameClock = ownGameClock ? *ownGameClock : scheduler;
    // The device credential of the automatic sign-in: a secret, in its own file, never in the
    // preferences.
    FileDurableText signInCredential(UserDataDirectory() + "/sign-in");
    Client client(ClientPorts{gameClock, preferences, log, random, systemRandom, &walletOutbox, &signInCredential},
                  settings);
    // Chat sessions on the main loop's clock, from the same services as the rest.
    if (net) {
        client.SetChatClients([&scheduler, address = settings.servicesAddress](ChatListener& listener) -> std::unique_ptr<ChatClient> {
            return std::make_unique<NetChatClient>(scheduler, address, listener);
        });
    } else {
        client.SetChatClients([&services](ChatListener& listener) { return services->NewChatClient(listener); });
    }
    ThreadWorkQueue walletQueue(scheduler);
    // The schema first: the queue runs jobs in order, so every later statement finds it.
    if (!onServices) {
        walletQueue.Post([&walletDatabase] { walletDatabase.ApplySchema(); },
                         [&log](std::exception_ptr failure) {
                             if (failure) log.Write("The wallet schema could not be applied");
                         });
    }

    QtDevice device;
    QMainWindow window;
    window.setWindowTitle("Tavorin");
    // The room service keeps a session of an app in the background only for its keep-alive
    // time. Declared after the room client, so it goes first.
    QtBackgroundWatch background(window, [room](bool inBackground) { room->SetInBackground(inBackground); });
    QtScreenStack stack(gameClock);
    window.setCentralWidget(stack.Widget());
    window.resize(960, 720);
    ScreenRegistry screens(stack);
    if (const Outcome layouts = QtScreenLayouts::RegisterAll(screens); !layouts) {
        std::fprintf(stderr, "tavorin: %s\n", layouts.error.c_str());
        return 1;
    }

    ClientApp app(ClientAppPorts{
        client,
        *backend,
        *room,
        http,
        walletQueue,
        walletDatabase,
        screens,
        [](Screen& screen, int position) { return MatchScreenLayout::ClockFollower(screen, position); },
        [&stack](WebView::Notifications notifications) -> std::unique_ptr<WebView> {
            return std::make_unique<QtWebView>(stack.Current()->Page(), std::move(notifications));
        },
        [](const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); },
        WebPageScreen::Folders{UserDataDirectory() + "/assets", UserDataDirectory() + "/pages"},
        options.mode,
        &device,
        net ? &net->wallet() : nullptr,
        // No Facebook sign-in on the desktop: the start screen shows no Facebook choice.
        nullptr});

    window.show();
    if (options.opening == Opening::Practice) {
        app.StartPractice();
    } else {
        app.Load(ClientApp::kStartScene);
        if (options.opening != Opening::Start) OpenWhenSignedIn(scheduler, app, client, options.opening);
    }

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

    if (hooks.started) {
        auto quit = [&scheduler](int code) { scheduler.After(0, [code] { QCoreApplication::exit(code); }); };
        hooks.started(ClientProgramParts{scheduler, client, app, *backend, *room, quit});
    }

    const int loopCode = application.exec();
    if (hooks.stopping) hooks.stopping();
    if (!preferences.Save()) {
        std::fprintf(stderr, "tavorin: could not save the preferences to %s\n", preferences.Path().c_str());
    }
    return exitCode != 0 ? exitCode : loopCode;
}

}  // namespace tavorin
