#pragma once
// The signed-in player's wallet identity, bound by the sign-in flow once the player's record
// has arrived and before the menu opens: the identity is the account id, and a player without
// a wallet row gets one holding the record's balance before the first reconciliation (the
// wallet port answers in call order). Through the services the starting balance and the
// identity are theirs to choose; the figures sent here are then only the embedded default's. The row is made in one transaction that does nothing when
// the player has a row already, so two clients of one player signing in at once make one
// row. The wallet component starts once, with the first identity.
//
// Without a loaded balance a new row would start at 0, and the reconciliation would then
// take the player's coins away: the binding waits for a later sign-in.

#include <string>

namespace tavorin {

class ClientWallet;
class PlayerSession;
class Log;
class WalletService;

class GuestWalletBinding {
public:
    struct Ports {
        PlayerSession& session;
        ClientWallet& wallet;
        WalletService& service;
        Log& log;
    };

    explicit GuestWalletBinding(Ports ports) : ports_(ports) {}

    // The player with account id `playFabId` has signed in and his record has been loaded.
    void Bind(const std::string& playFabId);

private:
    Ports ports_;
    bool walletStarted_ = false;
    std::string boundPlayer_;
};

}  // namespace tavorin
