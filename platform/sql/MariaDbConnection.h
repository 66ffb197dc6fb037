#pragma once
// The MariaDB (and MySQL) driver of the SQL port, on MariaDB Connector/C.

#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/SqlConnection.h"

namespace tavorin::sql {

// Connects; an unreachable or refusing server is an SqlError (without the password).
std::unique_ptr<SqlConnection> OpenMariaDb(const ConnectionSettings& settings, unsigned timeoutSeconds = 5);

}  // namespace tavorin::sql
