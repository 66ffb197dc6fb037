#pragma once
// The wallet database every program of a deployment uses: the MariaDB server of the
// connString setting, or, when it is empty, an SQLite file in the user's data folder.

#include "config/StaticStrings.h"
#include "platform/sql/SqlConnection.h"

#include <functional>
#include <memory>
#include <string>

namespace tavorin {

using WalletConnectionFactory = std::function<std::unique_ptr<sql::SqlConnection>()>;

// A factory for wallet connections. A malformed connString is an error message in `error`
// (never containing the password) and an empty factory.
WalletConnectionFactory WalletConnections(const DeploymentSettings& settings, std::string& error);

// Where the local wallet lives when no server is set.
std::string LocalWalletPath();

}  // namespace tavorin
