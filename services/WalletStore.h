#pragma once
// The statements of the wallet database, one operation each, on connections the caller's
// factory opens (one per operation, closed when it returns). Every value travels as a
// statement parameter. Amounts of money are whole hundredths of a rupee (paise) in the
// program; the database keeps rupees with two decimals.
//
// Balance changes are relative (Coins = Coins + change): a change computed on a device whose
// copy of the balance has not yet seen a credited payment, or a change made on the player's
// other device, would otherwise overwrite the database with a stale figure and lose or create
// coins. The operations that touch more than one row or table run in one transaction.
//
// A player's balance is the sum of his rows (older databases hold several for one player),
// and every movement of coins goes to exactly one of them, the wallet row: the last of the
// player's rows by row key, the row the reads already treat as the last one. A movement to
// every row would count once per row.

#include "platform/sql/SqlConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {
class Random;
}

namespace tavorin::wallet {

using Paise = std::int64_t;

// Limits on the amounts that come from outside the store. A balance stays within
// ±kMaxBalance (far inside 64 bits, so no sum of a balance and an accepted amount overflows),
// a change of coins is at most kMaxCoinChange either way, a payment 1 to kMaxPaymentCoins
// coins (what the payment page's largest amount buys, and a little more), and a pending
// amount fits its DECIMAL(14,2) column. Anything outside is refused (WalletRefusal) with
// nothing written.
inline constexpr std::int64_t kMaxBalance = 1'000'000'000'000'000;
inline constexpr std::int64_t kMaxCoinChange = 1'000'000'000;
inline constexpr std::int64_t kMaxPaymentCoins = 10'000'000;
inline constexpr Paise kMaxPendingPaise = 99'999'999'999'999;

// "12.35" for 1235; "-0.50" for -50.
std::string FormatRupees(Paise amount);
// Rupees as the database or a person writes them: digits, an optional sign and at most two
// decimals. Anything else is no amount.
std::optional<Paise> ParseRupees(std::string_view text);

// The wallet identity of the signed-in player.
struct WalletIdentity {
    std::string playFabId;
    std::string nickname;
    std::string email;
    std::string mobile;
};

// The store refused an operation on its figures (no wallet row, too few coins, an amount out
// of range, a key used for another payment): nothing of it was written. The text says why.
class WalletRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What settling a pending cash-out found.
struct Settlement {
    enum class Result {
        Settled,        // the amount shown has been marked paid
        NoSuchRow,      // no pending cash-out has that row key
        AlreadySettled, // it had been settled before (`status` is its mark)
        AmountChanged,  // it holds another amount now (`amount`): more was requested since
    };
    Result result = Result::NoSuchRow;
    Paise amount = 0;
    int status = 0;
};

struct PaymentRecord {
    std::int64_t rowId = 0;
    std::string customerId;
    std::int64_t coins = 0;
    bool recordedNow = false;
};

// The longest idempotency key of a payment (the column's width).
inline constexpr std::size_t kMaxPaymentKeyLength = 64;

struct PendingCashout {
    std::int64_t rowId = 0;
    std::string playFabId;
    std::string nickname;
    std::string mobile;
    Paise amount = 0;
    int status = 0;
};

struct PlayerRow {
    std::int64_t rowId = 0;
    std::string playFabId;
    std::string nickname;
    std::string email;
    std::string mobile;
    std::int64_t coins = 0;
    std::string deviceId;
    int firstTransaction = 0;
};

class WalletStore {
public:
    using ConnectionFactory = std::function<std::unique_ptr<sql::SqlConnection>()>;

    // `keys` makes the row keys; it must be the operating system's generator.
    WalletStore(ConnectionFactory connect, Random& keys);

    // Applies the schema (idempotent).
    void ApplySchema();

    // The sum of Coins over the player's rows; absent when the player has no row.
    std::optional<std::int64_t> SumCoins(const std::string& playFabId);
    // Coins of the player's last row (by row key); 0 when there is none.
    std::int64_t FetchCoin(const std::string& playFabId);
    // Makes `coins` the player's balance (an operator's correction): the wallet row takes the
    // difference, the other rows stay.
    void SetCoins(const std::string& playFabId, std::int64_t coins);
    // Adds `change` (negative spends) to the player's wallet row.
    void AddCoins(const std::string& playFabId, std::int64_t change);
    // Gives the player a wallet row holding `coins` unless he has a row already, in one
    // transaction; the row's owner column is unique, so of two clients binding at once one
    // makes the row and the other finds it. True when the row was made now.
    bool BindWallet(const WalletIdentity& identity, std::int64_t coins);
    // Statements of the caller's that belong to a change's transaction (its checks and
    // records); a WalletRefusal they throw refuses the change with nothing written.
    using Within = std::function<void(sql::SqlConnection& connection)>;
    // Adds `change` once per `changeId`: the change and its id are recorded in one
    // transaction, so a retry of a change whose answer was lost does nothing. True when the
    // change was applied now, false when it had been applied before. `within` runs inside that
    // transaction once the id is known to be new, before the coins move.
    bool ApplyChange(const std::string& changeId, const std::string& playFabId, std::int64_t change,
                     const Within& within = {});
    // FirstTransaction of the player's last row is not 0; false without a row.
    bool FirstTransactionDone(const std::string& playFabId);

    void RegisterNewUser(const WalletIdentity& identity, const std::string& deviceId, std::int64_t coins);
    void UpdateOtp(const std::string& mobile, int otp, const std::string& playFabId, const std::string& email,
                   const std::string& nickname);
    void UpdateDeviceId(const std::string& deviceId, const std::string& mobile);
    std::optional<PlayerRow> FindByDevice(const std::string& deviceId);
    std::vector<PlayerRow> PlayerRows(const std::string& playFabId);

    // A cash-out in one transaction: lowers the balance by `coinsTaken`, adds `rupees` to the
    // mobile number's pending amount (a settled amount counts as 0; a first request makes the
    // row) and marks the first transaction. Nothing of it stays when any statement fails.
    // The pending row is read locked and written under the status it was read with, so a
    // settlement in between is never undone. Refused (WalletRefusal) without a mobile number
    // (the money is paid to that number's wallet; guests would share one row), without a
    // wallet row, and when the balance holds fewer coins than are taken.
    void CashoutRequest(const WalletIdentity& identity, std::int64_t coinsTaken, Paise rupees);

    // Credits the player's paid payments (status 1): each row is marked `credited` by its key
    // and its amount added to the balance, in one transaction; a row that another client
    // marked first is skipped, so no payment is credited twice and none is marked without
    // being credited. Returns the coins credited.
    std::int64_t CreditPayments(const std::string& playFabId, int credited);

    // Records a paid payment under a fresh key; returns its row key.
    std::int64_t RecordPayment(const std::string& customerId, std::int64_t coins, int status = 1);
    // Records a payment once per `key`: a payment recorded under the key before this call is
    // returned as it stands (recordedNow false), so a retry after a lost answer records nothing more;
    // the key of another payment (another player or amount) is refused (WalletRefusal). A
    // failure that may have come after the write is tried again once on a new connection.
    PaymentRecord RecordPaymentOnce(const std::string& key, const std::string& customerId, std::int64_t coins,
                                    int status = 1);
    // The payment recorded under `key`, if any.
    std::optional<PaymentRecord> FindPayment(const std::string& key);
    std::vector<PendingCashout> PendingCashouts();
    // Settles pending cash-out `rowId` if it still holds `shownAmount`, the amount the operator
    // saw and pays: an amount requested after he looked stays pending. `status` must not be 0.
    Settlement SettleCashout(std::int64_t rowId, Paise shownAmount, int status);

private:
    std::int64_t NewKey();
    // The row key of the player's wallet row, locked for the transaction unless `lock` is
    // false; absent without a row.
    static std::optional<std::int64_t> WalletRow(sql::SqlConnection& connection, const std::string& playFabId,
                                                 bool lock = true);

    ConnectionFactory connect_;
    Random& keys_;
};

}  // namespace tavorin::wallet
