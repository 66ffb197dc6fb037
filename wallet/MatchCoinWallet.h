#pragma once
// The match's entry fee and prize reach the wallet database through the wallet component:
// this adds the change to the database, with its reason and the match's room; the match
// writes the player data record next.

#include "match/MatchPorts.h"
#include "wallet/ClientWallet.h"

namespace tavorin {

class MatchCoinWallet final : public CoinWallet {
public:
    explicit MatchCoinWallet(ClientWallet& wallet) : wallet_(wallet) {}
    void UpdateScore(const Change& change) override {
        const std::string_view reason =
            change.reason == Reason::Prize ? wallet_reason::kPrize : wallet_reason::kEntryFee;
        wallet_.ChangeDatabaseCoins(change.delta, change.balanceAfter, reason, change.room);
    }

private:
    ClientWallet& wallet_;
};

}  // namespace tavorin
