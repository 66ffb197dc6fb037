// tavorin: the desktop client. By default one client with the hosted services inside the
// process (the player store on an SQLite file in the user's data folder, the room hub, the
// payment and policy pages on a loopback port) and the wallet of the deployment's wallet
// setting; with the servicesAddress setting a client of tavorin-services instead, holding no
// database and serving no pages of its own. The window opens on the start screen;
// --screenshot and --practice-mode open the offline practice game directly, as before the
// menu existed. The program is app/ClientProgram.
#include "app/ClientProgram.h"

int main(int argc, char** argv) {
    using namespace tavorin;
    const ProgramInfo info{"tavorin", "The Tavorin Ludo client.", "[options]", ClientProgramOptions()};
    return RunClientProgram(argc, argv, info);
}
