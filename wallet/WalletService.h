#pragma once
// The wallet database as the client's wallet component reaches it: directly (the embedded
// default: the store on a work queue in this process) or through tavorin-services with the
// player's session ticket, where the services hold the database connection and check every
// change.
//
// Every operation answers through exactly one of its callbacks, on a later step of the main
// loop (never inside the call), in call order. `failed` means the outcome is unknown or the
// database could not be reached: the caller may retry. A refusal (a change the wallet will not
// make: outside its limits, a reason it does not accept, too few coins) is final; nothing of
// the operation was written.

#include "protocol/WalletReasons.h"
#include "services/WalletStore.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

// One relative change of the balance, applied once per id.
struct WalletChange {
    std::string id;         // unique per change (the client's outbox makes it)
    std::string playFabId;  // whose balance
    std::int64_t amount = 0;
    std::string reason;     // one of wallet_reason
    std::string room;       // the match's room, for entry fees and prizes
    bool operator==(const WalletChange&) const = default;
};

class WalletService {
public:
    using Failed = std::function<void(const std::string& why)>;

    struct Balance {
        bool hasRow = false;  // the player has a wallet row
        std::int64_t coins = 0;
        bool firstTransactionDone = false;
    };

    struct ChangeResult {
        std::vector<std::string> applied;  // ids applied now or before
        std::vector<std::string> refused;  // ids refused for good (nothing written)
    };

    virtual ~WalletService() = default;

    // The balance of the player's rows and whether the first cash-out is done.
    virtual void ReadBalance(const wallet::WalletIdentity& identity, std::function<void(const Balance&)> done,
                             Failed failed) = 0;
    // Applies each change in order, once per id.
    virtual void ApplyChanges(const std::vector<WalletChange>& changes, std::function<void(const ChangeResult&)> done,
                              Failed failed) = 0;
    // Gives the player a wallet row holding `coins` unless there is one; `done` gets whether
    // the row was made now. Through the services the starting balance is theirs to choose.
    virtual void Bind(const wallet::WalletIdentity& identity, std::int64_t coins, std::function<void(bool made)> done,
                      Failed failed) = 0;
    // Lowers the balance by `coinsTaken` and adds `rupees` to the pending cash-out, in one
    // transaction. `refused` gets the reason when the wallet will not do it.
    virtual void Cashout(const wallet::WalletIdentity& identity, std::int64_t coinsTaken, wallet::Paise rupees,
                         std::function<void()> done, std::function<void(const std::string& why)> refused,
                         Failed failed) = 0;
    // Credits the player's paid payments, marking them `credited`; `done` gets the coins.
    virtual void CreditPayments(const std::string& playFabId, int credited, std::function<void(std::int64_t)> done,
                                Failed failed) = 0;
};

}  // namespace tavorin
