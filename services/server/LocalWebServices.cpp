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

LocalWebServices::LocalWebServices(wallet::WalletStore::ConnectionFactory connect, std::string storeAddress)
    : wallet_(std::move(connect), random_),
      pages_(wallet_, random_, std::move(storeAddress)),
      server_([this](const HttpRequest& request) { return pages_.Handle(request); }, ServerOptions()) {}

HttpServer::Options LocalWebServices::ServerOptions() {
    HttpServer::Options options;
    // The payment pages wait on the wallet file; the policy pages are answered at once.
    options.onWorkers = &WebPages::NeedsWallet;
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
                                                            std::string& error) {
    if (!WantsInProcessWebServices(settings)) return nullptr;
    if (!connect) {
        error = "the web pages need the wallet database, and its setting is not usable";
        return nullptr;
    }
    auto services = std::make_unique<LocalWebServices>(std::move(connect), settings.storeAddress);
    if (!services->Start(error)) return nullptr;
    UseInProcessWebServices(settings, services->BaseAddress());
    return services;
}

}  // namespace tavorin::server
