#pragma once
// The wallet database every program of a deployment uses: the MariaDB server of the
// connString setting, or, when it is empty, an SQLite file in the user's data folder.

#include "app/ProgramOptions.h"
#include "platform/sql/SqlConnection.h"

#include <functional>
#include <memory>
#include <string>

namespace tavorin {

using WalletConnectionFactory = std::function<std::unique_ptr<sql::SqlConnection>()>;

// The client's wallet: the server of connString, or the local wallet when connString is
// empty. A malformed connString is an error message in `error` naming where the setting
// came from (never any part of its value) and an empty factory.
WalletConnectionFactory WalletConnections(const CommandLine& command, std::string& error);

// The operator's wallet: only one the operator named, the server of connString or, with
// `localWalletNamed` (--local-wallet), the local wallet. An empty connString alone is an
// error: the operator's tool on a fresh local wallet would show nothing pending and record
// payments nobody credits, all with success.
WalletConnectionFactory OperatorWalletConnections(const CommandLine& command, bool localWalletNamed,
                                                  std::string& error);

// Where the local wallet lives when no server is set.
std::string LocalWalletPath();

}  // namespace tavorin
