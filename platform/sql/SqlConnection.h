#pragma once
// The SQL port: one connection, statements prepared with "?" placeholders and bound
// parameters only (statement text never carries outside values), rows read by column
// name, and transactions. The same SQL text runs on every driver.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavorin::sql {

// NULL, a whole number, a floating-point number or a text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

// Any failure of the database: connecting, preparing, running, committing.
class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Result;

// One row of a result, read by column name.
class Row {
public:
    Row(const Result& result, std::size_t index) : result_(&result), index_(index) {}
    // The value of `column`; an unknown column is an SqlError naming it.
    const Value& Get(std::string_view column) const;
    bool IsNull(std::string_view column) const;
    // The value as a whole number: an integer column, or a text holding only a decimal number
    // (some drivers return decimals as text). Anything else is an SqlError.
    std::int64_t Int(std::string_view column) const;
    std::optional<std::int64_t> IntOrNull(std::string_view column) const;
    std::string Text(std::string_view column) const;

private:
    const Result* result_;
    std::size_t index_;
};

class Result {
public:
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
    std::int64_t affectedRows = 0;
    std::int64_t lastInsertId = 0;

    std::size_t Size() const { return rows.size(); }
    bool Empty() const { return rows.empty(); }
    Row At(std::size_t index) const { return Row(*this, index); }
    // The column's position, or -1.
    int ColumnIndex(std::string_view column) const;
};

class SqlConnection {
public:
    virtual ~SqlConnection() = default;

    // Prepares `statement`, binds `parameters` to its "?" placeholders in order and runs it.
    virtual Result Execute(std::string_view statement, const std::vector<Value>& parameters = {}) = 0;

    // Transactions. Begin takes the write lock where the database has one, so the
    // statements of a transaction see and change a consistent state.
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;

    // "sqlite" or "mariadb".
    virtual std::string Driver() const = 0;
};

// Rolls back unless committed: an exception on the way leaves nothing half-done.
class Transaction {
public:
    explicit Transaction(SqlConnection& connection) : connection_(connection) { connection_.Begin(); }
    ~Transaction() {
        if (open_) {
            try {
                connection_.Rollback();
            } catch (...) {
                // The connection is gone; the server drops the transaction with it.
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit() {
        connection_.Commit();
        open_ = false;
    }

private:
    SqlConnection& connection_;
    bool open_ = true;
};

// Runs each statement of a schema text (statements end with ";" at a line's end, "--"
// starts a comment line). Used to apply the schema files on start.
void ExecuteScript(SqlConnection& connection, std::string_view script);

}  // namespace tavorin::sql
