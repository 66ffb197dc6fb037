#pragma once
// The player store's schema, applied on every start; the same text runs on SQLite and
// MariaDB. Identifiers, keys and tokens compare byte for byte (COLLATE BINARY: a binary
// string on MariaDB, the built-in binary collation on SQLite), so "Coins" and "coins" are
// two keys and a token matches only exactly. Values are binary too, so any UTF-8 text is
// kept as sent, whatever the server's default character set.

#include <string_view>

namespace tavorin {

inline constexpr std::string_view kPlayerStoreSchema = R"sql(
-- One account per custom id (the device-bound guest identity).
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
)sql";

}  // namespace tavorin
