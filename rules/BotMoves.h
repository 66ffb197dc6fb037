#pragma once
// The bots' pre-rolled dice values and pauses as a room carries them in its "bt" property:
// 100 dice values 1–6 joined by ",", one ";", then 100 pauses in seconds joined by ",".
// Every client of a match decodes the same text, so every client plays the same bot turns.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

class Random;

struct BotMoves {
    std::vector<int> diceValues;
    std::vector<float> delays;
};

inline constexpr int kBotMovesCount = 100;

// A new "bt" text. The pauses lie between max(turnTime / 10, 1.5) and turnTime × 0.125 (the
// bounds swap when the lower one is the larger), written with at most 7 significant digits.
std::string GenerateBotMoves(Random& random, float turnTime);

// Decodes a "bt" text. A bot never rolls 2: the dice texts "2"…"5" are read one higher, so 6
// comes up twice as often. Anything malformed — not exactly two parts, an empty or
// non-numeric value, a die outside 1–6, a pause that is negative or not finite, the two lists
// of different lengths, or overlong input — is refused as a whole.
std::optional<BotMoves> ExtractBotMoves(std::string_view text);

// The bots' given names, in their fixed order; the last is never drawn.
const std::vector<std::string>& BotNames();

}  // namespace tavorin
