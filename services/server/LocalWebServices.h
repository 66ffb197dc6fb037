#pragma once
// The web pages of the default client: the payment page, the policy pages and the download
// page over the client's own wallet database, and the registration web service and password
// reset page over its player database (when it is given), served by an HTTP server inside the
// process on a loopback port chosen at start. The deployment's web hosts that keep their default
// ("http://127.0.0.1:0", the in-process services) are pointed at that port.

#include "config/StaticStrings.h"
#include "platform/Random.h"
#include "services/AccountOutbox.h"
#include "services/WalletStore.h"
#include "services/server/HttpServer.h"
#include "services/server/RegistrationPages.h"
#include "services/server/WebPages.h"

#include <memory>
#include <string>

namespace tavorin::server {

// The setting value that means "the in-process services on a free loopback port".
inline constexpr std::string_view kInProcessHost = "http://127.0.0.1:0";

// Whether paymentHost or webServiceHost asks for the in-process services.
bool WantsInProcessWebServices(const DeploymentSettings& settings);
// Replaces every host setting that asks for the in-process services with `baseAddress`.
void UseInProcessWebServices(DeploymentSettings& settings, const std::string& baseAddress);

// The player database of the registration pages, and where their SMS outbox goes.
struct LocalRegistration {
    // Opens a connection to the players' database; none: the registration pages are not served.
    RegistrationPages::Connect players;
    std::string outboxFolder;
    AccountOutbox::LogLine log;
};

class LocalWebServices {
public:
    // `connect` opens wallet connections (the deployment's wallet setting).
    LocalWebServices(wallet::WalletStore::ConnectionFactory connect, std::string storeAddress,
                     LocalRegistration registration = {});
    ~LocalWebServices();

    // Applies the wallet schema and starts listening on a free loopback port. False with a
    // message in `error` when either fails.
    bool Start(std::string& error);
    void Stop();

    // "http://127.0.0.1:<port>" once started.
    std::string BaseAddress() const { return server_.BaseAddress(); }
    WebPages& Pages() { return pages_; }

private:
    static HttpServer::Options ServerOptions();
    HttpResponse Route(const HttpRequest& request);

    SystemRandom random_;  // row keys and confirm tokens
    wallet::WalletStore wallet_;
    WebPages pages_;
    AccountOutbox outbox_;
    std::unique_ptr<RegistrationPages> registration_;  // none without the players' database
    HttpServer server_;
};

// What the app calls before it builds the client: when a web host setting asks for the
// in-process services, starts them over the wallet of `connect` and points those settings at
// them. Null when no setting asks (nothing to run) and, with a message in `error`, when they
// cannot start; the settings are then left as they were.
std::unique_ptr<LocalWebServices> StartInProcessWebServices(DeploymentSettings& settings,
                                                            wallet::WalletStore::ConnectionFactory connect,
                                                            std::string& error, LocalRegistration registration = {});

}  // namespace tavorin::server
