#pragma once
// The three jobs of tavorin-sim: many all-bot matches with checks, a scenario replay, and
// the games-per-second figures.

#include "config/GameTypes.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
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

// The games-per-second figures: all-bot matches on the fast path in every mode with four
// and two seats, and a few through the match controller, on one thread with the board
// checks off; games, rolls and (where the processor's counter can be read) instructions per
// roll, and the share of dead boards.
struct BenchOptions {
    long long games = 20000;         // fast-path matches a line
    long long controllerGames = 100; // match-controller matches a line; 0 for none
    std::optional<MyGameMode> mode;  // only this mode
    std::optional<int> seats;        // only this seat count
};
// The matches of a line cycle through this many set-ups of their own.
inline constexpr std::size_t kBenchSetups = 4096;
int RunBench(const BenchOptions& options, std::ostream& out);

bool ParseMode(const std::string& text, MyGameMode& mode);

}  // namespace tavorin::sim
