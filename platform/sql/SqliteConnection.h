#pragma once
// The SQLite driver of the SQL port.

#include "platform/sql/SqlConnection.h"

namespace tavorin::sql {

// Opens (creating when needed) the database file at `path`; ":memory:" for a private
// in-memory database. Concurrent writers wait up to `busyTimeoutMs` for the lock.
std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path, int busyTimeoutMs = 5000);

}  // namespace tavorin::sql
