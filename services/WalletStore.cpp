#include "services/WalletStore.h"

#include "platform/Random.h"
#include "services/WalletStoreSchema.h"

#include <stdexcept>

namespace tavorin::wallet {

using sql::Result;
using sql::SqlConnection;
using sql::Transaction;
using sql::Value;

namespace {

Value Text(const std::string& text) { return Value{text}; }

// A read whose figures a transaction then writes back: on MariaDB it locks the rows it reads
// and reads their latest committed state, not the transaction's snapshot, so no concurrent
// change between the read and the write is lost. SQLite's transactions hold the database's
// write lock from their start (BEGIN IMMEDIATE), so the plain read is already current.
std::string Locking(const SqlConnection& connection, std::string statement) {
    if (connection.Driver() == "mariadb") statement += " FOR UPDATE";
    return statement;
}
Value Int(std::int64_t number) { return Value{number}; }

// Amounts are read back as whole hundredths, so a driver that keeps decimals as binary
// floating point (SQLite) still yields the exact figure.
constexpr const char* kPendingColumns =
    "row_id, PlayFavID, Nickname, Mobile, status, CAST(ROUND(PendingAmount * 100) AS SIGNED INTEGER) AS paise";

// Adds `change` to wallet row `row` unless the balance would leave ±kMaxBalance; the bounds
// are in the statement's condition, so the database never computes a sum that overflows.
void MoveCoins(SqlConnection& connection, std::int64_t row, std::int64_t change) {
    if (change == 0) return;
    if (change < -kMaxBalance || change > kMaxBalance) throw WalletRefusal("a change of coins out of range");
    const Result moved = connection.Execute(
        "UPDATE razuvoded_players SET Coins = Coins + ? WHERE row_id = ? AND Coins BETWEEN ? AND ?",
        {Value{change}, Value{row}, Value{-kMaxBalance - change}, Value{kMaxBalance - change}});
    if (moved.affectedRows != 1) {
        throw WalletRefusal("the balance would leave the range of plus or minus " + std::to_string(kMaxBalance) +
                            " coins; nothing changed");
    }
}

void CheckChange(std::int64_t change) {
    if (change < -kMaxCoinChange || change > kMaxCoinChange) {
        throw WalletRefusal("a change of more than " + std::to_string(kMaxCoinChange) + " coins is refused");
    }
}

void CheckPaymentCoins(std::int64_t coins) {
    if (coins < 1 || coins > kMaxPaymentCoins) {
        throw WalletRefusal("a payment is 1 to " + std::to_string(kMaxPaymentCoins) + " coins");
    }
}

void CheckBalance(std::int64_t coins) {
    if (coins < -kMaxBalance || coins > kMaxBalance) {
        throw WalletRefusal("a balance is at most " + std::to_string(kMaxBalance) + " coins either way");
    }
}

constexpr const char* kWalletTables[] = {"razuvoded_players",     "razuvoded_pendingtransaction", "tblpayment",
                                         "wallet_changes",        "wallet_change_reasons",        "wallet_matches",
                                         "wallet_match_seats",    "wallet_name_grants"};

// A MariaDB table takes the server's default character set and collation unless told
// otherwise: latin1 cannot hold a Devanagari or emoji nickname, and a case-insensitive,
// blank-padding collation takes "m1" and "M1 " for "M1", crediting one player's payment to
// another. Every table of the wallet holds utf8mb4 and compares it byte for byte without
// padding: utf8mb4_nopad_bin, or on a server that lacks it utf8mb4_0900_bin (the unpadded
// binary collation of MySQL 8), or utf8mb4_bin. A table made otherwise, by an older version
// or by the server's defaults, is converted in place.
void UseExactUnicodeText(SqlConnection& connection) {
    std::string collation = "utf8mb4_bin";
    for (const char* exact : {"utf8mb4_nopad_bin", "utf8mb4_0900_bin"}) {
        if (!connection
                 .Execute("SELECT COLLATION_NAME FROM information_schema.COLLATIONS WHERE COLLATION_NAME = ?",
                          {Text(exact)})
                 .Empty()) {
            collation = exact;
            break;
        }
    }
    for (const char* table : kWalletTables) {
        const Result tableCollation = connection.Execute(
            "SELECT TABLE_COLLATION FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?",
            {Text(table)});
        const Result otherColumns = connection.Execute(
            "SELECT COUNT(*) AS n FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? "
            "AND COLLATION_NAME IS NOT NULL AND COLLATION_NAME <> ?",
            {Text(table), Text(collation)});
        const bool exact = !tableCollation.Empty() && tableCollation.At(0).Text("TABLE_COLLATION") == collation &&
                           otherColumns.At(0).Int("n") == 0;
        if (exact) continue;
        // The names are this file's own constants, never outside input.
        connection.Execute(std::string("ALTER TABLE ") + table + " CONVERT TO CHARACTER SET utf8mb4 COLLATE " + collation,
                           {});
    }
}

}  // namespace

std::string FormatRupees(Paise amount) {
    const bool negative = amount < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
    const std::uint64_t fraction = magnitude % 100;
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / 100) + ".";
    text += static_cast<char>('0' + fraction / 10);
    text += static_cast<char>('0' + fraction % 10);
    return text;
}

std::optional<Paise> ParseRupees(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    Paise whole = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != '.'; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        if (whole > (INT64_MAX / 100 - 9) / 10) return std::nullopt;
        whole = whole * 10 + (text[i] - '0');
    }
    if (i == 0) return std::nullopt;
    Paise fraction = 0;
    if (i < text.size()) {
        const std::string_view decimals = text.substr(i + 1);
        if (decimals.empty() || decimals.size() > 2) return std::nullopt;
        for (const char c : decimals) {
            if (c < '0' || c > '9') return std::nullopt;
        }
        fraction = (decimals[0] - '0') * 10 + (decimals.size() == 2 ? decimals[1] - '0' : 0);
    }
    const Paise amount = whole * 100 + fraction;
    return negative ? -amount : amount;
}

WalletStore::WalletStore(ConnectionFactory connect, Random& keys) : connect_(std::move(connect)), keys_(keys) {}

std::int64_t WalletStore::NewKey() { return static_cast<std::int64_t>(keys_.NextU64() >> 1); }

void WalletStore::ApplySchema() {
    const auto connection = connect_();
    sql::ExecuteScript(*connection, kWalletSchema);
    // A database made before a column: add it in place (the old rows keep NULL).
    for (const AddedColumn& added : kAddedColumns) {
        try {
            connection->Execute(std::string("SELECT ") + added.column + " FROM " + added.table + " WHERE 1 = 0", {});
        } catch (const sql::SqlError&) {
            connection->Execute(added.add, {});
        }
    }
    sql::ExecuteScript(*connection, kWalletIndexes);
    if (connection->Driver() == "mariadb") UseExactUnicodeText(*connection);
}

std::optional<std::int64_t> WalletStore::WalletRow(SqlConnection& connection, const std::string& playFabId,
                                                  bool lock) {
    const std::string statement = "SELECT row_id FROM razuvoded_players WHERE PlayFavID = ? ORDER BY row_id DESC LIMIT 1";
    const Result result = connection.Execute(lock ? Locking(connection, statement) : statement, {Text(playFabId)});
    if (result.Empty()) return std::nullopt;
    return result.At(0).Int("row_id");
}

std::optional<std::int64_t> WalletStore::SumCoins(const std::string& playFabId) {
    const Result result =
        connect_()->Execute("SELECT SUM(Coins) AS Coins FROM razuvoded_players WHERE PlayFavID = ?", {Text(playFabId)});
    if (result.Empty()) return std::nullopt;
    return result.At(0).IntOrNull("Coins");
}

std::int64_t WalletStore::FetchCoin(const std::string& playFabId) {
    const Result result = connect_()->Execute(
        "SELECT Coins FROM razuvoded_players WHERE PlayFavID = ? ORDER BY row_id", {Text(playFabId)});
    if (result.Empty()) return 0;
    return result.At(result.Size() - 1).Int("Coins");
}

void WalletStore::SetCoins(const std::string& playFabId, std::int64_t coins) {
    CheckBalance(coins);
    const auto connection = connect_();
    Transaction transaction(*connection);
    const auto row = WalletRow(*connection, playFabId);
    if (!row) return;
    const std::int64_t others =
        connection->Execute("SELECT SUM(Coins) AS Coins FROM razuvoded_players WHERE PlayFavID = ? AND row_id <> ?",
                            {Text(playFabId), Int(*row)})
            .At(0)
            .IntOrNull("Coins")
            .value_or(0);
    std::int64_t own = 0;
    if (__builtin_sub_overflow(coins, others, &own)) throw WalletRefusal("the player's other rows hold too many coins");
    CheckBalance(own);
    connection->Execute("UPDATE razuvoded_players SET Coins = ? WHERE row_id = ?", {Int(own), Int(*row)});
    transaction.Commit();
}

void WalletStore::AddCoins(const std::string& playFabId, std::int64_t change) {
    CheckChange(change);
    const auto connection = connect_();
    Transaction transaction(*connection);
    if (const auto row = WalletRow(*connection, playFabId)) MoveCoins(*connection, *row, change);
    transaction.Commit();
}

bool WalletStore::BindWallet(const WalletIdentity& identity, std::int64_t coins) {
    CheckBalance(coins);
    // Of clients binding at once, the owner key lets one insert; the others wait for it and
    // are refused once it has committed, and then find its row. The look-up takes no lock: a
    // locked range would make the concurrent inserts wait for each other's locks in a circle.
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        // A server that cannot be reached fails at once, without the further attempts.
        const auto connection = connect_();
        try {
            Transaction transaction(*connection);
            if (WalletRow(*connection, identity.playFabId, false)) {
                transaction.Commit();
                return false;
            }
            connection->Execute(
                "INSERT INTO razuvoded_players (row_id, PlayFavID, Nickname, Player_Email, Mobile, Coins, wallet_owner) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)",
                {Int(NewKey()), Text(identity.playFabId), Text(identity.nickname), Text(identity.email),
                 Text(identity.mobile), Int(coins), Text(identity.playFabId)});
            transaction.Commit();
            return true;
        } catch (const sql::SqlError&) {
            if (attempt == kAttempts) throw;
        }
    }
}

bool WalletStore::ApplyChange(const std::string& changeId, const std::string& playFabId, std::int64_t change,
                              const Within& within) {
    CheckChange(change);
    const auto connection = connect_();
    Transaction transaction(*connection);
    // A plain read: the change id's primary key already refuses a second insert, and a locked
    // read of a missing key would lock a range that two clients' inserts then wait on in a
    // circle.
    const Result seen = connection->Execute("SELECT change_id FROM wallet_changes WHERE change_id = ?", {Text(changeId)});
    if (!seen.Empty()) {
        transaction.Commit();
        return false;
    }
    // A concurrent attempt with the same id fails here on the key and is retried later, when
    // it finds the row above.
    connection->Execute("INSERT INTO wallet_changes (change_id, PlayFavID, amount) VALUES (?, ?, ?)",
                        {Text(changeId), Text(playFabId), Int(change)});
    if (within) within(*connection);
    if (const auto row = WalletRow(*connection, playFabId)) MoveCoins(*connection, *row, change);
    transaction.Commit();
    return true;
}

bool WalletStore::FirstTransactionDone(const std::string& playFabId) {
    const Result result = connect_()->Execute(
        "SELECT FirstTransaction FROM razuvoded_players WHERE PlayFavID = ? ORDER BY row_id", {Text(playFabId)});
    if (result.Empty()) return false;
    return result.At(result.Size() - 1).Int("FirstTransaction") != 0;
}

void WalletStore::RegisterNewUser(const WalletIdentity& identity, const std::string& deviceId, std::int64_t coins) {
    CheckBalance(coins);
    connect_()->Execute(
        "INSERT INTO razuvoded_players (row_id, PlayFavID, Nickname, Player_Email, Mobile, Coins, device_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {Int(NewKey()), Text(identity.playFabId), Text(identity.nickname), Text(identity.email), Text(identity.mobile),
         Int(coins), Text(deviceId)});
}

void WalletStore::UpdateOtp(const std::string& mobile, int otp, const std::string& playFabId,
                               const std::string& email, const std::string& nickname) {
    connect_()->Execute(
        "UPDATE razuvoded_players SET otpPost = ?, PlayFavID = ?, Player_Email = ?, Nickname = ? WHERE Mobile = ?",
        {Int(otp), Text(playFabId), Text(email), Text(nickname), Text(mobile)});
}

void WalletStore::UpdateDeviceId(const std::string& deviceId, const std::string& mobile) {
    connect_()->Execute("UPDATE razuvoded_players SET device_id = ? WHERE Mobile = ?", {Text(deviceId), Text(mobile)});
}

namespace {
PlayerRow ReadPlayer(const sql::Row& row) {
    PlayerRow player;
    player.rowId = row.Int("row_id");
    player.playFabId = row.Text("PlayFavID");
    player.nickname = row.Text("Nickname");
    player.email = row.Text("Player_Email");
    player.mobile = row.Text("Mobile");
    player.coins = row.Int("Coins");
    player.deviceId = row.Text("device_id");
    player.firstTransaction = static_cast<int>(row.Int("FirstTransaction"));
    return player;
}
constexpr const char* kPlayerColumns =
    "row_id, PlayFavID, Nickname, Player_Email, Mobile, Coins, device_id, FirstTransaction";
}  // namespace

std::optional<PlayerRow> WalletStore::FindByDevice(const std::string& deviceId) {
    const Result result = connect_()->Execute(
        std::string("SELECT ") + kPlayerColumns + " FROM razuvoded_players WHERE device_id = ? ORDER BY row_id",
        {Text(deviceId)});
    if (result.Empty()) return std::nullopt;
    return ReadPlayer(result.At(result.Size() - 1));
}

std::vector<PlayerRow> WalletStore::PlayerRows(const std::string& playFabId) {
    const Result result = connect_()->Execute(
        std::string("SELECT ") + kPlayerColumns + " FROM razuvoded_players WHERE PlayFavID = ? ORDER BY row_id",
        {Text(playFabId)});
    std::vector<PlayerRow> rows;
    for (std::size_t i = 0; i < result.Size(); ++i) rows.push_back(ReadPlayer(result.At(i)));
    return rows;
}

void WalletStore::CashoutRequest(const WalletIdentity& identity, std::int64_t coinsTaken, Paise rupees) {
    if (identity.mobile.empty()) {
        throw WalletRefusal("a cash-out is paid to the wallet of the player's mobile number, and this player has none");
    }
    if (coinsTaken < 0 || rupees < 0) throw WalletRefusal("a cash-out takes no negative amount");
    if (coinsTaken > kMaxCoinChange || rupees > kMaxPendingPaise) throw WalletRefusal("a cash-out out of range");
    const auto connection = connect_();
    Transaction transaction(*connection);
    const auto row = WalletRow(*connection, identity.playFabId);
    if (!row) throw WalletRefusal("the player has no wallet row");
    if (coinsTaken > 0) {
        // The balance is the sum of the player's rows; the other rows do not move.
        const std::int64_t others =
            connection->Execute("SELECT SUM(Coins) AS Coins FROM razuvoded_players WHERE PlayFavID = ? AND row_id <> ?",
                                {Text(identity.playFabId), Int(*row)})
                .At(0)
                .IntOrNull("Coins")
                .value_or(0);
        std::int64_t floor = 0;
        if (__builtin_sub_overflow(coinsTaken, others, &floor)) throw WalletRefusal("the player's rows are out of range");
        const Result taken = connection->Execute(
            "UPDATE razuvoded_players SET Coins = Coins - ? WHERE row_id = ? AND Coins >= ?",
            {Int(coinsTaken), Int(*row), Int(floor)});
        if (taken.affectedRows != 1) throw WalletRefusal("the wallet holds fewer coins than the cash-out takes");
    }
    if (rupees > 0) {
        const Result pending = connection->Execute(
            Locking(*connection, std::string("SELECT ") + kPendingColumns +
                                     " FROM razuvoded_pendingtransaction WHERE Mobile = ? ORDER BY row_id"),
            {Text(identity.mobile)});
        if (pending.Empty()) {
            connection->Execute(
                "INSERT INTO razuvoded_pendingtransaction (row_id, PlayFavID, Nickname, Player_Email, Mobile, PendingAmount) "
                "VALUES (?, ?, ?, ?, ?, ?)",
                {Int(NewKey()), Text(identity.playFabId), Text(identity.nickname), Text(identity.email),
                 Text(identity.mobile), Text(FormatRupees(rupees))});
        } else {
            // The last row read decides; a settled amount has been paid and counts as nothing.
            // Only that row moves, and only from the status it was read with.
            const sql::Row last = pending.At(pending.Size() - 1);
            const std::int64_t status = last.Int("status");
            if (status == 0 && last.Int("paise") > kMaxPendingPaise - rupees) {
                throw WalletRefusal("the pending amount would exceed its column; nothing recorded");
            }
            const Result added =
                status == 0
                    ? connection->Execute(
                          "UPDATE razuvoded_pendingtransaction SET PendingAmount = PendingAmount + CAST(? AS DECIMAL(14,2)) "
                          "WHERE row_id = ? "
                          "AND status = 0",
                          {Text(FormatRupees(rupees)), Int(last.Int("row_id"))})
                    : connection->Execute(
                          "UPDATE razuvoded_pendingtransaction SET PendingAmount = ?, status = 0 WHERE row_id = ? "
                          "AND status = ?",
                          {Text(FormatRupees(rupees)), Int(last.Int("row_id")), Int(status)});
            if (added.affectedRows != 1) throw sql::SqlError("the pending cash-out changed while it was being recorded");
        }
    }
    connection->Execute("UPDATE razuvoded_players SET FirstTransaction = 1 WHERE PlayFavID = ?",
                        {Text(identity.playFabId)});
    transaction.Commit();
}

std::int64_t WalletStore::CreditPayments(const std::string& playFabId, int credited) {
    if (credited == 1) throw std::invalid_argument("the credited mark must differ from the paid status 1");
    const auto connection = connect_();
    Transaction transaction(*connection);
    const Result paid = connection->Execute(
        Locking(*connection, "SELECT row_id, TXN_AMOUNT FROM tblpayment WHERE CUST_ID = ? AND status = 1 ORDER BY row_id"),
        {Text(playFabId)});
    std::int64_t total = 0;
    for (std::size_t i = 0; i < paid.Size(); ++i) {
        // A row written outside this store with an amount no payment can have stays paid and
        // uncredited, for the operator to look at; it never reaches a balance.
        const std::int64_t coins = paid.At(i).Int("TXN_AMOUNT");
        if (coins < 1 || coins > kMaxPaymentCoins) continue;
        // Marking by key with the status still in the condition claims the row: a row that a
        // concurrent credit has claimed first changes nothing here and is not counted.
        const Result claim = connection->Execute("UPDATE tblpayment SET status = ? WHERE row_id = ? AND status = 1",
                                                 {Int(credited), Int(paid.At(i).Int("row_id"))});
        if (claim.affectedRows == 1 && __builtin_add_overflow(total, coins, &total)) {
            throw WalletRefusal("the payments add up to more coins than a balance holds");
        }
    }
    if (total != 0) {
        const auto row = WalletRow(*connection, playFabId);
        // Without a wallet row nothing is credited: the claims above roll back with it.
        if (!row) return 0;
        // A balance that would leave its range refuses the credit; the claims roll back.
        MoveCoins(*connection, *row, total);
    }
    transaction.Commit();
    return total;
}

std::int64_t WalletStore::RecordPayment(const std::string& customerId, std::int64_t coins, int status) {
    CheckPaymentCoins(coins);
    const std::int64_t key = NewKey();
    connect_()->Execute("INSERT INTO tblpayment (row_id, CUST_ID, TXN_AMOUNT, status) VALUES (?, ?, ?, ?)",
                        {Int(key), Text(customerId), Int(coins), Int(status)});
    return key;
}

std::optional<PaymentRecord> WalletStore::FindPayment(const std::string& key) {
    const Result found = connect_()->Execute(
        "SELECT row_id, CUST_ID, TXN_AMOUNT FROM tblpayment WHERE payment_key = ?", {Text(key)});
    if (found.Empty()) return std::nullopt;
    return PaymentRecord{found.At(0).Int("row_id"), found.At(0).Text("CUST_ID"), found.At(0).Int("TXN_AMOUNT"), false};
}

PaymentRecord WalletStore::RecordPaymentOnce(const std::string& key, const std::string& customerId, std::int64_t coins,
                                             int status) {
    if (key.empty() || key.size() > kMaxPaymentKeyLength) {
        throw WalletRefusal("a payment key has 1 to " + std::to_string(kMaxPaymentKeyLength) + " characters");
    }
    CheckPaymentCoins(coins);
    auto same = [&](const PaymentRecord& found) {
        if (found.customerId != customerId || found.coins != coins) {
            throw WalletRefusal("the payment key was used for another payment (row " + std::to_string(found.rowId) + ")");
        }
        return found;
    };
    constexpr int kAttempts = 2;
    for (int attempt = 1;; ++attempt) {
        try {
            if (auto found = FindPayment(key)) {
                // Found after this call's own insert failed: its answer was what got lost.
                found->recordedNow = attempt > 1;
                return same(*found);
            }
            const std::int64_t row = NewKey();
            // The unique key refuses a second insert under the same key, also one racing this.
            connect_()->Execute(
                "INSERT INTO tblpayment (row_id, CUST_ID, TXN_AMOUNT, status, payment_key) VALUES (?, ?, ?, ?, ?)",
                {Int(row), Text(customerId), Int(coins), Int(status), Text(key)});
            return PaymentRecord{row, customerId, coins, true};
        } catch (const sql::SqlError&) {
            // The insert may have been written with its answer lost, or another writer of the
            // same key came first: the look-up of the next attempt tells.
            if (attempt == kAttempts) throw;
        }
    }
}

std::vector<PendingCashout> WalletStore::PendingCashouts() {
    const Result result = connect_()->Execute(
        std::string("SELECT ") + kPendingColumns + " FROM razuvoded_pendingtransaction WHERE status = 0 ORDER BY row_id",
        {});
    std::vector<PendingCashout> rows;
    for (std::size_t i = 0; i < result.Size(); ++i) {
        const sql::Row row = result.At(i);
        rows.push_back(PendingCashout{row.Int("row_id"), row.Text("PlayFavID"), row.Text("Nickname"),
                                      row.Text("Mobile"), row.Int("paise"), static_cast<int>(row.Int("status"))});
    }
    return rows;
}

Settlement WalletStore::SettleCashout(std::int64_t rowId, Paise shownAmount, int status) {
    if (status == 0) throw std::invalid_argument("a settled cash-out needs a status other than 0");
    const auto connection = connect_();
    // The status and the amount the operator saw are the update's condition: a request added
    // since, or a settlement by someone else, makes it match nothing.
    const Result settled = connection->Execute(
        "UPDATE razuvoded_pendingtransaction SET status = ? WHERE row_id = ? AND status = 0 "
        "AND CAST(ROUND(PendingAmount * 100) AS SIGNED INTEGER) = ?",
        {Int(status), Int(rowId), Int(shownAmount)});
    if (settled.affectedRows == 1) return Settlement{Settlement::Result::Settled, shownAmount, status};
    const Result now = connection->Execute(
        std::string("SELECT ") + kPendingColumns + " FROM razuvoded_pendingtransaction WHERE row_id = ?", {Int(rowId)});
    if (now.Empty()) return Settlement{};
    const sql::Row row = now.At(0);
    const int current = static_cast<int>(row.Int("status"));
    if (current != 0) return Settlement{Settlement::Result::AlreadySettled, row.Int("paise"), current};
    return Settlement{Settlement::Result::AmountChanged, row.Int("paise"), 0};
}

}  // namespace tavorin::wallet
