/*
 * Runs SQL over the MariaDB client library: prepared statements for Execute, plain queries for the
 * transaction commands. The constructor sets the options, connects and then checks the encryption,
 * so an object that exists has been connected. Execute prepares, compares the parameter count,
 * binds, runs, fetches the rows and last reads the counters. A failed driver call in Execute is
 * thrown as SqlError, and the local Statement closes its handle on the way out.
 */
#include "platform/sql/MariaDbConnection.h"

#include <mysql.h>

#include <cstring>

namespace tavorin::sql {
namespace {

// Columns of these types are read as 64-bit integers. A type named neither here nor in IsRealType
// comes back as text, so a DECIMAL keeps its exact digits.
bool IsIntegerType(enum_field_types type) {
    switch (type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_YEAR:
            return true;
        default:
            return false;
    }
}

bool IsRealType(enum_field_types type) { return type == MYSQL_TYPE_FLOAT || type == MYSQL_TYPE_DOUBLE; }

// Owns one statement handle and closes it at the end of the scope, also when an exception passes
// through. It is handed on by reference, since a copy would close the same handle again.
class Statement {
public:
    explicit Statement(MYSQL* db) : stmt_(mysql_stmt_init(db)) {
        if (!stmt_) throw SqlError("MariaDB: out of memory for a statement");
    }
    ~Statement() { mysql_stmt_close(stmt_); }
    MYSQL_STMT* get() const { return stmt_; }
    // Copied into a string because the driver's text belongs to the handle, which is closed while
    // the exception unwinds.
    std::string Error() const { return mysql_stmt_error(stmt_); }

private:
    MYSQL_STMT* stmt_;
};

class MariaDbConnection final : public SqlConnection {
public:
    MariaDbConnection(const ConnectionSettings& settings, unsigned timeoutSeconds) : db_(mysql_init(nullptr)) {
        if (!db_) throw SqlError("MariaDB: out of memory for a connection");
        // Options count only when set before mysql_real_connect. The same limit holds for
        // connecting, for each read and for each write, so a whole statement may take longer than
        // timeoutSeconds.
        mysql_options(db_, MYSQL_OPT_CONNECT_TIMEOUT, &timeoutSeconds);
        mysql_options(db_, MYSQL_OPT_READ_TIMEOUT, &timeoutSeconds);
        mysql_options(db_, MYSQL_OPT_WRITE_TIMEOUT, &timeoutSeconds);
        // utf8mb4 covers characters of up to four bytes, which the three-byte utf8mb3 cannot
        // carry.
        mysql_options(db_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        if (!ApplyTls(settings)) Refuse("the driver does not take the TLS options");
        if (!mysql_real_connect(db_, settings.server.c_str(), settings.user.c_str(), settings.password.c_str(),
                                settings.database.c_str(), settings.port, nullptr, 0)) {
            Refuse(ConnectFailure(db_));
        }
        // The driver falls back to a plain connection when the server offers no TLS and the
        // certificate is not verified, even with TLS enforced; so the connection itself is
        // asked whether it is encrypted.
        if (settings.sslMode != SslMode::None && mysql_get_ssl_cipher(db_) == nullptr) {
            Refuse("the server offers no TLS, and SslMode=" + std::string(SslModeName(settings.sslMode)) +
                   " does not allow a plain connection");
        }
    }
    ~MariaDbConnection() override { mysql_close(db_); }

    Result Execute(std::string_view text, const std::vector<Value>& parameters) override {
        Statement stmt(db_);
        if (mysql_stmt_prepare(stmt.get(), text.data(), text.size()) != 0) {
            throw SqlError("MariaDB could not prepare a statement: " + stmt.Error());
        }
        // The driver reads one bind for each marker in the statement, so with too few parameters
        // it would read past the end of the array.
        if (mysql_stmt_param_count(stmt.get()) != parameters.size()) {
            throw SqlError("the statement takes " + std::to_string(mysql_stmt_param_count(stmt.get())) +
                           " parameters, " + std::to_string(parameters.size()) + " given");
        }
        // The bound buffers must live until the statement has run.
        ParameterBuffers buffers(parameters.size());
        BindParameters(stmt, parameters, buffers);
        if (mysql_stmt_execute(stmt.get()) != 0) throw SqlError("MariaDB statement failed: " + stmt.Error());

        Result result;
        // Null for a statement that yields no columns, such as an INSERT; columns and rows then
        // stay empty.
        MYSQL_RES* meta = mysql_stmt_result_metadata(stmt.get());
        if (meta) {
            // Frees the metadata even when FetchRows throws; FetchRows reads the column names and
            // types from it.
            const std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> holder(meta, &mysql_free_result);
            FetchRows(stmt, meta, result);
        }
        const my_ulonglong affected = mysql_stmt_affected_rows(stmt.get());
        // The driver reports "no count" as the largest unsigned value, which the cast alone would
        // turn into -1.
        result.affectedRows = affected == static_cast<my_ulonglong>(-1) ? 0 : static_cast<std::int64_t>(affected);
        result.lastInsertId = static_cast<std::int64_t>(mysql_stmt_insert_id(stmt.get()));
        return result;
    }

    // The transaction belongs to the connection, so Execute calls up to Commit or Rollback are
    // part of it. MariaDB commits an open transaction when another starts, so Begin does not nest.
    void Begin() override { Query("START TRANSACTION"); }
    void Commit() override { Query("COMMIT"); }
    void Rollback() override { Query("ROLLBACK"); }
    std::string Driver() const override { return "mariadb"; }

private:
    // The message quotes the text, which is fine for the fixed commands above; a statement holding
    // values belongs in Execute.
    void Query(const char* text) {
        if (mysql_query(db_, text) != 0) throw SqlError(std::string("MariaDB: ") + text + " failed: " + mysql_error(db_));
    }

    // Closes the half-made connection and throws. The message names no server, user or
    // database: they are parts of the connection setting, which errors never show.
    [[noreturn]] void Refuse(const std::string& reason) {
        // The destructor does not run for an object whose constructor throws, so the handle has to
        // be closed here. The reason is a finished string by now, as the error number could not be
        // read from a closed handle.
        mysql_close(db_);
        db_ = nullptr;
        throw SqlError("cannot connect to the wallet database: " + reason);
    }

    // What went wrong, from the error number alone: the driver's own text quotes the host,
    // the user and the database.
    static std::string ConnectFailure(MYSQL* db) {
        const unsigned code = mysql_errno(db);
        const std::string number = " (MariaDB error " + std::to_string(code) + ")";
        // Numbers in the 1000s are the server's own errors, those in the 2000s the client
        // library's. The number is kept in the message, since several share one wording: 1045
        // gives "the server refused the user or password (MariaDB error 1045)".
        switch (code) {
            case 1044:
            case 1045:
            case 1698: return "the server refused the user or password" + number;
            case 1049: return "the server has no such database" + number;
            case 1040:
            case 1203: return "the server has too many connections" + number;
            case 2002:
            case 2003: return "the server cannot be reached" + number;
            case 2005: return "the server's host name is unknown" + number;
            case 2006:
            case 2013: return "the server closed the connection" + number;
            case 2026: return "TLS could not be set up or the server's certificate was refused" + number;
            default: return "the server or the driver refused" + number;
        }
    }

    // Must run before connecting. Returns false if the driver refuses any option set here; "&="
    // lets the later calls run without letting their success hide an earlier failure.
    bool ApplyTls(const ConnectionSettings& settings) {
        if (settings.sslMode == SslMode::None) return true;
        bool ok = true;
        if (!settings.sslCa.empty()) ok &= mysql_options(db_, MYSQL_OPT_SSL_CA, settings.sslCa.c_str()) == 0;
        if (!settings.sslCert.empty()) ok &= mysql_options(db_, MYSQL_OPT_SSL_CERT, settings.sslCert.c_str()) == 0;
        if (!settings.sslKey.empty()) ok &= mysql_options(db_, MYSQL_OPT_SSL_KEY, settings.sslKey.c_str()) == 0;
        const my_bool enforce = 1;
        ok &= mysql_options(db_, MYSQL_OPT_SSL_ENFORCE, &enforce) == 0;
        // Written out as 0 for Required and VerifyCA too, so the outcome does not hang on the
        // driver's default.
        const my_bool verify = settings.sslMode == SslMode::VerifyFull ? 1 : 0;
        ok &= mysql_options(db_, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify) == 0;
        return ok;
    }

    // One slot per parameter in each array. The binds hold pointers into numbers, reals and
    // lengths, so these are sized once and must not grow afterwards: growing would move the slots
    // and leave the pointers dangling.
    struct ParameterBuffers {
        explicit ParameterBuffers(std::size_t n) : binds(n), numbers(n), reals(n), lengths(n) {}
        std::vector<MYSQL_BIND> binds;
        std::vector<long long> numbers;
        std::vector<double> reals;
        std::vector<unsigned long> lengths;
    };

    static void BindParameters(Statement& stmt, const std::vector<Value>& parameters, ParameterBuffers& buffers) {
        if (parameters.empty()) return;
        auto& binds = buffers.binds;
        auto& numbers = buffers.numbers;
        auto& reals = buffers.reals;
        auto& lengths = buffers.lengths;
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            MYSQL_BIND& bind = binds[i];
            // The driver also looks at fields that are not set below, so they have to start as
            // zero.
            std::memset(&bind, 0, sizeof bind);
            const Value& value = parameters[i];
            if (std::holds_alternative<std::monostate>(value)) {
                // The type alone says NULL; no buffer is needed.
                bind.buffer_type = MYSQL_TYPE_NULL;
            } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
                numbers[i] = *number;
                bind.buffer_type = MYSQL_TYPE_LONGLONG;
                bind.buffer = &numbers[i];
            } else if (const auto* real = std::get_if<double>(&value)) {
                reals[i] = *real;
                bind.buffer_type = MYSQL_TYPE_DOUBLE;
                bind.buffer = &reals[i];
            } else {
                // Texts are not copied: the bind points into the caller's string, which must stay
                // unchanged until the statement has run. The explicit length lets a text with zero
                // bytes inside go through whole.
                const auto& text = std::get<std::string>(value);
                lengths[i] = static_cast<unsigned long>(text.size());
                bind.buffer_type = MYSQL_TYPE_STRING;
                bind.buffer = const_cast<char*>(text.data());
                bind.buffer_length = lengths[i];
                bind.length = &lengths[i];
            }
        }
        if (mysql_stmt_bind_param(stmt.get(), binds.data()) != 0) {
            throw SqlError("MariaDB could not bind the parameters: " + stmt.Error());
        }
    }

    // Binds one set of buffers for the columns and reuses it for every row, so each value is
    // copied into `row` before the next fetch overwrites it. Numbers arrive with the fetch itself;
    // for texts the fetch gives only the length, and a second call reads the bytes.
    static void FetchRows(Statement& stmt, MYSQL_RES* meta, Result& result) {
        const unsigned count = mysql_num_fields(meta);
        MYSQL_FIELD* fields = mysql_fetch_fields(meta);
        std::vector<MYSQL_BIND> binds(count);
        std::vector<long long> numbers(count);
        std::vector<double> reals(count);
        std::vector<unsigned long> lengths(count);
        std::vector<my_bool> nulls(count);
        std::vector<my_bool> errors(count);
        for (unsigned c = 0; c < count; ++c) {
            result.columns.emplace_back(fields[c].name);
            MYSQL_BIND& bind = binds[c];
            std::memset(&bind, 0, sizeof bind);
            bind.is_null = &nulls[c];
            bind.length = &lengths[c];
            bind.error = &errors[c];
            if (IsIntegerType(fields[c].type)) {
                bind.buffer_type = MYSQL_TYPE_LONGLONG;
                bind.buffer = &numbers[c];
                bind.is_unsigned = (fields[c].flags & UNSIGNED_FLAG) != 0;
            } else if (IsRealType(fields[c].type)) {
                bind.buffer_type = MYSQL_TYPE_DOUBLE;
                bind.buffer = &reals[c];
            } else {
                // Texts and decimals: fetched column by column below, whatever their length.
                bind.buffer_type = MYSQL_TYPE_STRING;
                // With no room given, the fetch stores no bytes but still reports the full length
                // in lengths[c].
                bind.buffer = nullptr;
                bind.buffer_length = 0;
            }
        }
        if (mysql_stmt_bind_result(stmt.get(), binds.data()) != 0) {
            throw SqlError("MariaDB could not bind the result: " + stmt.Error());
        }
        for (;;) {
            // Besides the two cases below, the status may be 0 or MYSQL_DATA_TRUNCATED. The latter
            // is expected for a row with a text in it, because of the empty buffers, and counts as
            // a normal row.
            const int status = mysql_stmt_fetch(stmt.get());
            if (status == MYSQL_NO_DATA) break;
            if (status == 1) throw SqlError("MariaDB could not fetch a row: " + stmt.Error());
            std::vector<Value> row;
            row.reserve(count);
            for (unsigned c = 0; c < count; ++c) {
                // Tested first, since for a NULL the column's other buffers say nothing about this
                // row.
                if (nulls[c]) {
                    row.emplace_back(std::monostate{});
                } else if (binds[c].buffer_type == MYSQL_TYPE_LONGLONG) {
                    row.emplace_back(static_cast<std::int64_t>(numbers[c]));
                } else if (binds[c].buffer_type == MYSQL_TYPE_DOUBLE) {
                    row.emplace_back(reals[c]);
                } else {
                    // Sized from the reported length: a text of 5 bytes gets a string of 5, which
                    // the call below fills from offset 0. An empty text is complete as it is and
                    // needs no call.
                    std::string text(lengths[c], '\0');
                    if (lengths[c] > 0) {
                        MYSQL_BIND column;
                        std::memset(&column, 0, sizeof column);
                        column.buffer_type = MYSQL_TYPE_STRING;
                        column.buffer = text.data();
                        column.buffer_length = lengths[c];
                        if (mysql_stmt_fetch_column(stmt.get(), &column, c, 0) != 0) {
                            throw SqlError("MariaDB could not read a column: " + stmt.Error());
                        }
                    }
                    row.emplace_back(std::move(text));
                }
            }
            result.rows.push_back(std::move(row));
        }
    }

    // Owned by this object: closed by Refuse if the constructor fails, otherwise by the
    // destructor.
    MYSQL* db_;
};

}  // namespace

// Connects before returning and throws SqlError when that fails, so the pointer returned is never
// null.
std::unique_ptr<SqlConnection> OpenMariaDb(const ConnectionSettings& settings, unsigned timeoutSeconds) {
    return std::make_unique<MariaDbConnection>(settings, timeoutSeconds);
}

}  // namespace tavorin::sql
