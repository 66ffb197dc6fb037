/*
 * Decides whether a wallet operation may go ahead and hands those that pass to the wallet store.
 * ApplyChanges gives the store a callback, which the store runs inside the change's transaction,
 * so the marks a check makes and the coins it allows are committed together or not at all. A check
 * passes by returning and refuses by throwing WalletRefusal, which ApplyChanges turns into an
 * entry of the refused list. Binding, cash-outs and payment credits have no such callback: their
 * values are chosen or tested here before the store is called.
 */
#include "services/WalletGate.h"

#include "protocol/WalletReasons.h"

#include <chrono>
#include <string_view>

namespace tavorin::wallet {

using sql::Result;
using sql::SqlConnection;
using sql::Value;

namespace {

Value Text(const std::string& text) { return Value{text}; }
Value Int(std::int64_t number) { return Value{number}; }

// The price of the pack a shop purchase names: "chat:<index>" or "emoji:<index>", the index one
// digit within its price list, so that one pack has one name only; none for anything else.
std::optional<std::int64_t> PackPrice(std::string_view pack) {
    const auto priceIn = [pack](std::string_view prefix, const auto& prices) -> std::optional<std::int64_t> {
        // The exact length keeps the names unique. "chat:2" is the five-character prefix and one
        // digit; "chat:02" is one character too long and has no price. Were it accepted, the same
        // pack could be bought again under a second name.
        if (pack.size() != prefix.size() + 1 || pack.substr(0, prefix.size()) != prefix) return std::nullopt;
        const char digit = pack.back();
        if (digit < '0' || digit > '9') return std::nullopt;
        const auto index = static_cast<std::size_t>(digit - '0');
        if (index >= prices.size()) return std::nullopt;
        return prices[index];
    };
    if (auto price = priceIn("chat:", StaticStrings::chatPrices)) return price;
    return priceIn("emoji:", StaticStrings::emojisPrices);
}

}  // namespace

WalletGate::Balance WalletGate::ReadBalance(const std::string& player) {
    Balance balance;
    const auto sum = store_.SumCoins(player);
    // SumCoins gives no value for a player without rows, so hasRow tells that player apart from
    // one whose coins add up to 0.
    balance.hasRow = sum.has_value();
    balance.coins = sum.value_or(0);
    balance.firstTransactionDone = store_.FirstTransactionDone(player);
    return balance;
}

WalletGate::ChangeResult WalletGate::ApplyChanges(const std::string& player, const std::vector<Change>& changes) {
    ChangeResult result;
    for (const Change& change : changes) {
        // Refused before the store is reached: the id is the key by which the store recognises a
        // change it has already applied, so every change needs its own.
        if (change.id.empty() || change.id.size() > kMaxChangeIdBytes) {
            result.refused.push_back({change.id, "a change needs an id of 1 to 64 bytes"});
            continue;
        }
        // Only WalletRefusal is caught here. WalletNotYet or a database error leaves the loop and
        // the result is lost, but the changes before it stay committed; when the list is sent
        // again they are reported as applied.
        try {
            // For an id already recorded the store returns false without running the callback or
            // moving coins. The return value is not looked at, because a repeated change counts as
            // applied too.
            store_.ApplyChange(change.id, player, change.amount,
                               [this, &player, &change](SqlConnection& connection) { Check(connection, player, change); });
            result.applied.push_back(change.id);
        } catch (const WalletRefusal& refusal) {
            result.refused.push_back({change.id, refusal.what()});
        }
    }
    return result;
}

// Runs after the store has inserted the change's id and before it moves the coins. Anything thrown
// from here abandons the transaction, and the id with it, so the same id can be sent again.
void WalletGate::Check(SqlConnection& connection, const std::string& player, const Change& change) const {
    if (change.room.size() > kMaxRoomBytes) throw WalletRefusal("the room name is too long");
    // The store skips the coin movement when the player has no wallet row, yet still commits the
    // change as applied. This test keeps a change from being used up that way.
    if (connection.Execute("SELECT row_id FROM razuvoded_players WHERE PlayFavID = ?", {Text(player)}).Empty()) {
        throw WalletRefusal("the player has no wallet row");
    }
    if (change.reason == wallet_reason::kEntryFee) {
        CheckEntryFee(connection, player, change);
    } else if (change.reason == wallet_reason::kPrize) {
        CheckPrize(connection, player, change);
    } else if (change.reason == wallet_reason::kNameGrant) {
        CheckNameGrant(connection, player, change);
    } else if (change.reason == wallet_reason::kFacebookLink) {
        CheckFacebookLink(connection, player, change);
    } else if (change.reason == wallet_reason::kShopPurchase) {
        CheckShopPurchase(connection, player, change);
    } else {
        throw WalletRefusal(change.reason.empty() ? "a change without a reason is refused"
                                                  : "not a reason the wallet knows: " + change.reason);
    }
    // Reached only when the reason's own check has returned, so a refused change leaves no record
    // here.
    connection.Execute("INSERT INTO wallet_change_reasons (change_id, reason, room_name) VALUES (?, ?, ?)",
                       {Text(change.id), Text(change.reason), Text(change.room)});
}

// One change pays for one seat. If the player sat in two matches of the same room name, both with
// a fee of 50, the first -50 marks the earlier match, the second passes over it and marks the
// later one, and a third is refused as paid already.
void WalletGate::CheckEntryFee(SqlConnection& connection, const std::string& player, const Change& change) {
    // Every room of that name (names come round again) in which the ledger seated the player.
    const Result seats = connection.Execute(
        "SELECT s.match_id AS match_id, s.fee_paid AS fee_paid, m.fee AS fee FROM wallet_match_seats s "
        "JOIN wallet_matches m ON m.match_id = s.match_id WHERE m.room_name = ? AND s.PlayFavID = ? "
        "ORDER BY s.match_id",
        {Text(change.room), Text(player)});
    if (seats.Empty()) throw WalletRefusal("an entry fee of a room the player was not seen seated in");
    bool feeMatches = false;
    for (std::size_t i = 0; i < seats.Size(); ++i) {
        const sql::Row seat = seats.At(i);
        // A fee of 0 or less matches nothing, so a change of 0 coins cannot pass as the fee of a
        // free table.
        if (seat.Int("fee") <= 0 || -seat.Int("fee") != change.amount) continue;
        feeMatches = true;
        if (seat.Int("fee_paid") != 0) continue;
        // Marked under the state it was read with: of two payments at once, one marks it.
        const Result marked = connection.Execute(
            "UPDATE wallet_match_seats SET fee_paid = 1 WHERE match_id = ? AND PlayFavID = ? AND fee_paid = 0",
            {Int(seat.Int("match_id")), Text(player)});
        // No affected row means another payment marked this seat first; the loop then tries the
        // next one.
        if (marked.affectedRows == 1) return;
    }
    throw WalletRefusal(feeMatches ? "the entry fee of that room was paid already"
                                   : "the amount is not minus the fee of that room");
}

// Wall-clock time, because it is compared with start times read from the database; a steady
// clock's count has no shared starting point.
std::int64_t WalletGate::SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Looks through the matches of that room name for one this player won, with this prize still
// unpaid and the winner's fee paid, and marks the first that fits. The flags remember why the
// other matches did not fit, and the lines after the loop choose the answer from them.
void WalletGate::CheckPrize(SqlConnection& connection, const std::string& player, const Change& change) const {
    const Result matches = connection.Execute(
        "SELECT match_id, prize, prize_paid, winner, started FROM wallet_matches WHERE room_name = ? ORDER BY match_id",
        {Text(change.room)});
    if (matches.Empty()) throw WalletRefusal("a prize of a room the services did not see");
    bool won = false;
    bool finished = false;
    bool finishMayComeYet = false;
    bool feeUnpaid = false;
    bool feeMayComeYet = false;
    for (std::size_t i = 0; i < matches.Size(); ++i) {
        const sql::Row match = matches.At(i);
        const std::int64_t startedAt = match.Int("started");
        // A start of 0 or less means never started and is never recent. For a match started at
        // 1000, a claim at 1119 may still wait, while one at 1120 may not.
        const bool recent = startedAt > 0 && clock_() - startedAt < kFinishWaitSeconds;
        if (match.IsNull("winner")) {
            if (recent) finishMayComeYet = true;
            continue;
        }
        finished = true;
        if (match.Text("winner") != player) continue;
        won = true;
        if (match.Int("prize") <= 0 || match.Int("prize") != change.amount || match.Int("prize_paid") != 0) continue;
        // The prize is the table's fees: a winner who never paid its own would be paid coins
        // nobody put in. The fee travels first, but may still be on its way.
        const Result seat = connection.Execute(
            "SELECT fee_paid FROM wallet_match_seats WHERE match_id = ? AND PlayFavID = ?",
            {Int(match.Int("match_id")), Text(player)});
        if (seat.Empty() || seat.At(0).Int("fee_paid") == 0) {
            feeUnpaid = true;
            if (recent) feeMayComeYet = true;
            continue;
        }
        // The condition on prize_paid is repeated in the update, so of two claims that both read 0
        // only one changes the row.
        const Result marked = connection.Execute(
            "UPDATE wallet_matches SET prize_paid = 1 WHERE match_id = ? AND prize_paid = 0", {Int(match.Int("match_id"))});
        if (marked.affectedRows == 1) return;
    }
    if (!won && finishMayComeYet) throw WalletNotYet("the finish of that room has not been recorded yet");
    // feeMayComeYet is only ever set together with feeUnpaid, so it has to be tested first. The
    // other way round, a fee still on its way would end in a final refusal, and the client would
    // drop the prize.
    if (feeMayComeYet) throw WalletNotYet("the winner's entry fee has not been paid yet");
    if (feeUnpaid) throw WalletRefusal("a prize for a player who did not pay that room's entry fee");
    if (!finished) throw WalletRefusal("a prize of a room where nobody was seen finishing");
    if (!won) throw WalletRefusal("a prize for a player who did not finish first");
    throw WalletRefusal("the amount is not that room's prize, or the prize was paid already");
}

void WalletGate::CheckNameGrant(SqlConnection& connection, const std::string& player, const Change& change) const {
    // The setting works as a switch here: only whether it is empty counts.
    if (settings_.addCoinsHackString.empty()) throw WalletRefusal("the display-name grant is off");
    if (change.amount != StaticStrings::addCoinsHackAmount) throw WalletRefusal("not the amount of the display-name grant");
    if (!connection.Execute("SELECT PlayFavID FROM wallet_name_grants WHERE PlayFavID = ?", {Text(player)}).Empty()) {
        throw WalletRefusal("the display-name grant was given already");
    }
    // A second grant at once fails on the key and, retried, finds the row above.
    connection.Execute("INSERT INTO wallet_name_grants (PlayFavID, change_id) VALUES (?, ?)",
                       {Text(player), Text(change.id)});
}

void WalletGate::CheckFacebookLink(SqlConnection& connection, const std::string& player, const Change& change) const {
    if (change.amount != StaticStrings::CoinsForLinkToFacebook) throw WalletRefusal("not the amount of the Facebook link reward");
    // Without a FacebookLink function, the constructor's default, no account counts as linked. The
    // test is needed because calling an empty std::function throws.
    const std::optional<std::string> facebookId = facebookLink_ ? facebookLink_(player) : std::nullopt;
    if (!facebookId) throw WalletRefusal("the account has no Facebook identity linked");
    // Either column is enough to refuse. Once player A has been rewarded for identity F, player B
    // is refused for F, and A is refused for any other identity.
    if (!connection
             .Execute("SELECT PlayFavID FROM wallet_facebook_link_grants WHERE PlayFavID = ? OR facebook_id = ?",
                      {Text(player), Text(*facebookId)})
             .Empty()) {
        throw WalletRefusal("the Facebook link reward was given already");
    }
    // Both columns are unique: a second reward at once fails on a key and, retried, finds the row.
    connection.Execute("INSERT INTO wallet_facebook_link_grants (PlayFavID, facebook_id, change_id) VALUES (?, ?, ?)",
                       {Text(player), Text(*facebookId), Text(change.id)});
}

void WalletGate::CheckShopPurchase(SqlConnection& connection, const std::string& player, const Change& change) {
    const std::optional<std::int64_t> price = PackPrice(change.room);
    if (!price) throw WalletRefusal("not a pack of the shop: " + change.room);
    // A pack priced at 300 needs an amount of exactly -300.
    if (change.amount != -*price) throw WalletRefusal("the amount is not minus the price of that pack");
    if (!connection.Execute("SELECT pack FROM wallet_shop_purchases WHERE PlayFavID = ? AND pack = ?",
                            {Text(player), Text(change.room)})
             .Empty()) {
        throw WalletRefusal("that pack was bought already");
    }
    // The client checks its balance before it buys; a purchase from a balance spent meanwhile
    // (another device) is refused rather than taking the wallet below zero.
    const Result coins =
        connection.Execute("SELECT SUM(Coins) AS Coins FROM razuvoded_players WHERE PlayFavID = ?", {Text(player)});
    // The sum covers all of the player's rows and does not include this purchase yet, since the
    // store moves the coins after the check. At a price of 300, a balance of 300 passes and 299
    // does not.
    if (coins.Empty() || coins.At(0).IntOrNull("Coins").value_or(0) < *price) {
        throw WalletRefusal("fewer coins than the price of that pack");
    }
    // A second purchase at once fails on the key and, retried, finds the row above.
    connection.Execute("INSERT INTO wallet_shop_purchases (PlayFavID, pack, change_id) VALUES (?, ?, ?)",
                       {Text(player), Text(change.room), Text(change.id)});
}

bool WalletGate::Bind(const WalletIdentity& identity, bool facebookAccount) {
    // The starting coins matter only for a new row. A player who already has one keeps its
    // balance, and the store returns false.
    return store_.BindWallet(identity,
                             facebookAccount ? StaticStrings::initCoinsCountFacebook : StaticStrings::initCoinsCountGuest);
}

void WalletGate::Cashout(const std::string& player, std::int64_t coinsTaken, Paise rupees) {
    const std::vector<PlayerRow> rows = store_.PlayerRows(player);
    // Tested first because back() needs at least one row. PlayerRows sorts by row_id, so the last
    // entry is the highest key, the same row the store takes the coins from.
    if (rows.empty()) throw WalletRefusal("the player has no wallet row");
    // The wallet row is the player's last row: its mobile number is where the money goes.
    const PlayerRow& row = rows.back();
    // Only a first cash-out leaves the free coins unpaid. If they were 100, taking 600 would be
    // paid as 500 the first time and as 600 later.
    const std::int64_t freeCoins = store_.FirstTransactionDone(player) ? 0 : StaticStrings::initCoinsCountGuest;
    const std::int64_t cashed = coinsTaken - freeCoins;
    if (cashed < StaticStrings::MinimumCashoutCoins) throw WalletRefusal("fewer coins than a cash-out's minimum");
    // The upper bound comes first so that the product is formed only for a count already within
    // range, not for whatever number a client sends.
    if (cashed > kMaxCoinChange || rupees != cashed * StaticStrings::cashoutPaisePerCoin) {
        throw WalletRefusal("the rupees are not the rate of the coins cashed out");
    }
    // All of coinsTaken leaves the wallet, although rupees covers only the cashed part. The store
    // checks the balance and sets FirstTransaction in the same transaction, which is why the next
    // cash-out finds no free coins to take off.
    store_.CashoutRequest(WalletIdentity{player, row.nickname, row.email, row.mobile}, coinsTaken, rupees);
}

std::int64_t WalletGate::CreditPayments(const std::string& player, int credited) {
    if (credited != kCreditedMark) throw WalletRefusal("not the mark of a credited payment");
    // The store moves each claimed payment from status 1 to this mark and returns the coins added:
    // 0 when no payment was waiting or the player has no wallet row.
    return store_.CreditPayments(player, credited);
}

}  // namespace tavorin::wallet
