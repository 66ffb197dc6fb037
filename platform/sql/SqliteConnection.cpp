/*
 * Runs the SQL port on one SQLite handle, which the connection object owns from opening to
 * destruction. Each Execute prepares its statement anew, binds the parameters, steps through all
 * rows into a Result and finalizes the statement, so no cursor outlives the call. The transaction
 * methods are plain statements sent through the same Execute, and SQLite's failures come out as
 * SqlError.
 */
#include "platform/sql/SqliteConnection.h"

#include <sqlite3.h>

namespace tavorin::sql {
namespace {

class SqliteConnection final : public SqlConnection {
public:
    SqliteConnection(const std::string& path, int busyTimeoutMs) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite can hand back a handle even when opening fails. The message is copied first
            // because its memory belongs to that handle, and the handle is closed here because a
            // throwing constructor never reaches the destructor.
            const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw SqlError("cannot open the SQLite database " + path + ": " + message);
        }
        sqlite3_busy_timeout(db_, busyTimeoutMs);
        sqlite3_extended_result_codes(db_, 1);
    }
    ~SqliteConnection() override { sqlite3_close_v2(db_); }

    Result Execute(std::string_view statement, const std::vector<Value>& parameters) override {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db_, statement.data(), static_cast<int>(statement.size()), &raw, nullptr) != SQLITE_OK) {
            throw SqlError(std::string("SQLite could not prepare a statement: ") + sqlite3_errmsg(db_));
        }
        // From here on the statement is finalized on every way out, exceptions included.
        const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);
        // SQLite reads an unbound placeholder as NULL, so without this check a missing parameter
        // would go unnoticed.
        if (sqlite3_bind_parameter_count(raw) != static_cast<int>(parameters.size())) {
            throw SqlError("the statement takes " + std::to_string(sqlite3_bind_parameter_count(raw)) +
                           " parameters, " + std::to_string(parameters.size()) + " given");
        }
        // SQLite numbers parameters from 1 but columns from 0.
        for (std::size_t i = 0; i < parameters.size(); ++i) Bind(raw, static_cast<int>(i) + 1, parameters[i]);

        Result result;
        const int columns = sqlite3_column_count(raw);
        for (int c = 0; c < columns; ++c) result.columns.emplace_back(sqlite3_column_name(raw, c));
        for (;;) {
            const int step = sqlite3_step(raw);
            if (step == SQLITE_DONE) break;
            if (step != SQLITE_ROW) throw SqlError(std::string("SQLite statement failed: ") + sqlite3_errmsg(db_));
            std::vector<Value> row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) row.push_back(ColumnValue(raw, c));
            result.rows.push_back(std::move(row));
        }
        // Both numbers belong to the connection, not to this statement: a SELECT leaves them as
        // earlier writes set them, so they say something only after a statement that writes.
        result.affectedRows = sqlite3_changes64(db_);
        result.lastInsertId = sqlite3_last_insert_rowid(db_);
        return result;
    }

    // IMMEDIATE takes the write lock at once: two writers never both read and then collide.
    void Begin() override { Execute("BEGIN IMMEDIATE", {}); }
    // A failed COMMIT throws, so Transaction stays open and its destructor still sends the
    // ROLLBACK.
    void Commit() override { Execute("COMMIT", {}); }
    void Rollback() override { Execute("ROLLBACK", {}); }
    std::string Driver() const override { return "sqlite"; }

private:
    static void Bind(sqlite3_stmt* stmt, int index, const Value& value) {
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(value)) {
            rc = sqlite3_bind_null(stmt, index);
        } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
            rc = sqlite3_bind_int64(stmt, index, *number);
        } else if (const auto* real = std::get_if<double>(&value)) {
            rc = sqlite3_bind_double(stmt, index, *real);
        } else {
            const auto& text = std::get<std::string>(value);
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the binding does not depend on
            // how long the caller's string lives. The explicit length keeps zero bytes inside the
            // text.
            rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (rc != SQLITE_OK) throw SqlError("SQLite could not bind parameter " + std::to_string(index));
    }

    // The type is asked for each cell, since SQLite types values rather than columns: the same
    // column can give an integer in one row and a text in the next. Blobs take the default branch
    // and arrive as strings.
    static Value ColumnValue(sqlite3_stmt* stmt, int column) {
        switch (sqlite3_column_type(stmt, column)) {
            case SQLITE_NULL: return std::monostate{};
            case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(stmt, column));
            case SQLITE_FLOAT: return sqlite3_column_double(stmt, column);
            default: {
                // The text must be fetched before its byte count: fetching may convert the value,
                // and the count then describes the converted form.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
                return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
            }
        }
    }

    sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path, int busyTimeoutMs) {
    return std::make_unique<SqliteConnection>(path, busyTimeoutMs);
}

}  // namespace tavorin::sql
