#include "app/WalletConnection.h"

#include "platform/SettingsFile.h"
#include "platform/sql/MariaDbConnection.h"
#include "platform/sql/SqliteConnection.h"

#include <filesystem>

namespace tavorin {

std::string LocalWalletPath() { return UserDataDirectory() + "/wallet.sqlite"; }

WalletConnectionFactory WalletConnections(const DeploymentSettings& settings, std::string& error) {
    if (settings.connString.empty()) {
        const std::string path = LocalWalletPath();
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        return [path] { return sql::OpenSqlite(path); };
    }
    const auto parsed = sql::ParseConnectionSettings(settings.connString, error);
    if (!parsed) return nullptr;
    return [server = *parsed] { return sql::OpenMariaDb(server); };
}

}  // namespace tavorin
