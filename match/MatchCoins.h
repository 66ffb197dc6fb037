#pragma once
// The coins of one match for the local player: the entry fee when the match starts, and the
// prize of a paying place with the first place's win. Each change is told to the wallet first,
// with the balance it leads to (the wallet stores it before anything shows it), then written
// to the player's record (through the player data service, or locally without one). A record
// without a balance (not loaded, or malformed) is never charged or paid from a made-up one,
// nor is a balance that would leave the range of coins.

#include "config/GameTypes.h"
#include "match/MatchPorts.h"
#include "rules/MyPlayerData.h"

namespace tavorin {

class Log;
class PlayerSession;

class MatchCoins {
public:
    MatchCoins(PlayerSession& session, MatchCoinPorts ports, Log& log);

    void ChargeEntryFee(int fee);
    // `first`: the first place, which also counts a win of the table's type.
    void PayPrize(int prize, bool first, MyGameType type);

private:
    void WriteUserData(const MyPlayerData::Entries& entries);

    PlayerSession& session_;
    MatchCoinPorts ports_;
    Log& log_;
};

}  // namespace tavorin
