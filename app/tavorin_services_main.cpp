// tavorin-services: the hosted services on the network: the room service, the player store and
// the wallet over one WebSocket endpoint, the payment and policy pages over HTTP.
#include "app/ProgramOptions.h"
#include "platform/Random.h"
#include "platform/TextEscape.h"
#include "services/AccountOutbox.h"
#include "services/WalletStore.h"
#include "services/server/HttpServer.h"
#include "services/server/LocalWebServices.h"
#include "services/server/NodeStorage.h"
#include "services/server/PaymentProvider.h"
#include "services/server/RegistrationPages.h"
#include "services/server/ServiceNode.h"
#include "services/server/WebPages.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

// Starts up in stages: options, payment setup, storage, signal mask, web pages, then the service
// node, after which the main thread only waits for a stop signal. Faults in the options or
// settings exit with 2, before a server starts; a server that cannot start exits with 1.
int main(int argc, char** argv) {
    using namespace tavorin;
    using namespace tavorin::server;
    const ProgramInfo info{
        "tavorin-services",
        "Serves the room service, the player store and the wallet over one WebSocket endpoint, and the payment, "
        "policy and registration pages over HTTP.",
        "[options]",
        {{"--listen ADDRESS", "the address to listen on (default 127.0.0.1)"},
         {"--port N", "the WebSocket port (default 7350; 0 takes a free one)"},
         {"--http-port N", "the port of the payment, policy and registration pages (default 7351; 0 takes a free one)"},
         {"--data DIR",
          "the folder of the SQLite files when connString is empty, and of the SMS and mail outboxes "
          "(default $XDG_DATA_HOME/tavorin-services)"},
         {"--tls-cert FILE", "the certificate chain (PEM) of the endpoint: with --tls-key it serves wss"},
         {"--tls-key FILE", "the certificate's private key (PEM)"},
         {"--keep-alive SECONDS", "a connection silent this long is closed (default 30)"},
         {"--rate N", "requests a second one connection may send on average (default 100)"},
         {"--burst N", "requests one connection may send at once (default 200)"},
         {"--sessions-per-player N", "room sessions one player may hold connected at once (default 4)"},
         {"--redis HOST:PORT", "share the lobby with other nodes through this Redis server"},
         {"--node-id ID", "this node's id among the nodes of the lobby (default: its public address)"},
         {"--public-address URL", "where clients reach this node, sent with its rooms (default: the listening address)"},
         {"--allow-payment-stand-in",
          "without paymentProviderSecret, serve the stand-in payment page that records payments without charging "
          "(a test or demonstration deployment)"}}};
    CommandLine command;
    if (const auto exit = ParseCommandLine(argc, argv, info, command)) return *exit;

    // The reader remembers which arguments were asked for, so each option has to be read before
    // Leftovers is called below. An option added later than that would be rejected as unknown.
    ArgumentReader arguments(command.arguments);
    const bool allowStandIn = arguments.Flag("--allow-payment-stand-in");
    NodeOptions options;
    // A copy: the web host filled in further down changes only the node's settings, not
    // command.settings.
    options.settings = command.settings;
    options.listenAddress = arguments.Value("--listen").value_or("127.0.0.1");
    // The range of 0 to 65535 makes the narrowing cast lossless.
    options.port = static_cast<std::uint16_t>(arguments.Number("--port", 0, 65535).value_or(7350));
    const auto httpPort = static_cast<std::uint16_t>(arguments.Number("--http-port", 0, 65535).value_or(7351));
    // Needed even when connString names a server, because the account outbox is kept in this
    // folder.
    const std::string dataFolder = arguments.Value("--data").value_or(DefaultDataFolder());
    // An empty string stands for an option that was not given, which the pairing test below relies
    // on.
    options.tlsCertificateFile = arguments.Value("--tls-cert").value_or("");
    options.tlsKeyFile = arguments.Value("--tls-key").value_or("");
    options.limits.keepAliveSeconds = static_cast<double>(arguments.Number("--keep-alive", 1, 3600).value_or(30));
    options.limits.framesPerSecond = static_cast<double>(arguments.Number("--rate", 1, 100000).value_or(100));
    options.limits.frameBurst = static_cast<double>(arguments.Number("--burst", 1, 100000).value_or(200));
    options.limits.maxRoomSessionsPerPlayer = static_cast<int>(arguments.Number("--sessions-per-player", 1, 64).value_or(4));
    options.redis = arguments.Value("--redis").value_or("");
    options.nodeId = arguments.Value("--node-id").value_or("");
    options.publicAddress = arguments.Value("--public-address").value_or("");
    options.dataFolder = dataFolder;
    // Checked once after all the reads. Without it a malformed number could pass unnoticed behind
    // its default.
    std::string problem = arguments.Error();
    if (problem.empty()) problem = arguments.Leftovers();
    // Compares two yes-or-no answers: the test is true when exactly one of the files was given.
    // Both or neither is accepted.
    if (problem.empty() && options.tlsCertificateFile.empty() != options.tlsKeyFile.empty()) {
        problem = "--tls-cert and --tls-key go together";
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "tavorin-services: %s (see --help)\n", EscapeForTerminal(problem).c_str());
        return 2;
    }

    // Comes before the storage is opened, so a refused payment setup leaves no database touched.
    if (const Outcome payments = CheckPaymentSetup(command.settings, allowStandIn); !payments) {
        std::fprintf(stderr, "tavorin-services: %s\n", EscapeForTerminal(payments.error).c_str());
        return 2;
    }

    std::optional<NodeStorage> storage;
    if (command.settings.connString.empty()) {
        storage = EmbeddedStorage(dataFolder);
    } else {
        std::string why;
        storage = ServerStorage(command.settings.connString, why);
        if (!storage) {
            // Names where connString was set, so the operator knows which file line or variable to
            // correct.
            std::fprintf(stderr, "tavorin-services: %s: %s\n", command.Origin("connString").c_str(), why.c_str());
            return 2;
        }
    }
    std::fprintf(stderr, "tavorin-services: storage: %s\n", EscapeForTerminal(storage->description).c_str());

    // The signals that stop the services are taken by this thread alone: blocked here before
    // any thread starts, so every thread inherits the mask, and awaited below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // sigwait needs these signals blocked. Left unblocked, their default action would end the
    // process at once and skip the orderly stop at the end.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    SystemRandom random;
    // This store serves both the payment provider and the web pages. The objects from here down
    // refer to earlier ones, so their order of declaration matters: they are destroyed in reverse,
    // users before what they use.
    wallet::WalletStore wallet(storage->wallet, random);
    std::string error;
    const std::unique_ptr<PaymentProvider> provider = MakePaymentProvider(command.settings, wallet);
    WebPages::Options pageOptions;
    // A plain pointer; the unique_ptr above keeps ownership and outlives pages.
    pageOptions.provider = provider.get();
    WebPages pages(wallet, random, command.settings.storeAddress, pageOptions);
    // The registration service's codes go to the SMS outbox in the data folder; its lines name
    // masked numbers only.
    AccountOutbox outbox(dataFolder, [](const std::string& line) {
        std::fprintf(stderr, "tavorin-services: %s\n", EscapeForTerminal(line).c_str());
    });
    RegistrationPages registration(storage->players, outbox);
    HttpServer::Options webOptions;
    webOptions.bindAddress = options.listenAddress;
    // The payment and registration pages wait on a database.
    webOptions.onWorkers = [](const HttpRequest& request) {
        return WebPages::NeedsWallet(request) || RegistrationPages::Handles(request);
    };
    // Registration gets first claim on a request and the other pages take the rest. The handler
    // holds references to both page objects, so they must outlive the server.
    HttpServer web(
        [&pages, &registration](const HttpRequest& request) {
            return RegistrationPages::Handles(request) ? registration.Handle(request) : pages.Handle(request);
        },
        webOptions);
    // The web server starts before the node because its address is settled only by starting: with
    // --http-port 0 the port is not known earlier, and the node's settings may need that address
    // as their web host.
    if (!web.Start(httpPort, error)) {
        std::fprintf(stderr, "tavorin-services: the web pages: %s\n", EscapeForTerminal(error).c_str());
        return 1;
    }
    // The recovery e-mails link to the password page: without a web host of its own the
    // deployment's is this node's HTTP address.
    if (options.settings.webServiceHost == kInProcessHost) options.settings.webServiceHost = web.BaseAddress();
    // The node gets the options here, so changes to them belong above this line.
    ServiceNode node(options, *storage);
    if (!node.Start(error)) {
        std::fprintf(stderr, "tavorin-services: %s\n", EscapeForTerminal(error).c_str());
        return 1;
    }

    // Printed only when both servers are up, so a script that reads this line can connect at once,
    // even to ports picked by the system. Other messages go to stderr, which keeps stdout to this
    // one line.
    std::printf("tavorin-services listening ws=%s http=%s\n", node.Address().c_str(), web.BaseAddress().c_str());
    // Output to a pipe is buffered, and the thread is about to block; without the flush the reader
    // could wait for the line until shutdown.
    std::fflush(stdout);

    int signal = 0;
    // A stop signal that came in during startup has stayed pending and is taken here at once.
    // Either signal leads to the same shutdown, so its number is not looked at.
    sigwait(&stopSignals, &signal);
    std::fprintf(stderr, "tavorin-services: stopping\n");
    // Both servers are stopped while the pages, stores and storage they use still exist; those are
    // destroyed only when main returns.
    web.Stop();
    node.Stop();
    return 0;
}
