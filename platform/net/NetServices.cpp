#include "platform/net/NetServices.h"

#include <QUrl>

namespace tavorin {

std::string NetServices::CheckSettings(const DeploymentSettings& settings) {
    if (!Wanted(settings)) return {};
    const QUrl url(QString::fromStdString(settings.servicesAddress), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "ws" && url.scheme() != "wss") || url.host().isEmpty() || url.port() <= 0) {
        return "servicesAddress must be ws://host:port or wss://host:port";
    }
    // The services hold the wallet's connection and check every change: a client that also
    // had one could write around them.
    if (!settings.connString.empty()) {
        return "connString and servicesAddress are both set: a client on the services holds no database "
               "setting; remove connString";
    }
    return {};
}

NetServices::NetServices(Scheduler& scheduler, const DeploymentSettings& settings, Log& log, ServiceTiming timing)
    : backend_(scheduler, settings.servicesAddress, timing, &log),
      room_(scheduler, settings.servicesAddress, timing),
      wallet_(backend_),
      http_(scheduler) {}

}  // namespace tavorin
