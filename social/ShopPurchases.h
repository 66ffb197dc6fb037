#pragma once
// Buying a phrase pack or an emoji set: the checks, the record of the pack in the player's
// data ("Chats" or "Emoji", one entry ;'<index>' appended per purchase) and the coins spent
// through the wallet with the reason "shop-purchase" and the pack as the change's room.
//
// The order is chosen so that no failure loses coins. The services accept a purchase's coin
// change only as exactly minus the pack's price, once per player and pack; a change giving
// the coins back would be refused. So the pack is written to the player data first, and only
// once the backend has confirmed that write are the coins spent (the wallet keeps the change
// in its outbox until the database has it, so it survives an outage or a quit). A write that
// fails spends nothing and leaves the pack for sale. The price of that order: a quit in the
// moment between the confirmed write and the spend leaves the pack recorded and the coins
// unspent, which loses the player nothing.
//
// One purchase at a time: the next entry is appended to the list as the record holds it, and
// the record takes a pack's entry only once its write is confirmed, so two writes in flight
// would each drop the other's entry.
//
// A record without "Chats" or "Emoji" reads as an empty list (nothing bought yet); the text
// "error" that the record's GetEmoji answers for a missing key is never written back.
//
// This object lives as long as the client, not the shop screen: an answer that comes after
// the screen has gone still spends the coins of the pack it recorded.

#include "platform/PlayerBackend.h"
#include "social/ShopCatalogue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavorin {

class Log;
class PlayerDataService;
class PlayerSession;

// The wallet's half of a purchase: the database is told the change with its reason and the
// pack before the record shows the new balance.
class ShopWallet {
public:
    virtual ~ShopWallet() = default;
    // Spends `price` coins on the pack `room` names ("chat:2"); the record is given
    // `balanceAfter` right after this call.
    virtual void SpendOnPack(std::int64_t price, std::int64_t balanceAfter, std::string_view room) = 0;
};

struct ShopPorts {
    PlayerSession& session;
    PlayerBackend& backend;                   // the pack's write, answered
    PlayerDataService* playerData = nullptr;  // the balance write-back; none: the local record only
    ShopWallet* wallet = nullptr;             // none: the record only
    Log& log;
};

class ShopPurchases {
public:
    // Why a purchase did not start.
    enum class Refusal { None, UnknownPack, AlreadyOwned, Busy, NoBalance, NotEnoughCoins };
    // After a started purchase: true once the pack is recorded and its coins spent, false
    // when the pack's write failed (nothing was spent).
    using Done = std::function<void(bool owned)>;

    explicit ShopPurchases(ShopPorts ports);
    ~ShopPurchases();
    ShopPurchases(const ShopPurchases&) = delete;
    ShopPurchases& operator=(const ShopPurchases&) = delete;

    // The bought-pack list of `kind` as the record holds it; "" when the key is missing.
    std::string BoughtList(ShopPack kind) const;
    bool Owns(ShopPack kind, int index) const;
    bool Busy() const { return busy_; }

    // Checks the purchase and starts it; `done` runs on a later step only when it started
    // (Refusal::None).
    Refusal Buy(ShopPack kind, int index, Done done);

    // The pack's write alone: the list as the record holds it, followed by ;'<index>'. The
    // record takes the new list when the backend has confirmed it (the key added when the
    // record lacked it); `written` gets whether it was.
    void updateBoughtChats(int index, std::function<void(bool written)> written);
    void UpdateBoughtEmojis(int index, std::function<void(bool written)> written);

    // The text shown for a refusal, with the pack's price where it matters.
    static std::string RefusalText(Refusal refusal, int price, std::int64_t balance);
    static constexpr std::string_view kWriteFailedText =
        "The purchase could not be recorded. No coins were spent; please try again.";

    // The record's balance; none while it holds none (not loaded, or malformed).
    std::optional<std::int64_t> Balance() const;

private:
    void RecordPack(ShopPack kind, int index, std::function<void(bool written)> written);
    void Spend(ShopPack kind, int index);

    ShopPorts ports_;
    bool busy_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
