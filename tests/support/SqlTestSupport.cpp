/*
 * Gives each SQL test a throwaway database, either a temporary SQLite file or a newly created
 * database on the MariaDB server from TAVORIN_TEST_MARIADB. The constructor creates it under a
 * generated name and opens the main connection, Connect opens more to the same place, and the
 * destructor closes the main one and removes the database.
 */
#include "tests/support/SqlTestSupport.h"

#include "platform/sql/MariaDbConnection.h"
#include "platform/sql/SqliteConnection.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace tavorin::sql::testing {
namespace {

std::string MariaDbBase() {
    const char* value = std::getenv("TAVORIN_TEST_MARIADB");
    return value ? value : "";
}

// The process id separates test programs running side by side, the counter the databases within
// one: process 4711 gets tavorin_t4711_0, then tavorin_t4711_1.
std::string UniqueName() {
    static std::atomic<int> counter{0};
    return "tavorin_t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

// An empty name keeps the database of the base setting, which is how the constructor and
// destructor connect when the scratch database does not exist yet or is about to go.
ConnectionSettings MariaDbSettings(const std::string& database) {
    std::string error;
    auto settings = ParseConnectionSettings(MariaDbBase(), error);
    if (!settings) throw SqlError("TAVORIN_TEST_MARIADB: " + error);
    if (!database.empty()) settings->database = database;
    return *settings;
}

}  // namespace

std::vector<std::string> AvailableDrivers() { return {"sqlite", "mariadb"}; }

bool DriverAvailable(const std::string& driver) { return driver == "sqlite" || !MariaDbBase().empty(); }

ScratchDatabase::ScratchDatabase(const std::string& driver) : driver_(driver), name_(UniqueName()) {
    if (driver == "sqlite") {
        location_ = std::filesystem::temp_directory_path() / (name_ + ".sqlite");
        main_ = OpenSqlite(location_);
        return;
    }
    auto admin = OpenMariaDb(MariaDbSettings(""));
    admin->Execute("CREATE DATABASE " + name_);  // a generated name, never outside input
    const ConnectionSettings settings = MariaDbSettings(name_);
    location_ = "SERVER=" + settings.server + ";PORT=" + std::to_string(settings.port) + ";DATABASE=" + name_ +
                ";UID=" + settings.user + ";PASSWORD=" + settings.password + ";";
    main_ = OpenMariaDb(settings);
}

ScratchDatabase::~ScratchDatabase() {
    // Closed first, so the connection is not still using the file or database being removed.
    main_.reset();
    if (driver_ == "sqlite") {
        std::filesystem::remove(location_);
        return;
    }
    try {
        OpenMariaDb(MariaDbSettings(""))->Execute("DROP DATABASE IF EXISTS " + name_);
    } catch (...) {
        // The server goes away with the test run anyway.
    }
}

std::unique_ptr<SqlConnection> ScratchDatabase::Connect() const {
    if (driver_ == "sqlite") return OpenSqlite(location_);
    return OpenMariaDb(MariaDbSettings(name_));
}

}  // namespace tavorin::sql::testing
