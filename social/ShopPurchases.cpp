/*
 * Sells packs in two steps: the pack is recorded at the backend first, and coins are spent only
 * once that write is confirmed. Buy runs the checks and sets busy_, RecordPack writes the extended
 * list and updates the session's record, and Spend books the price. Ownership and balance are both
 * read from the session's player data, which therefore has to be loaded before a purchase can
 * pass.
 */
#include "social/ShopPurchases.h"

#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "platform/Log.h"
#include "rules/MyPlayerData.h"

namespace tavorin {

ShopPurchases::ShopPurchases(ShopPorts ports) : ports_(ports) {}

ShopPurchases::~ShopPurchases() = default;

std::string ShopPurchases::BoughtList(ShopPack kind) const {
    return ports_.session.myPlayerData.Value(ShopPackKey(kind)).value_or("");
}

bool ShopPurchases::Owns(ShopPack kind, int index) const { return MyPlayerData::OwnsPack(BoughtList(kind), index); }

std::optional<std::int64_t> ShopPurchases::Balance() const {
    const MyPlayerData& data = ports_.session.myPlayerData;
    // GetCoins answers -1 for a missing key as for a stored -1: only a stored balance counts.
    if (!data.Has(MyPlayerData::CoinsKey)) return std::nullopt;
    return data.GetCoins();
}

std::string ShopPurchases::RefusalText(Refusal refusal, int price, std::int64_t balance) {
    switch (refusal) {
        case Refusal::None: return {};
        case Refusal::UnknownPack: return "This pack is not sold here.";
        case Refusal::AlreadyOwned: return "You own this pack already.";
        case Refusal::Busy: return "Another purchase is still being recorded. Please wait a moment.";
        case Refusal::NoBalance: return "Your coins are still loading. Please try again in a moment.";
        case Refusal::NotEnoughCoins:
            return "You do not have enough coins for this pack: it costs " + GroupThousands(price) + " coins, you have " +
                   GroupThousands(balance) + ".";
    }
    return {};
}

// The checks run in a fixed order and the first that fails names the refusal. `done` is called
// only after Refusal::None, when the backend has replied; any other result is the whole answer.
ShopPurchases::Refusal ShopPurchases::Buy(ShopPack kind, int index, Done done) {
    if (index < 0 || index >= ShopPackCount(kind)) return Refusal::UnknownPack;
    if (Owns(kind, index)) return Refusal::AlreadyOwned;
    // RecordPack extends the list known locally, which changes only on confirmation. A second
    // purchase started earlier would build on the old list, and its write would drop the first
    // pack.
    if (busy_) return Refusal::Busy;
    const auto balance = Balance();
    if (!balance) return Refusal::NoBalance;
    // A balance equal to the price is enough: 1000 coins buy a pack at 1000.
    if (ShopPackPrice(kind, index) > *balance) return Refusal::NotEnoughCoins;
    busy_ = true;
    RecordPack(kind, index, [this, kind, index, done = std::move(done)](bool written) {
        // Cleared before `done` runs, so the callback may start the next purchase.
        busy_ = false;
        if (written) Spend(kind, index);
        if (done) done(written);
    });
    return Refusal::None;
}

// Goes straight to RecordPack: ownership, balance and busy_ are not checked here and no coins are
// spent. The same holds for UpdateBoughtEmojis.
void ShopPurchases::updateBoughtChats(int index, std::function<void(bool written)> written) {
    RecordPack(ShopPack::Chat, index, std::move(written));
}

void ShopPurchases::UpdateBoughtEmojis(int index, std::function<void(bool written)> written) {
    RecordPack(ShopPack::Emoji, index, std::move(written));
}

void ShopPurchases::RecordPack(ShopPack kind, int index, std::function<void(bool written)> written) {
    const std::string key(ShopPackKey(kind));
    // The backend receives the whole list under the key, not just the new index, so the packs
    // bought earlier have to be part of it.
    const std::string list = MyPlayerData::AppendPack(BoughtList(kind), index);
    std::weak_ptr<int> alive = alive_;
    ports_.backend.UpdateUserData(
        {{key, list}}, UserDataPermission::Public,
        [this, alive, key, list, written] {
            if (alive.expired()) return;
            // The confirmed list is the record's now, also when it lacked the key: the next
            // purchase appends to it, and the match's chat window offers the pack.
            if (auto* data = ports_.session.myPlayerData.MutableData()) (*data)[key] = list;
            if (written) written(true);
        },
        [this, alive, written](const std::string& message) {
            if (alive.expired()) return;
            ports_.log.Write("Data updated error " + message);
            if (written) written(false);
        });
}

void ShopPurchases::Spend(ShopPack kind, int index) {
    const int price = ShopPackPrice(kind, index);
    const std::string room = ShopPackRoom(kind, index);
    // Read again rather than passed on from Buy, since the balance may have changed while the
    // write was under way. The price is widened to 64 bits before it is negated: 1000 coins and a
    // price of 250 give 750.
    const auto balance = Balance();
    const auto after = balance ? MyPlayerData::AddAmounts(*balance, -std::int64_t{price}) : std::nullopt;
    if (!after) {
        ports_.log.Write("Shop: " + room + " is recorded but the balance is gone; no coins spent");
        return;
    }
    // The wallet gets both the price and the resulting balance, before the player data below takes
    // over the new value.
    if (ports_.wallet) ports_.wallet->SpendOnPack(price, *after, room);
    const MyPlayerData::Entries entries{{std::string(MyPlayerData::CoinsKey), std::to_string(*after)}};
    if (ports_.playerData) {
        ports_.playerData->UpdateUserData(entries);
    } else {
        // Without a player data service the new balance goes directly into the session's record,
        // so the next Balance call sees it.
        ports_.session.myPlayerData.ApplyLocalUpdate(entries);
    }
    ports_.log.Write("Shop: bought " + room + " for " + std::to_string(price) + " coins");
}

}  // namespace tavorin
