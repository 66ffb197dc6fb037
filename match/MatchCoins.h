#pragma once
// The coins of one match for the local player: the entry fee when the match starts, and the
// prize of a paying place with the first place's win. Each change is told to the wallet first,
// with the balance it leads to (the wallet stores it before anything shows it), then written
// to the player's record (through the player data service, or locally without one). A record
// without a balance (not loaded, or malformed) is never charged or paid from a made-up one,
// nor is a balance that would leave the range of coins.
//
// Each change names the match's room, as the room snapshot has it when the fee is charged
// (the prize of the same match names the same room, wherever the room client is by then).

#include "config/GameTypes.h"
#include "match/MatchPorts.h"
#include "rules/MyPlayerData.h"

#include <string>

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
    // The match's room name: the one noted with the fee, else the current room's.
    const std::string& RoomName();

    PlayerSession& session_;
    MatchCoinPorts ports_;
    Log& log_;
    std::string roomName_;
};

}  // namespace tavorin
