#pragma once
// tavorin-sim --clients N --bots B --games G --mode M --seed S: N complete clients and B
// bots play G matches in one process over the in-process room hub and player store on the
// manual clock, every client's board compared with the others' after every move.

#include "rules/GameTypes.h"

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

// One line per match: placings, and coins paid and won per human. Returns 0, or 1 at the
// first divergence (with the move at which it happened) or a match that did not end.
int RunMultiClient(const MultiClientOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tavorin::sim
