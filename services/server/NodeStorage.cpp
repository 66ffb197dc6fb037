/*
 * Builds the two connection openers of NodeStorage, over SQLite files or over one MariaDB server;
 * no database is opened here, that happens when an opener is called.
 */
#include "services/server/NodeStorage.h"

#include "platform/SettingsFile.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/MariaDbConnection.h"
#include "platform/sql/SqliteConnection.h"

#include <filesystem>

namespace tavorin::server {

std::string DefaultDataFolder() {
    // An empty or relative XDG_DATA_HOME counts as unset: with "data" the result is the folder
    // under HOME, or under "." when HOME is unset too.
    if (const auto base = Environment("XDG_DATA_HOME"); base && !base->empty() && (*base)[0] == '/') {
        return *base + "/tavorin-services";
    }
    return Environment("HOME").value_or(".") + "/.local/share/tavorin-services";
}

NodeStorage EmbeddedStorage(const std::string& folder) {
    std::error_code ignored;  // a folder that cannot be made fails the first open, which says why
    std::filesystem::create_directories(folder, ignored);
    const std::string players = folder + "/players.sqlite";
    const std::string wallet = folder + "/wallet.sqlite";
    // Each opener holds its own copy of its path, because it runs after this function has
    // returned.
    return NodeStorage{[players] { return sql::OpenSqlite(players); }, [wallet] { return sql::OpenSqlite(wallet); },
                       "SQLite files in " + folder};
}

std::optional<NodeStorage> ServerStorage(const std::string& connString, std::string& error) {
    std::string why;
    const auto parsed = sql::ParseConnectionSettings(connString, why);
    if (!parsed) {
        error = "connString: " + why;
        return std::nullopt;
    }
    const sql::ConnectionSettings server = *parsed;
    auto connect = [server] { return sql::OpenMariaDb(server); };
    return NodeStorage{connect, connect, "the MariaDB server " + server.server};
}

}  // namespace tavorin::server
