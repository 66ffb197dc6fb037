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
// Splits at unescaped `separator` characters and unescapes each field.
std::vector<std::string> SplitEscaped(std::string_view line, char separator);

// A signed 32-bit decimal number with optional surrounding white space and a leading sign;
// anything else (empty, trailing text, out of range) is no number.
std::optional<int> ParseInt32(std::string_view text);
// The same for a signed 64-bit number (coin balances and sums of them).
std::optional<std::int64_t> ParseInt64(std::string_view text);

std::string_view Trim(std::string_view text);

}  // namespace tavorin
