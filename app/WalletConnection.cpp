/*
 * Picks a wallet database and wraps it in a factory, so that choosing opens no connection and a
 * bad setting is reported before anything connects. The client falls back to the SQLite file when
 * connString is empty, while the operator's variant refuses to choose without an explicit name. An
 * empty factory means failure, with the reason in error.
 */
#include "app/WalletConnection.h"

#include "platform/SettingsFile.h"
#include "platform/sql/MariaDbConnection.h"
#include "platform/sql/SqliteConnection.h"

#include <filesystem>

namespace tavorin {
namespace {

WalletConnectionFactory LocalWallet() {
    const std::string path = LocalWalletPath();
    std::error_code ignored;
    // SQLite creates a missing file but not a missing folder. A failure here is not reported
    // through error.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return [path] { return sql::OpenSqlite(path); };
}

WalletConnectionFactory ServerWallet(const CommandLine& command, std::string& error) {
    std::string why;
    const auto parsed = sql::ParseConnectionSettings(command.settings.connString, why);
    if (!parsed) {
        error = command.Origin("connString") + ": connString: " + why;
        return nullptr;
    }
    // The parsed settings are captured by value, so the factory does not depend on command staying
    // alive.
    return [server = *parsed] { return sql::OpenMariaDb(server); };
}

}  // namespace

std::string LocalWalletPath() { return UserDataDirectory() + "/wallet.sqlite"; }

WalletConnectionFactory WalletConnections(const CommandLine& command, std::string& error) {
    if (command.settings.connString.empty()) return LocalWallet();
    return ServerWallet(command, error);
}

WalletConnectionFactory OperatorWalletConnections(const CommandLine& command, bool localWalletNamed,
                                                  std::string& error) {
    const bool serverNamed = !command.settings.connString.empty();
    // Tested first, because the next test alone would let the flag silently win over connString.
    if (serverNamed && localWalletNamed) {
        error = "--local-wallet and connString (" + command.Origin("connString") + ") name two wallets; give one";
        return nullptr;
    }
    if (localWalletNamed) return LocalWallet();
    if (serverNamed) return ServerWallet(command, error);
    error = "no wallet named: connString is empty (" + command.Origin("connString") + "; settings file " +
            command.settingsPath + "); set it, or give --local-wallet for the local wallet " + LocalWalletPath();
    return nullptr;
}

}  // namespace tavorin
