/*
 * Changes the local player's record for a match: the fee with one more game played, or a prize
 * with the earnings and perhaps a win. Both paths read the record, work out every new total and
 * stop with a log line if one can't be formed, so a refusal changes nothing. Neither remembers an
 * earlier call: calling twice charges or pays twice.
 */
#include "match/MatchCoins.h"

#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "platform/Log.h"
#include "platform/RoomClient.h"

namespace tavorin {

MatchCoins::MatchCoins(PlayerSession& session, MatchCoinPorts ports, Log& log)
    : session_(session), ports_(ports), log_(log) {}

// The entries hold new totals, not differences, so they must be computed from the record as it
// stands just before this call.
void MatchCoins::WriteUserData(const MyPlayerData::Entries& entries) {
    if (ports_.playerData) {
        ports_.playerData->UpdateUserData(entries);
    } else {
        session_.myPlayerData.ApplyLocalUpdate(entries);
    }
}

const std::string& MatchCoins::RoomName() {
    // An empty name is looked up again on the next call; once found, it is kept for the rest of
    // the match.
    if (roomName_.empty() && ports_.room) {
        if (const RoomSnapshot* room = ports_.room->CurrentRoom()) roomName_ = room->name;
    }
    return roomName_;
}

void MatchCoins::ChargeEntryFee(int fee) {
    const MyPlayerData& data = session_.myPlayerData;
    const auto coins = data.GetCoins();
    const auto played = data.GetPlayedGamesCount();
    if (!coins || *coins == MyPlayerData::kNoCoins || !played) {
        log_.Write("Entry fee not charged: the player data has no balance or games count");
        return;
    }
    // The fee is widened to 64 bits before its sign is turned. With a balance of 500 and a fee of
    // 100, the change is -100 and the new total 400.
    const auto after = MyPlayerData::AddAmounts(*coins, -std::int64_t{fee});
    if (!after) {
        log_.Write("Entry fee not charged: the balance would leave the range of coins");
        return;
    }
    if (ports_.wallet) ports_.wallet->UpdateScore({CoinWallet::Reason::EntryFee, -std::int64_t{fee}, *after, RoomName()});
    WriteUserData({{std::string(MyPlayerData::CoinsKey), std::to_string(*after)},
                   {std::string(MyPlayerData::GamesPlayedKey), std::to_string(*played + 1)}});
}

void MatchCoins::PayPrize(int prize, bool first, MyGameType type) {
    const MyPlayerData& data = session_.myPlayerData;
    const auto coins = data.GetCoins();
    const auto earnings = data.GetTotalEarnings();
    if (!coins || *coins == MyPlayerData::kNoCoins || !earnings) {
        log_.Write("Prize not paid: the player data has no balance or earnings");
        return;
    }
    const auto after = MyPlayerData::AddAmounts(*coins, prize);
    const auto earned = MyPlayerData::AddAmounts(*earnings, prize);
    // Both sums must hold before either is used, so the balance never grows without the earnings.
    if (!after || !earned) {
        log_.Write("Prize not paid: the balance or the earnings would leave the range of coins");
        return;
    }
    MyPlayerData::Entries entries{{std::string(MyPlayerData::CoinsKey), std::to_string(*after)},
                                  {std::string(MyPlayerData::TotalEarningsKey), std::to_string(*earned)}};
    if (first) {
        if (type == MyGameType::TwoPlayer) {
            // A missing win count only leaves out the win; the prize is still paid.
            if (const auto wins = data.GetTwoPlayerWins()) {
                entries.emplace_back(std::string(MyPlayerData::TwoPlayerWinsKey), std::to_string(*wins + 1));
            }
        } else if (type == MyGameType::FourPlayer) {
            if (const auto wins = data.GetFourPlayerWins()) {
                entries.emplace_back(std::string(MyPlayerData::FourPlayerWinsKey), std::to_string(*wins + 1));
            }
        }
    }
    if (ports_.wallet) ports_.wallet->UpdateScore({CoinWallet::Reason::Prize, prize, *after, RoomName()});
    WriteUserData(entries);
}

}  // namespace tavorin
