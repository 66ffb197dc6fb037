#pragma once
// The checks of every wallet operation made through the services, in front of the wallet
// store. Synchronous and free of any transport: it runs on the worker that owns the database
// connections, one operation at a time.
//
// The player is always the one the session ticket stands for (the caller passes it); nothing
// a client sends names another player. A coin change is applied only with a reason the
// services know and only when that reason's check holds; the check runs inside the change's
// own transaction, so "once" holds with two devices or two nodes at once:
//   entry-fee   minus the fee of a room the match ledger saw the player seated in, once per
//               player and room;
//   prize       the prize of a room whose first finisher the ledger has as this player, once;
//   name-grant  StaticStrings::addCoinsHackAmount, only while the addCoinsHackString setting
//               is set, once per player;
//   facebook-link  StaticStrings::CoinsForLinkToFacebook, only for an account the player store
//               has a Facebook identity linked to, once per player and once per Facebook user
//               (an identity moved from account to account earns it once);
//   shop-purchase  minus the price of the shop's pack that `room` names, "chat:<index>"
//               (StaticStrings::chatPrices) or "emoji:<index>" (StaticStrings::emojisPrices),
//               once per player and pack, and only from a balance that holds the price.
// Anything else is refused. A refusal is final: nothing of the change was written, and the
// client drops it. A change from an outbox written before changes carried reasons has none
// and is refused here; such outboxes belong to the embedded default, which applies its
// changes directly and never through the services.
//
// Cash-outs are paid to the mobile number of the player's wallet row, never to one a client
// sends, and only up to the balance (the store's check). Binding chooses the starting balance
// by how the account signs in (a Facebook account's starting coins, the guest's for every other)
// and takes the nickname the caller read from the player store.
// Each applied change is recorded with its reason and room (wallet_change_reasons).

#include "config/StaticStrings.h"
#include "services/WalletStore.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tavorin::wallet {

class WalletGate {
public:
    struct Change {
        std::string id;
        std::int64_t amount = 0;
        std::string reason;
        std::string room;
    };
    struct Refused {
        std::string id;
        std::string why;
    };
    struct ChangeResult {
        std::vector<std::string> applied;  // applied now or before
        std::vector<Refused> refused;      // for good
    };
    struct Balance {
        bool hasRow = false;
        std::int64_t coins = 0;
        bool firstTransactionDone = false;
    };

    // The longest change id (the column's width) and room name the gate takes.
    static constexpr std::size_t kMaxChangeIdBytes = 64;
    static constexpr std::size_t kMaxRoomBytes = 128;

    // Seconds since 1970, the time the ledger notes a match's start with.
    using Clock = std::function<std::int64_t()>;
    static std::int64_t SystemSeconds();

    // How long after its match started a prize may wait for the room's finish to be recorded:
    // the finish travels on the room's connection (and is written by the room's node), the
    // claim on the wallet's, so the claim can come first. Within this time such a claim fails
    // as "not yet" (WalletNotYet, the caller answers "unavailable" and the client sends it again);
    // after it, or for a match never started, it is refused for good.
    static constexpr std::int64_t kFinishWaitSeconds = 120;

    // The Facebook user linked to a player's account, as the player store has it (read on the
    // thread that applies the changes); none: no player has one.
    using FacebookLink = std::function<std::optional<std::string>(const std::string& player)>;

    WalletGate(WalletStore& store, const DeploymentSettings& settings, Clock clock = SystemSeconds,
               FacebookLink facebookLink = {})
        : store_(store), settings_(settings), clock_(std::move(clock)), facebookLink_(std::move(facebookLink)) {}

    Balance ReadBalance(const std::string& player);
    // Each change in order; one refused does not hold the others back. Database failures
    // throw (SqlError): the caller answers "failed" and the client sends the list again.
    ChangeResult ApplyChanges(const std::string& player, const std::vector<Change>& changes);
    // True when the row was made now. `identity` is the player's as the player store has it (the
    // name it plays under, and a number's account's e-mail address and mobile number, where a
    // cash-out is paid); `facebookAccount`: the account signs in with Facebook.
    bool Bind(const WalletIdentity& identity, bool facebookAccount = false);
    // Throws WalletRefusal when the wallet will not do it: more coins than the balance, fewer
    // cashed out than the minimum, or rupees that are not the rate of the coins cashed out (the
    // coins taken less the free registration coins of a first cash-out), so a client cannot
    // name its own price.
    void Cashout(const std::string& player, std::int64_t coinsTaken, Paise rupees);
    // Credits the player's paid payments, each once (the store claims each row by its key).
    // Only with the mark the client's payment check writes: any other would leave a row
    // looking paid and uncredited, or unpaid.
    std::int64_t CreditPayments(const std::string& player, int credited);
    static constexpr int kCreditedMark = 2;

private:
    // Checks `change` inside its transaction and records its reason; throws WalletRefusal.
    void Check(sql::SqlConnection& connection, const std::string& player, const Change& change) const;
    static void CheckEntryFee(sql::SqlConnection& connection, const std::string& player, const Change& change);
    void CheckPrize(sql::SqlConnection& connection, const std::string& player, const Change& change) const;
    void CheckNameGrant(sql::SqlConnection& connection, const std::string& player, const Change& change) const;
    void CheckFacebookLink(sql::SqlConnection& connection, const std::string& player, const Change& change) const;
    static void CheckShopPurchase(sql::SqlConnection& connection, const std::string& player, const Change& change);

    WalletStore& store_;
    const DeploymentSettings& settings_;
    Clock clock_;
    FacebookLink facebookLink_;
};

// A change that cannot be decided yet (a prize whose room's finish is still on its way): nothing
// was written, and the same change may be sent again.
class WalletNotYet : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tavorin::wallet
