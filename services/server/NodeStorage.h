#pragma once
// Where the node keeps its players and its wallet: SQLite files in the services' data folder
// by default, or both on the MariaDB server of the connString setting.

#include "platform/sql/SqlConnection.h"
#include "services/WalletStore.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavorin::server {

struct NodeStorage {
    // Opens the player store's connection; the node opens one and its store worker alone uses it.
    std::function<std::unique_ptr<sql::SqlConnection>()> players;
    // Opens a wallet connection (one per wallet operation).
    wallet::WalletStore::ConnectionFactory wallet;
    // For the log: the folder or the server's address, never a credential.
    std::string description;
};

// $XDG_DATA_HOME/tavorin-services, or ~/.local/share/tavorin-services.
std::string DefaultDataFolder();

// players.sqlite and wallet.sqlite in `folder`, which is made when missing.
NodeStorage EmbeddedStorage(const std::string& folder);
// Both stores on the server of `connString` (its KEY=value; form). Nothing, with a message in
// `error` that names the part and never a value, when the setting is malformed.
std::optional<NodeStorage> ServerStorage(const std::string& connString, std::string& error);

}  // namespace tavorin::server
