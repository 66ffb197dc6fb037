#pragma once
// The player store's schema, applied on every start; the same text runs on SQLite and
// MariaDB. Identifiers, keys and tokens compare byte for byte (COLLATE BINARY: a binary
// string on MariaDB, the built-in binary collation on SQLite), so "Coins" and "coins" are
// two keys and a token matches only exactly. Values are binary too, so any UTF-8 text is
// kept as sent, whatever the server's default character set.

#include <string_view>

namespace tavorin {

inline constexpr std::string_view kPlayerStoreSchema = R"sql(
-- Every account. A guest's custom id is its device-bound identity; an account of another
-- kind (account_kind "email" or "facebook", NULL for a guest) holds "#" and its own id there,
-- which the custom-id sign-in never finds (it reads guests only).
CREATE TABLE IF NOT EXISTS player_accounts (
  player_id VARCHAR(16) COLLATE BINARY NOT NULL PRIMARY KEY,
  custom_id VARCHAR(100) COLLATE BINARY NOT NULL UNIQUE,
  display_name VARCHAR(100) COLLATE BINARY,
  created BIGINT NOT NULL
);
-- User data: text values under text keys, each Public or Private.
CREATE TABLE IF NOT EXISTS player_user_data (
  player_id VARCHAR(16) COLLATE BINARY NOT NULL,
  data_key VARCHAR(255) COLLATE BINARY NOT NULL,
  data_value TEXT COLLATE BINARY NOT NULL,
  permission VARCHAR(8) COLLATE BINARY NOT NULL,
  PRIMARY KEY (player_id, data_key)
);
-- A ticket stands for its player in every call after sign-in.
CREATE TABLE IF NOT EXISTS player_session_tickets (
  ticket VARCHAR(64) COLLATE BINARY NOT NULL PRIMARY KEY,
  player_id VARCHAR(16) COLLATE BINARY NOT NULL,
  created BIGINT NOT NULL
);
-- Tokens for the realtime services, checked against the player id by the hubs.
CREATE TABLE IF NOT EXISTS player_realtime_tokens (
  player_id VARCHAR(16) COLLATE BINARY NOT NULL,
  token VARCHAR(64) COLLATE BINARY NOT NULL,
  created BIGINT NOT NULL,
  PRIMARY KEY (player_id, token)
);
-- The account of a confirmed mobile number: its e-mail address and number (each has one
-- account) and the Argon2id hash of its password (a random secret until the player sets one).
CREATE TABLE IF NOT EXISTS player_email_accounts (
  player_id VARCHAR(16) COLLATE BINARY NOT NULL PRIMARY KEY,
  email VARCHAR(254) COLLATE BINARY NOT NULL UNIQUE,
  mobile VARCHAR(16) COLLATE BINARY NOT NULL UNIQUE,
  password_hash VARCHAR(255) COLLATE BINARY NOT NULL
);
-- A Facebook user belongs to one account, and an account has one Facebook user.
CREATE TABLE IF NOT EXISTS player_facebook_identities (
  facebook_id VARCHAR(128) COLLATE BINARY NOT NULL PRIMARY KEY,
  player_id VARCHAR(16) COLLATE BINARY NOT NULL UNIQUE
);
-- Device credentials ("<credential_id>.<secret>"): the secret kept as an Argon2id hash.
CREATE TABLE IF NOT EXISTS player_device_credentials (
  credential_id VARCHAR(32) COLLATE BINARY NOT NULL PRIMARY KEY,
  player_id VARCHAR(16) COLLATE BINARY NOT NULL,
  secret_hash VARCHAR(255) COLLATE BINARY NOT NULL,
  created BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS player_device_credentials_player ON player_device_credentials (player_id);
-- Password-reset tokens of the recovery e-mail, by their SHA-256 digest; one use each.
CREATE TABLE IF NOT EXISTS player_recovery_tokens (
  token_hash VARCHAR(64) COLLATE BINARY NOT NULL PRIMARY KEY,
  player_id VARCHAR(16) COLLATE BINARY NOT NULL,
  expires BIGINT NOT NULL
);
-- Each player's friends list, one-directional (a player adding another puts only the other
-- in their own list), read in the order of added_order, which counts up per player.
CREATE TABLE IF NOT EXISTS player_friends (
  player_id VARCHAR(16) COLLATE BINARY NOT NULL,
  friend_id VARCHAR(16) COLLATE BINARY NOT NULL,
  added_order BIGINT NOT NULL,
  PRIMARY KEY (player_id, friend_id)
);
-- The one-time code of each number being confirmed (NumberRegistration), as a salted hash.
CREATE TABLE IF NOT EXISTS registration_codes (
  mobile VARCHAR(16) COLLATE BINARY NOT NULL PRIMARY KEY,
  code_hash VARCHAR(255) COLLATE BINARY NOT NULL,
  expires BIGINT NOT NULL,
  failures INTEGER NOT NULL
);
-- Registration tickets of confirmed codes, by their SHA-256 digest.
CREATE TABLE IF NOT EXISTS registration_tickets (
  ticket_hash VARCHAR(64) COLLATE BINARY NOT NULL PRIMARY KEY,
  mobile VARCHAR(16) COLLATE BINARY NOT NULL,
  expires BIGINT NOT NULL
);
)sql";

// Columns added since the first version: table, column, and the statement that adds it. A
// database made before a column existed gets it when the store starts.
struct PlayerAddedColumn {
    const char* table;
    const char* column;
    const char* add;
};
inline constexpr PlayerAddedColumn kPlayerAddedColumns[] = {
    {"player_accounts", "account_kind",
     "ALTER TABLE player_accounts ADD COLUMN account_kind VARCHAR(16) COLLATE BINARY NULL"},
};

}  // namespace tavorin
