#pragma once
// The e-mail address pattern registration accepts, checked with PCRE2. Outside input: an
// address longer than kMaxEmailAddressBytes is refused before any matching, and the match
// runs under PCRE2's match and depth limits; a limit reached counts as no match.

#include <cstddef>
#include <string_view>

namespace tavorin {

inline constexpr std::size_t kMaxEmailAddressBytes = 254;

// Whether the whole of `address` matches the pattern (case-sensitive).
bool IsValidEmailAddress(std::string_view address);

}  // namespace tavorin
