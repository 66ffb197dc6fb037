#pragma once
// tavorin-sim --clients N --bots B --games G --mode M --seed S: N complete clients and B
// bots play G matches in one process over the in-process room hub and player store on the
// manual clock, every client's board compared with the others' after every move.

#include "config/GameTypes.h"

#include <cstdint>
#include <iosfwd>

namespace tavorin::sim {

struct MultiClientOptions {
    int clients = 2;
    int bots = 0;
    long long games = 1;
    MyGameMode mode = MyGameMode::Classic;
    std::uint64_t seed = 1;
    int fee = 10;
};

// One line per match: placings (or "turn cap reached" for a match the rules let run on
// without end, or the divergence or hang), coins paid and won per human, turns and moves;
// then a summary line with the counts. Returns 0, or 1 when a match diverged or hung (each
// explained on `err`) or a table could not be gathered. A match stopped by the turn cap is
// not a failure.
int RunMultiClient(const MultiClientOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tavorin::sim
