/*
 * Converts text between raw and escaped forms and parses trimmed text into numbers. EscapeField
 * and SplitEscaped form a pair: escaped fields joined with tabs split back into the same fields.
 * EscapeForTerminal is for display and has no reader here; it decodes UTF-8 to tell printable
 * characters from those that control or reorder the output. The number parsers share one template
 * and answer nullopt for anything but a complete, in-range decimal.
 */
#include "platform/TextEscape.h"

#include <charconv>

namespace tavorin {

std::string EscapeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            // The backslash is doubled so that a literal backslash followed by t is not read back
            // as a tab.
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

// The length of the UTF-8 sequence at the start of `text` and its code point; 0 when the
// bytes there are no valid sequence (overlong forms and surrogates included).
std::size_t DecodeUtf8(std::string_view text, char32_t& point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Needs at least one byte; the caller passes a non-empty rest.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    // Lead bytes 0xC0 and 0xC1 could only start overlong forms, and 0x80 to 0xBF only continue a
    // sequence, so they all end in the 0 below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
        // After 0xE0 a lower second byte would encode a point below 0x800, which fits in two
        // bytes. After 0xED a higher one would reach the surrogates from 0xD800.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
        // The same for four bytes: 0xF0 must reach at least 0x10000, and 0xF4 must not pass
        // 0x10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(i);
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return 0;
        // Each further byte adds six bits: E2 80 AE goes 0x2, 0x80, 0x202E.
        point = (point << 6) | (b & 0x3F);
    }
    return length;
}

bool MovesTheText(char32_t point) {
    // C1 controls, direction marks, line and paragraph separators, and bidirectional embeddings,
    // overrides and isolates. All fit the four hex digits the caller writes.
    return (point >= 0x80 && point <= 0x9F) || point == 0x200E || point == 0x200F ||
           (point >= 0x2028 && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069) || point == 0x061C;
}

void AppendHex(std::string& out, unsigned value, int digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Highest digit first, zero-padded: 0x1B with four digits gives 001B.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

std::string EscapeForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // No step in the loop header: every branch must advance i itself.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '\\': out += "\\\\"; break;
                case '"': out += "\\\""; break;
                case '\t': out += "\\t"; break;
                case '\r': out += "\\r"; break;
                case '\n': out += "\\n"; break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        out += "\\u{";
                        AppendHex(out, c, 4);
                        out += '}';
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        char32_t point = 0;
        const std::size_t length = DecodeUtf8(text.substr(i), point);
        // Only one byte is consumed, so decoding resumes right after it: C3 41 becomes \xC3
        // followed by A.
        if (length == 0) {
            out += "\\x";
            AppendHex(out, c, 2);
            ++i;
        } else if (MovesTheText(point)) {
            out += "\\u{";
            AppendHex(out, static_cast<unsigned>(point), 4);
            out += '}';
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::vector<std::string> SplitEscaped(std::string_view line, char separator) {
    // Starting with one field means an empty line gives one empty field, and each unescaped
    // separator adds another.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == separator) {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            // Skips the escaped character, so an escaped separator does not split. A lone
            // backslash at the end of the line is kept as it is.
            const char next = line[++i];
            fields.back() += next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::string_view Trim(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

namespace {

template <typename Int>
std::optional<Int> ParseDecimal(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars takes a minus but no plus, so the plus is removed by hand; without this test
        // "+-5" would parse as -5.
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    Int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Leftover characters as in "12x" are refused, and so is overflow: 2147483648 fails as int but
    // parses as a 64-bit value.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<int> ParseInt32(std::string_view text) { return ParseDecimal<int>(text); }

std::optional<std::int64_t> ParseInt64(std::string_view text) { return ParseDecimal<std::int64_t>(text); }

}  // namespace tavorin
