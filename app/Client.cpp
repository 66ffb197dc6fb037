#include "app/Client.h"

namespace tavorin {

Client::Client(ClientPorts ports, DeploymentSettings settings) : ports_(ports), settings_(std::move(settings)) {}

Client::~Client() = default;

GameManager& Client::gameManager() {
    if (!gameManager_) gameManager_ = std::make_unique<GameManager>();
    return *gameManager_;
}

}  // namespace tavorin
