/*
 * Gives the wallet component its identity and asks the wallet port for a row, once for each change
 * of player. The row request goes out before the wallet is started, so it is ahead of the first
 * reconciliation.
 */
#include "wallet/GuestWalletBinding.h"

#include "accounts/PlayerSession.h"
#include "platform/Log.h"
#include "wallet/ClientWallet.h"
#include "wallet/WalletService.h"

namespace tavorin {

void GuestWalletBinding::Bind(const std::string& playFabId) {
    ClientWallet& wallet = ports_.wallet;
    const auto coins = ports_.session.myPlayerData.GetCoins();
    // GetCoins answers kNoCoins (-1) for a record without a balance: no row is made from it.
    if (playFabId.empty() || boundPlayer_ == playFabId || !coins || *coins < 0) return;
    // A repeated call for the same player now returns early, without a second request.
    boundPlayer_ = playFabId;
    wallet.Player_Playfab_id = playFabId;
    if (wallet.Player_NickName.empty()) wallet.Player_NickName = ports_.session.nameMy.value_or("");
    const wallet::WalletIdentity identity{wallet.Player_Playfab_id, wallet.Player_NickName, wallet.Player_Email,
                                          wallet.Player_Mobile_number};
    Log& log = ports_.log;
    // The handler captures the log, not this object, so it does not depend on the binding's
    // lifetime.
    ports_.service.Bind(identity, *coins, nullptr,
                        [&log](const std::string& why) { log.Write("Wallet registration failed: " + why); });
    if (!walletStarted_) {
        walletStarted_ = true;
        wallet.Start();
    }
}

}  // namespace tavorin
