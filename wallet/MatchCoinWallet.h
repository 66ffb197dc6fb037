#pragma once
// The match's entry fee and prize reach the wallet database through the wallet component:
// the match has written the player data record; this adds the change to the database.

#include "match/MatchPorts.h"
#include "wallet/ClientWallet.h"

namespace tavorin {

class MatchCoinWallet final : public CoinWallet {
public:
    explicit MatchCoinWallet(ClientWallet& wallet) : wallet_(wallet) {}
    void UpdateScore(const Change& change) override { wallet_.ChangeDatabaseCoins(change.delta); }

private:
    ClientWallet& wallet_;
};

}  // namespace tavorin
