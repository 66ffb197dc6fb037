#pragma once
// Opens a fresh, empty database on each driver the test run offers: an SQLite file always,
// and a database of its own on the throwaway MariaDB server when the test command started
// one (TAVORIN_TEST_MARIADB holds its connection setting).

#include "platform/sql/SqlConnection.h"

#include <functional>
#include <memory>
#include <string>

namespace tavorin::sql::testing {

// "sqlite" and "mariadb". The list is fixed so that test names do not depend on the
// environment; a test on a driver that this run lacks skips itself (SkipUnlessAvailable).
std::vector<std::string> AvailableDrivers();
bool DriverAvailable(const std::string& driver);

// A new empty database on `driver`, removed again when the handle goes.
class ScratchDatabase {
public:
    explicit ScratchDatabase(const std::string& driver);
    ~ScratchDatabase();
    // Another connection to the same database (for concurrency tests).
    std::unique_ptr<SqlConnection> Connect() const;
    SqlConnection& Main() { return *main_; }
    // A connection setting for this database (MariaDB), or the SQLite path.
    const std::string& Location() const { return location_; }
    const std::string& Driver() const { return driver_; }

private:
    std::string driver_;
    std::string location_;
    std::string name_;
    std::unique_ptr<SqlConnection> main_;
};

}  // namespace tavorin::sql::testing
