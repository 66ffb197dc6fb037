#pragma once
// Small text helpers for the line-based files of the platform layer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

// Escapes backslash, tab, carriage return and line feed as \\, \t, \r and \n.
std::string EscapeField(std::string_view text);
// Text from outside made safe to print on a terminal line: printable UTF-8 stays as it is;
// backslash and double quote become \\ and \"; tab, carriage return and line feed become
// \t, \r and \n; other control characters (C0, DEL, C1), the line and paragraph separators,
// the direction marks, embeddings, overrides and isolates become \u{XXXX}; a byte that is no
// part of valid UTF-8 becomes \xNN. So no field can end a line, move the cursor, recolour the
// terminal, reorder what follows it or close a quote early.
std::string EscapeForTerminal(std::string_view text);
// Splits at unescaped `separator` characters and unescapes each field.
std::vector<std::string> SplitEscaped(std::string_view line, char separator);

// A signed 32-bit decimal number with optional surrounding white space and a leading sign;
// anything else (empty, trailing text, out of range) is no number.
std::optional<int> ParseInt32(std::string_view text);
// The same for a signed 64-bit number (coin balances and sums of them).
std::optional<std::int64_t> ParseInt64(std::string_view text);

std::string_view Trim(std::string_view text);

}  // namespace tavorin
