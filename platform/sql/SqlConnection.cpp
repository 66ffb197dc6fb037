/*
 * Reads query results by column name and runs multi-statement scripts through whichever driver is
 * behind SqlConnection. The typed readers of Row go through Get, which finds the column's position
 * in the Result and then the cell in the row's vector. A Row points into its Result, so the Result
 * must outlive it and the references Get returns.
 */
#include "platform/sql/SqlConnection.h"

#include <charconv>

namespace tavorin::sql {

// The comparison is exact, case included; when two columns share a name, the first one wins.
int Result::ColumnIndex(std::string_view column) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == column) return static_cast<int>(i);
    }
    return -1;
}

const Value& Row::Get(std::string_view column) const {
    const int index = result_->ColumnIndex(column);
    if (index < 0) throw SqlError("no column named " + std::string(column) + " in the result");
    // A row index past the end throws std::out_of_range here, not SqlError.
    return result_->rows.at(index_).at(static_cast<std::size_t>(index));
}

bool Row::IsNull(std::string_view column) const { return std::holds_alternative<std::monostate>(Get(column)); }

std::optional<std::int64_t> Row::IntOrNull(std::string_view column) const {
    const Value& value = Get(column);
    if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
    if (const auto* text = std::get_if<std::string>(&value)) {
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
        // The number must take up the whole text: "42" gives 42, while "42.0" stops at the point
        // and ends in the error below.
        if (error == std::errc() && end == text->data() + text->size() && !text->empty()) return number;
    }
    throw SqlError("column " + std::string(column) + " does not hold a whole number");
}

std::int64_t Row::Int(std::string_view column) const {
    const auto value = IntOrNull(column);
    if (!value) throw SqlError("column " + std::string(column) + " is NULL");
    return *value;
}

std::string Row::Text(std::string_view column) const {
    const Value& value = Get(column);
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
    if (std::holds_alternative<std::monostate>(value)) throw SqlError("column " + std::string(column) + " is NULL");
    // Only a floating-point value gets here; whole numbers were already turned into decimal text.
    throw SqlError("column " + std::string(column) + " does not hold a text");
}

void ExecuteScript(SqlConnection& connection, std::string_view script) {
    std::string statement;
    std::size_t start = 0;
    while (start <= script.size()) {
        std::size_t end = script.find('\n', start);
        if (end == std::string_view::npos) end = script.size();
        std::string_view line = script.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        std::string_view trimmed = line;
        while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
        // Blank and comment lines are dropped even in the middle of a statement.
        if (trimmed.empty() || trimmed.substr(0, 2) == "--") {
            if (end == script.size()) break;
            continue;
        }
        statement += line;
        statement += '\n';
        // Only a semicolon that ends the trimmed line closes a statement; one in mid-line stays
        // part of the text.
        if (line.back() == ';') {
            connection.Execute(statement);
            statement.clear();
        }
        if (end == script.size()) break;
    }
    // A last statement without a closing semicolon still runs.
    if (!statement.empty()) connection.Execute(statement);
}

}  // namespace tavorin::sql
