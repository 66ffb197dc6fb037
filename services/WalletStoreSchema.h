#pragma once
// The wallet database's tables. The column names are the ones the payment page and the
// payout side use; every table has a primary key of its own (the client may insert two rows
// for one player, so no player column can be the key), made from the operating system's
// generator, which keeps the SQL text the same on every driver.
//
// wallet_owner holds the player id of the row that binding made the player's wallet; it is
// unique (NULL elsewhere: registration rows and older rows), so two clients of one player
// binding at once make one row. A database made before the column existed gets it in place
// (kAddedColumns), then its index.
//
// payment_key is a payment's idempotency key (the payment page's token, the operator's key):
// unique, so a payment retried after its answer was lost is found and not recorded twice.
// Rows the page wrote before the column existed keep NULL.
//
// On MariaDB the store converts every table to utf8mb4 with an exact (binary, unpadded)
// collation after applying this text (WalletStore::ApplySchema): the text itself stays the
// same on every driver.
//
// wallet_changes is the client's own ledger of applied balance changes, keyed by a change id
// the client makes: a change retried after a lost answer is found there and not applied twice.

namespace tavorin::wallet {

inline constexpr const char* kWalletSchema = R"sql(
CREATE TABLE IF NOT EXISTS razuvoded_players (
  row_id BIGINT NOT NULL PRIMARY KEY,
  PlayFavID VARCHAR(64) NOT NULL DEFAULT '',
  Nickname VARCHAR(255) NOT NULL DEFAULT '',
  Player_Email VARCHAR(255) NOT NULL DEFAULT '',
  Mobile VARCHAR(32) NOT NULL DEFAULT '',
  Coins BIGINT NOT NULL DEFAULT 0,
  device_id VARCHAR(128) NOT NULL DEFAULT '',
  otpPost INTEGER NOT NULL DEFAULT 0,
  FirstTransaction INTEGER NOT NULL DEFAULT 0,
  wallet_owner VARCHAR(64) NULL
);
CREATE INDEX IF NOT EXISTS razuvoded_players_playfab ON razuvoded_players (PlayFavID);
CREATE INDEX IF NOT EXISTS razuvoded_players_mobile ON razuvoded_players (Mobile);
CREATE INDEX IF NOT EXISTS razuvoded_players_device ON razuvoded_players (device_id);
CREATE TABLE IF NOT EXISTS razuvoded_pendingtransaction (
  row_id BIGINT NOT NULL PRIMARY KEY,
  PlayFavID VARCHAR(64) NOT NULL DEFAULT '',
  Nickname VARCHAR(255) NOT NULL DEFAULT '',
  Player_Email VARCHAR(255) NOT NULL DEFAULT '',
  Mobile VARCHAR(32) NOT NULL DEFAULT '',
  PendingAmount DECIMAL(14,2) NOT NULL DEFAULT 0,
  status INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS razuvoded_pendingtransaction_mobile ON razuvoded_pendingtransaction (Mobile);
CREATE TABLE IF NOT EXISTS tblpayment (
  row_id BIGINT NOT NULL PRIMARY KEY,
  CUST_ID VARCHAR(64) NOT NULL DEFAULT '',
  TXN_AMOUNT BIGINT NOT NULL DEFAULT 0,
  status INTEGER NOT NULL DEFAULT 0,
  payment_key VARCHAR(64) NULL
);
CREATE INDEX IF NOT EXISTS tblpayment_customer ON tblpayment (CUST_ID, status);
CREATE TABLE IF NOT EXISTS wallet_changes (
  change_id VARCHAR(64) NOT NULL PRIMARY KEY,
  PlayFavID VARCHAR(64) NOT NULL DEFAULT '',
  amount BIGINT NOT NULL DEFAULT 0
);
)sql";

// Columns added since the first version: table, column, and the statement that adds it.
struct AddedColumn {
    const char* table;
    const char* column;
    const char* add;
};
inline constexpr AddedColumn kAddedColumns[] = {
    {"razuvoded_players", "wallet_owner", "ALTER TABLE razuvoded_players ADD COLUMN wallet_owner VARCHAR(64) NULL"},
    {"tblpayment", "payment_key", "ALTER TABLE tblpayment ADD COLUMN payment_key VARCHAR(64) NULL"},
};

// Applied after the columns above exist.
inline constexpr const char* kWalletIndexes = R"sql(
CREATE UNIQUE INDEX IF NOT EXISTS razuvoded_players_owner ON razuvoded_players (wallet_owner);
CREATE UNIQUE INDEX IF NOT EXISTS tblpayment_key ON tblpayment (payment_key);
)sql";

}  // namespace tavorin::wallet
