#include "platform/EmailPattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <memory>

namespace tavorin {
namespace {

// The registration form's address pattern. Its two conditional groups choose a branch by
// what comes next without consuming it: a quoted or a plain local part, a bracketed IPv4
// address or a dotted host name. PCRE2 writes such a condition as a lookahead assertion,
// (?(?=")yes|no) and (?(?=\[)yes|no).
constexpr char kPattern[] =
    R"pattern(^(?(?=")(".+?(?<!\\)"@)|(([0-9a-z]((\.(?!\.))|[-!#\$%&'\*\+/=\?\^`\{\}\|~\w])*)(?<=[0-9a-z])@))(?(?=\[)(\[(\d{1,3}\.){3}\d{1,3}\])|(([0-9a-z][-\w]*[0-9a-z]*\.)+[a-z0-9][\-a-z0-9]{0,22}[a-z0-9]))$)pattern";

// Matching steps and backtracking depth one check may use. Addresses up to the longest
// allowed, valid or not, settle within about a thousand steps and a depth of about five
// hundred. The exception is a host name that almost matches: each label may split between
// its two overlapping runs ([-\w]* and [0-9a-z]*) in several ways, and when what follows
// fails every combination is retried, doubling the work with each label (twenty short
// labels take some ten million steps). The step limit stops such an address after a couple
// of milliseconds; it is refused, as it would have been. Only a quoted local part that
// itself holds '"@' followed by such labels can be valid and still reach the limit.
constexpr std::uint32_t kMatchLimit = 200000;
constexpr std::uint32_t kDepthLimit = 2000;

struct CompiledPattern {
    pcre2_code* code = nullptr;
    pcre2_match_context* matchContext = nullptr;

    CompiledPattern() {
        // Compiled as written: case-sensitive, bytes rather than UTF-8 (\w and \d stay ASCII).
        // PCRE2_DOLLAR_ENDONLY: by default `$` also matches before a final newline, which
        // would let "a@b.com\n" through; the pattern is meant to cover the whole address.
        // The newline convention is fixed so `.` in a quoted local part refuses a line feed
        // whatever the library was built with.
        pcre2_compile_context* compileContext = pcre2_compile_context_create(nullptr);
        if (compileContext == nullptr) return;
        pcre2_set_newline(compileContext, PCRE2_NEWLINE_LF);
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED, PCRE2_DOLLAR_ENDONLY,
                             &errorCode, &errorOffset, compileContext);
        pcre2_compile_context_free(compileContext);
        if (code == nullptr) return;
        matchContext = pcre2_match_context_create(nullptr);
        if (matchContext == nullptr) return;
        pcre2_set_match_limit(matchContext, kMatchLimit);
        pcre2_set_depth_limit(matchContext, kDepthLimit);
    }
    ~CompiledPattern() {
        pcre2_match_context_free(matchContext);
        pcre2_code_free(code);
    }
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;

    bool usable() const { return code != nullptr && matchContext != nullptr; }
};

// Compiled once, on first use; the compiled code and the match context are only read while
// matching, so threads share them. Each call has its own match data.
const CompiledPattern& Pattern() {
    static const CompiledPattern pattern;
    return pattern;
}

struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

bool IsValidEmailAddress(std::string_view address) {
    if (address.empty() || address.size() > kMaxEmailAddressBytes) return false;
    if (address.find('\0') != std::string_view::npos) return false;
    const CompiledPattern& pattern = Pattern();
    if (!pattern.usable()) return false;
    // Only whether it matched matters: one pair of offsets is enough.
    const std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create(1, nullptr));
    if (!data) return false;
    const int result = pcre2_match(pattern.code, reinterpret_cast<PCRE2_SPTR>(address.data()), address.size(), 0, 0,
                                   data.get(), pattern.matchContext);
    // Zero is a match whose groups did not fit the one pair; negative is no match, a limit
    // reached or another error, and all of those refuse the address.
    return result >= 0;
}

}  // namespace tavorin
