#pragma once
// The desktop client as a program: the command line, the deployment settings and the choice
// of services (inside the process, or tavorin-services when servicesAddress is set), the
// wallet's ports, the window and its screens, the ClientApp, and the main loop. `tavorin` is
// this and nothing else; a program built around the same client (a scripted test client)
// adds its own options and acts once the app is built, through the hooks.

#include "app/ProgramOptions.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavorin {

class Client;
class ClientApp;
class PlayerBackend;
class RoomClient;
class Scheduler;

// What a caller reaches once the client is built; valid until RunClientProgram returns.
struct ClientProgramParts {
    Scheduler& scheduler;  // the main loop's; the game's timers run on client.scheduler()
    Client& client;
    ClientApp& app;
    PlayerBackend& backend;
    RoomClient& room;
    // Ends the main loop on a later step; the program then returns `code`.
    std::function<void(int code)> quit;
};

struct ClientProgramHooks {
    // Reads the caller's own options, before the arguments nobody took are refused; an error
    // message, empty when they are right. None: the client's options only.
    std::function<std::string(ArgumentReader&)> readOptions;
    // The clock of the game and its screens (turn clocks, bots, the lobby's waits, animations),
    // made over the main loop's; it outlives the client. None: the main loop's itself. The
    // network and the wallet's queue always keep the main loop's time.
    std::function<std::unique_ptr<Scheduler>(Scheduler& loop)> gameClock;
    // Runs once the window is shown and the first screen asked for, before the main loop.
    std::function<void(const ClientProgramParts&)> started;
    // Runs once the main loop has ended, while the parts still live: the caller lets go of
    // them here.
    std::function<void()> stopping;
};

// The client's own options, for a ProgramInfo's help text.
const std::vector<std::pair<std::string, std::string>>& ClientProgramOptions();

// Runs the client to the end of its main loop and answers the program's exit code.
int RunClientProgram(int argc, char** argv, const ProgramInfo& info, ClientProgramHooks hooks = {});

}  // namespace tavorin
