#pragma once
// The three jobs of tavorin-sim: many all-bot matches with checks, a scenario replay, and
// the games-per-second figures.

#include "config/GameTypes.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace tavorin::sim {

struct GamesOptions {
    long long games = 100;
    int seats = 4;
    MyGameMode mode = MyGameMode::Classic;
    std::uint64_t seed = 1;
    bool fast = false;  // the fast path instead of the controllers
    bool quiet = false; // the summary only
};

// Returns the exit code: 0 when every invariant held, 1 otherwise.
int RunGames(const GamesOptions& options, std::ostream& out);
// Returns 0, or 2 with a message on `err` for a file that cannot be read or played.
int RunReplay(const std::string& path, std::ostream& out, std::ostream& err);
int RunReplayText(const std::string& text, std::ostream& out, std::ostream& err);
int RunBench(double seconds, std::ostream& out);

bool ParseMode(const std::string& text, MyGameMode& mode);

}  // namespace tavorin::sim
