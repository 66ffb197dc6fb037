// tavorin: the desktop client.
#include "app/ProgramOptions.h"

int main(int argc, char** argv) {
    using namespace tavorin;
    const ProgramInfo info{"tavorin", "The Tavorin Ludo client.", "[options]", {}};
    CommandLine command;
    if (const auto exit = ParseCommandLine(argc, argv, info, command)) return *exit;
    return 0;
}
