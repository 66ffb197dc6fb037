#pragma once
// The signed-in player's wallet identity, bound when the menu opens: the identity is the
// account id, and a player without a wallet row gets one holding the record's balance before
// the first reconciliation (the wallet queue keeps that order). The wallet component starts
// once, with the first identity.
//
// Without a loaded balance a new row would start at 0, and the reconciliation would then
// take the player's coins away: the binding waits for a later opening of the menu.

#include <string>

namespace tavorin {

class ClientWallet;
class PlayerSession;
class Log;
class PlayFabManager;
class WorkQueue;
namespace wallet {
class WalletStore;
}

class GuestWalletBinding {
public:
    struct Ports {
        PlayFabManager& manager;
        PlayerSession& session;
        ClientWallet& wallet;
        WorkQueue& walletQueue;
        wallet::WalletStore& walletDatabase;
        Log& log;
    };

    explicit GuestWalletBinding(Ports ports) : ports_(ports) {}

    // The menu has opened.
    void Bind();

private:
    Ports ports_;
    bool walletStarted_ = false;
    std::string boundPlayer_;
};

}  // namespace tavorin
