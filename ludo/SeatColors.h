#pragma once
// The four seat colours, and their order on screen for a board turned by r quarter turns.

#include "platform/Screen.h"

#include <array>

namespace tavorin {

inline constexpr Color kRed{250, 12, 12, 255};
inline constexpr Color kBlue{0, 86, 255, 255};
inline constexpr Color kYellow{255, 163, 0, 255};
inline constexpr Color kGreen{8, 174, 30, 255};

// Colours of screen positions 0..3: yellow, green, red, blue rotated right by r places.
constexpr std::array<Color, 4> SeatColorsForTurn(int r) {
    constexpr std::array<Color, 4> base{kYellow, kGreen, kRed, kBlue};
    std::array<Color, 4> out{};
    for (int i = 0; i < 4; ++i) out[(i + r) % 4] = base[i];
    return out;
}

}  // namespace tavorin
