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
//
// The services' own tables, next to those above (which keep their layout):
// wallet_change_reasons holds the reason and the room of each change the services applied
// (WalletGate), under the change's id. wallet_matches and wallet_match_seats are what the
// services saw of each room played for coins (MatchLedger): its fee, the prize once the match
// started, the first player to finish, and who sat at the table, so that an entry fee or a
// prize arriving late, or at another node, is checked against it. A room name is used again
// over time (codes are drawn, assigned names restart with a node), so each room the hub made
// is its own match_id and a claim is matched against the room's seats by name and player.
// fee_paid and prize_paid make each fee and each prize payable once. wallet_name_grants
// holds the one display-name grant a player may receive, wallet_facebook_link_grants the one
// Facebook link reward of a player and of a Facebook user. wallet_shop_purchases holds each
// pack of the shop a player bought ("chat:<index>" or "emoji:<index>"), so each is paid once.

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
CREATE TABLE IF NOT EXISTS wallet_change_reasons (
  change_id VARCHAR(64) NOT NULL PRIMARY KEY,
  reason VARCHAR(32) NOT NULL DEFAULT '',
  room_name VARCHAR(128) NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS wallet_matches (
  match_id BIGINT NOT NULL PRIMARY KEY,
  room_name VARCHAR(128) NOT NULL DEFAULT '',
  fee BIGINT NOT NULL DEFAULT 0,
  prize BIGINT NOT NULL DEFAULT 0,
  started INTEGER NOT NULL DEFAULT 0,
  winner VARCHAR(64) NULL,
  prize_paid INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS wallet_matches_room ON wallet_matches (room_name);
CREATE TABLE IF NOT EXISTS wallet_match_seats (
  match_id BIGINT NOT NULL,
  PlayFavID VARCHAR(64) NOT NULL,
  fee_paid INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (match_id, PlayFavID)
);
CREATE INDEX IF NOT EXISTS wallet_match_seats_player ON wallet_match_seats (PlayFavID);
CREATE TABLE IF NOT EXISTS wallet_name_grants (
  PlayFavID VARCHAR(64) NOT NULL PRIMARY KEY,
  change_id VARCHAR(64) NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS wallet_facebook_link_grants (
  PlayFavID VARCHAR(64) NOT NULL PRIMARY KEY,
  facebook_id VARCHAR(128) NOT NULL UNIQUE,
  change_id VARCHAR(64) NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS wallet_shop_purchases (
  PlayFavID VARCHAR(64) NOT NULL,
  pack VARCHAR(16) NOT NULL,
  change_id VARCHAR(64) NOT NULL DEFAULT '',
  PRIMARY KEY (PlayFavID, pack)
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
