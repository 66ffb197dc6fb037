/*
 * Runs the web pages behind one HTTP server inside the process and points the deployment's
 * settings at it. StartInProcessWebServices builds the object, Start prepares the wallet schema
 * and then listens, and only after that are the placeholder hosts rewritten. Requests arrive at
 * Route, on a worker or on the I/O thread as ServerOptions decides, and go on to the registration
 * pages or to the others.
 */
#include "services/server/LocalWebServices.h"

#include <exception>

namespace tavorin::server {

bool WantsInProcessWebServices(const DeploymentSettings& settings) {
    return settings.paymentHost == kInProcessHost || settings.webServiceHost == kInProcessHost;
}

void UseInProcessWebServices(DeploymentSettings& settings, const std::string& baseAddress) {
    if (settings.paymentHost == kInProcessHost) settings.paymentHost = baseAddress;
    if (settings.webServiceHost == kInProcessHost) settings.webServiceHost = baseAddress;
}

// Members are built in the header's order, and later ones use earlier ones. server_ comes last, so
// it is destroyed first and its threads, which call Route, are joined while the pages still exist.
LocalWebServices::LocalWebServices(wallet::WalletStore::ConnectionFactory connect, std::string storeAddress,
                                   LocalRegistration registration)
    : wallet_(std::move(connect), random_),
      pages_(wallet_, random_, std::move(storeAddress)),
      outbox_(registration.outboxFolder, std::move(registration.log)),
      registration_(registration.players ? std::make_unique<RegistrationPages>(std::move(registration.players), outbox_)
                                         : nullptr),
      server_([this](const HttpRequest& request) { return Route(request); }, ServerOptions()) {}

HttpResponse LocalWebServices::Route(const HttpRequest& request) {
    // Without a players' database registration_ is null, and registration requests fall through to
    // pages_.
    if (registration_ && RegistrationPages::Handles(request)) return registration_->Handle(request);
    return pages_.Handle(request);
}

HttpServer::Options LocalWebServices::ServerOptions() {
    HttpServer::Options options;
    // The payment and registration pages wait on a database; the policy pages are answered at once.
    options.onWorkers = [](const HttpRequest& request) {
        return WebPages::NeedsWallet(request) || RegistrationPages::Handles(request);
    };
    // One player's client: a couple of workers are plenty.
    options.workerThreads = 2;
    return options;
}

LocalWebServices::~LocalWebServices() { Stop(); }

bool LocalWebServices::Start(std::string& error) {
    try {
        wallet_.ApplySchema();
    } catch (const std::exception& failure) {
        error = std::string("the wallet database cannot be prepared: ") + failure.what();
        return false;
    }
    return server_.Start(0, error);
}

void LocalWebServices::Stop() { server_.Stop(); }

std::unique_ptr<LocalWebServices> StartInProcessWebServices(DeploymentSettings& settings,
                                                            wallet::WalletStore::ConnectionFactory connect,
                                                            std::string& error, LocalRegistration registration) {
    // This null leaves `error` untouched, which is how a caller tells "nothing to run" from a
    // failed start.
    if (!WantsInProcessWebServices(settings)) return nullptr;
    if (!connect) {
        error = "the web pages need the wallet database, and its setting is not usable";
        return nullptr;
    }
    auto services = std::make_unique<LocalWebServices>(std::move(connect), settings.storeAddress, std::move(registration));
    if (!services->Start(error)) return nullptr;
    UseInProcessWebServices(settings, services->BaseAddress());
    return services;
}

}  // namespace tavorin::server
