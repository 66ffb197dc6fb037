#pragma once
// One complete client: the ports it talks through, its deployment settings, and the
// long-lived objects that live once per client (the session record first; the online
// session manager, the wallet component and the picture holder join it). Nothing here is a
// process-wide singleton, so tests and the simulator run several clients in one process.

#include "rules/GameManager.h"
#include "rules/StaticStrings.h"

#include <memory>

namespace tavorin {

class Log;
class Preferences;
class Random;
class Scheduler;

struct ClientPorts {
    Scheduler& scheduler;
    Preferences& preferences;
    Log& log;
    Random& random;        // dice, bot lists, made-up statistics: seeded in tests
    Random& systemRandom;  // codes, identifiers and tokens: always the operating system's
};

class Client {
public:
    Client(ClientPorts ports, DeploymentSettings settings);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The session record, created on first access.
    GameManager& gameManager();
    bool HasGameManager() const { return gameManager_ != nullptr; }

    const DeploymentSettings& settings() const { return settings_; }
    Scheduler& scheduler() const { return ports_.scheduler; }
    Preferences& preferences() const { return ports_.preferences; }
    Log& log() const { return ports_.log; }
    Random& random() const { return ports_.random; }
    Random& systemRandom() const { return ports_.systemRandom; }

private:
    ClientPorts ports_;
    const DeploymentSettings settings_;
    std::unique_ptr<GameManager> gameManager_;
};

}  // namespace tavorin
