#include "rules/GameEvents.h"

#include <array>

namespace tavorin {
namespace {

// A field of one to two decimal digits (no sign, no blanks) within [low, high].
std::optional<int> SmallNumber(std::string_view field, int low, int high) {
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
        if (n == N) return std::nullopt;
        out[n++] = content.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (n != N) return std::nullopt;
    return out;
}

}  // namespace

std::string EncodeDiceRoll(const DiceRollEvent& event) {
    return std::to_string(event.value) + ";" + std::to_string(event.seat);
}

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

}  // namespace tavorin
