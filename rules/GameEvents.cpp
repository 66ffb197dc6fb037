/*
 * Turns match events into ';'-separated text and back. The encoders write whatever values they are
 * given; range checks happen only in the decoders, which return nothing as soon as one field
 * fails. Events with a fixed number of fields are cut by Fields and their numbers read by
 * SmallNumber or TurnNumber. The board mismatch is cut by hand at its first ';', and its board
 * text is passed on with only its length checked.
 */
#include "rules/GameEvents.h"

#include <array>

namespace tavorin {
namespace {

// A field of one to two decimal digits (no sign, no blanks) within [low, high].
std::optional<int> SmallNumber(std::string_view field, int low, int high) {
    // Two digits at most keep the value under 100, so the sum can't overflow. A leading zero
    // passes here, unlike in TurnNumber: "06" reads as 6.
    if (field.empty() || field.size() > 2) return std::nullopt;
    int value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

// Splits at ';' into exactly N fields.
template <std::size_t N>
std::optional<std::array<std::string_view, N>> Fields(std::string_view content) {
    std::array<std::string_view, N> out{};
    std::size_t n = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = content.find(';', start);
        // Tested before the write, so a surplus field never lands past the array: for N = 2,
        // "1;2;3" is refused on the third pass. Too few fields are caught after the loop.
        if (n == N) return std::nullopt;
        out[n++] = content.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (n != N) return std::nullopt;
    return out;
}

// A turn count: 1 to 9 decimal digits, no leading zero, 1 or more.
std::optional<int> TurnNumber(std::string_view field) {
    // Nine digits reach 999999999 at most, which fits a 32-bit int. Refusing a leading zero
    // excludes 0 itself and leaves one spelling for each count.
    if (field.empty() || field.size() > 9 || field[0] == '0') return std::nullopt;
    int value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

std::string EncodeDiceRoll(const DiceRollEvent& event) {
    return std::to_string(event.value) + ";" + std::to_string(event.seat);
}

// Index and seat share the range 0 to 3, so swapping them here would still decode, but to a
// different pawn. The order must match DecodePawnMove.
std::string EncodePawnMove(const PawnMoveEvent& event) {
    return std::to_string(event.index) + ";" + std::to_string(event.seat) + ";" + std::to_string(event.steps);
}

std::optional<DiceRollEvent> DecodeDiceRoll(std::string_view content) {
    const auto fields = Fields<2>(content);
    if (!fields) return std::nullopt;
    const auto value = SmallNumber((*fields)[0], 1, 6);
    const auto seat = SmallNumber((*fields)[1], 0, 3);
    if (!value || !seat) return std::nullopt;
    return DiceRollEvent{*value, *seat};
}

std::optional<PawnMoveEvent> DecodePawnMove(std::string_view content) {
    const auto fields = Fields<3>(content);
    if (!fields) return std::nullopt;
    const auto index = SmallNumber((*fields)[0], 0, 3);
    const auto seat = SmallNumber((*fields)[1], 0, 3);
    const auto steps = SmallNumber((*fields)[2], 1, 6);
    if (!index || !seat || !steps) return std::nullopt;
    return PawnMoveEvent{*index, *seat, *steps};
}

std::string EncodeRollDice(const RollDiceEvent& event) { return std::to_string(event.seat); }

// Asking for one field refuses any ';', so "2;" is rejected just like "2;1".
std::optional<RollDiceEvent> DecodeRollDice(std::string_view content) {
    const auto fields = Fields<1>(content);
    if (!fields) return std::nullopt;
    const auto seat = SmallNumber((*fields)[0], 0, 3);
    if (!seat) return std::nullopt;
    return RollDiceEvent{*seat};
}

std::string EncodeBoardDigest(const BoardDigestEvent& event) {
    std::string hex(16, '0');
    // Filled from the right: the lowest four bits go to the last place. A digest of 0x1f becomes
    // fourteen zeros and "1f"; the zeros stay because the decoder insists on 16 digits.
    for (int i = 0; i < 16; ++i) hex[15 - i] = kHex[(event.digest >> (4 * i)) & 0xF];
    return std::to_string(event.turn) + ";" + hex;
}

std::optional<BoardDigestEvent> DecodeBoardDigest(std::string_view content) {
    const auto fields = Fields<2>(content);
    if (!fields) return std::nullopt;
    const auto turn = TurnNumber((*fields)[0]);
    const std::string_view hex = (*fields)[1];
    if (!turn || hex.size() != 16) return std::nullopt;
    std::uint64_t digest = 0;
    for (const char c : hex) {
        // Stays -1 for anything but 0-9 and a-f, so upper-case digits are refused too.
        int nibble = -1;
        if (c >= '0' && c <= '9') nibble = c - '0';
        if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
        if (nibble < 0) return std::nullopt;
        // Each digit shifts the earlier ones up by four bits. Sixteen digits fill the 64 bits
        // exactly, so the length check above ensures no bit is shifted out.
        digest = digest << 4 | static_cast<std::uint64_t>(nibble);
    }
    return BoardDigestEvent{*turn, digest};
}

std::string EncodeBoardMismatch(const BoardMismatchEvent& event) {
    return std::to_string(event.turn) + ";" + event.board;
}

std::optional<BoardMismatchEvent> DecodeBoardMismatch(std::string_view content) {
    const std::size_t split = content.find(';');
    if (split == std::string_view::npos) return std::nullopt;
    const auto turn = TurnNumber(content.substr(0, split));
    const std::string_view board = content.substr(split + 1);
    // The size is checked on the view, before the board text is copied into the event's string.
    if (!turn || board.empty() || board.size() > kMaxBoardText) return std::nullopt;
    return BoardMismatchEvent{*turn, std::string(board)};
}

}  // namespace tavorin
