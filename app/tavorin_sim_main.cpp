// tavorin-sim: headless matches through the real game code on a manual clock.
#include "app/ProgramOptions.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace tavorin;
    const ProgramInfo info{"tavorin-sim", "Plays Ludo matches headless, at full speed, through the game's own code.",
                           "[options]", {}};
    CommandLine command;
    // A returned value means the command line already settled the run, so it becomes the exit
    // status and nothing below executes.
    if (const auto exit = ParseCommandLine(argc, argv, info, command)) return *exit;
    ArgumentReader reader(command.arguments);
    // Arguments nobody consumed end the run with status 2 and a message on stderr, leaving stdout
    // empty.
    if (const std::string left = reader.Leftovers(); !left.empty()) {
        std::fprintf(stderr, "tavorin-sim: %s (see --help)\n", left.c_str());
        return 2;
    }
    std::fputs(HelpText(info).c_str(), stdout);
    return 0;
}
