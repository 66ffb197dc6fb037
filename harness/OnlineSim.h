#pragma once
// tavorin-sim --online --people P --table two|four|private --mode M --fee F: P clients sign
// in as guests over one in-process hub and store on the manual clock, choose the same table
// and play it to the end through the real matchmaking, lobby and bots. Prints the timeline
// (room created, players joined, bot timer armed and fired, bots added, match screen opened,
// first turn) and the result.

#include "config/GameTypes.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace tavorin::sim {

struct OnlineOptions {
    int people = 1;
    MyGameType table = MyGameType::FourPlayer;
    MyGameMode mode = MyGameMode::Classic;
    int fee = 10;
    std::uint64_t seed = 1;
};

bool ParseTable(const std::string& text, MyGameType& table);

// 0 when the match ended with every board equal; 1 on a divergence, a hang or a failed step;
// 2 for options that make no table.
int RunOnline(const OnlineOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tavorin::sim
