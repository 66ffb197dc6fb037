/*
 * Draws a room's bot lists as text and parses such text back into numbers. Decoding cuts the text
 * at ';', then each half at ',', and gives up at the first bad field, so a caller never receives
 * half-filled lists. The two directions are not exact inverses: generation writes plain faces, and
 * the shift of the middle faces happens only on decoding.
 */
#include "rules/BotMoves.h"

#include "platform/Random.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tavorin {
namespace {

// A room property is small; anything far beyond 100 + 100 short values is not a bot list.
constexpr std::size_t kMaxTextLength = 4096;
// Checked before either list is filled. The length limit alone would admit 1024 pairs of
// one-character values (4 × 1024 - 1 = 4095 characters), so this cap is the tighter one for such
// text.
constexpr std::size_t kMaxEntries = 1000;

// Empty fields are kept: "1,,2" gives three parts and "" gives one empty part, which the caller
// has to refuse. The parts are views into `text` and live no longer than its characters.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::string FormatGeneral(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value));
    return buffer;
}

}  // namespace

std::string GenerateBotMoves(Random& random, float turnTime) {
    std::string text;
    for (int i = 0; i < kBotMovesCount; ++i) {
        if (i > 0) text += ',';
        text += std::to_string(random.Range(1, 6));
    }
    text += ';';
    // For a turnTime of 20 the bounds are 2 and 2.5. Below 12 the floor of 1.5 exceeds the eighth:
    // a turnTime of 10 gives 1.5 and 1.25, hence the ordering that follows.
    const float lower = std::max(turnTime / 10.0f, 1.5f);
    const float upper = turnTime * 0.125f;
    const float low = std::min(lower, upper);
    const float high = std::max(lower, upper);
    for (int i = 0; i < kBotMovesCount; ++i) {
        if (i > 0) text += ',';
        text += FormatGeneral(low + static_cast<float>(random.Unit()) * (high - low));
    }
    return text;
}

std::optional<BotMoves> ExtractBotMoves(std::string_view text) {
    if (text.size() > kMaxTextLength) return std::nullopt;
    const auto parts = Split(text, ';');
    if (parts.size() != 2) return std::nullopt;
    const auto dice = Split(parts[0], ',');
    const auto delays = Split(parts[1], ',');
    if (dice.size() != delays.size() || dice.size() > kMaxEntries) return std::nullopt;

    BotMoves moves;
    for (const std::string_view die : dice) {
        if (die.size() != 1 || die[0] < '1' || die[0] > '6') return std::nullopt;
        const int face = die[0] - '0';
        // "1,2,5,6" is read as 1, 3, 6, 6.
        moves.diceValues.push_back(face >= 2 && face <= 5 ? face + 1 : face);
    }
    for (const std::string_view delay : delays) {
        float value = 0;
        const auto [end, error] = std::from_chars(delay.data(), delay.data() + delay.size(), value);
        // from_chars stops without an error at the first character it can't use, so "1.5x" is
        // caught only by comparing `end`. It also accepts "inf" and "nan", which isfinite turns
        // away.
        if (delay.empty() || error != std::errc() || end != delay.data() + delay.size() || !std::isfinite(value) ||
            value < 0) {
            return std::nullopt;
        }
        moves.delays.push_back(value);
    }
    return moves;
}

const std::vector<std::string>& BotNames() {
    static const std::vector<std::string> names{
        "Aarav", "Vihaan", "Ishaan", "Kabir", "Rohan", "Arjun", "Dev",    "Aditya",
        "Saanvi", "Ananya", "Diya",  "Meera", "Priya", "Kavya", "Nisha", "Riya",
        "Tara",  "Zoya",   "Omar",  "Leena", "Kiran", "Neel",  "Farah", "Imran",
        "Sana",  "Yusuf",  "Nikhil", "Pooja", "Rahul", "Sneha", "Varun", "Asha"};
    return names;
}

}  // namespace tavorin
