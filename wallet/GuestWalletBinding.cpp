#include "wallet/GuestWalletBinding.h"

#include "accounts/PlayerSession.h"
#include "platform/Log.h"
#include "platform/WorkQueue.h"
#include "services/WalletStore.h"
#include "wallet/ClientWallet.h"

namespace tavorin {

void GuestWalletBinding::Bind(const std::string& playFabId) {
    ClientWallet& wallet = ports_.wallet;
    const auto coins = ports_.session.myPlayerData.GetCoins();
    // GetCoins answers kNoCoins (-1) for a record without a balance: no row is made from it.
    if (playFabId.empty() || boundPlayer_ == playFabId || !coins || *coins < 0) return;
    boundPlayer_ = playFabId;
    wallet.Player_Playfab_id = playFabId;
    if (wallet.Player_NickName.empty()) wallet.Player_NickName = ports_.session.nameMy.value_or("");
    const wallet::WalletIdentity identity{wallet.Player_Playfab_id, wallet.Player_NickName, wallet.Player_Email,
                                          wallet.Player_Mobile_number};
    const std::int64_t balance = *coins;
    wallet::WalletStore& database = ports_.walletDatabase;
    Log& log = ports_.log;
    ports_.walletQueue.Post(
        [&database, identity, balance] { database.BindWallet(identity, balance); },
        [&log](std::exception_ptr error) {
            if (!error) return;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                log.Write(std::string("Wallet registration failed: ") + e.what());
            }
        });
    if (!walletStarted_) {
        walletStarted_ = true;
        wallet.Start();
    }
}

}  // namespace tavorin
