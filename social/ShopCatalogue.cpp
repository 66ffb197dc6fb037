/*
 * Answers questions about packs from the compiled-in price lists and formats the shop's numbers. A
 * list's length is the number of packs on sale, so ShopPackCount also bounds the lookup in
 * ShopPackPrice. Both number formatters go through Signed, which splits off the sign, and Grouped,
 * which pads and separates the digits.
 */
#include "social/ShopCatalogue.h"

#include "config/StaticStrings.h"

namespace tavorin {

int ShopPackCount(ShopPack kind) {
    return kind == ShopPack::Chat ? static_cast<int>(StaticStrings::chatPrices.size())
                                  : static_cast<int>(StaticStrings::emojisPrices.size());
}

int ShopPackPrice(ShopPack kind, int index) {
    if (index < 0 || index >= ShopPackCount(kind)) return 0;
    const auto at = static_cast<std::size_t>(index);
    return kind == ShopPack::Chat ? StaticStrings::chatPrices[at] : StaticStrings::emojisPrices[at];
}

std::string_view ShopPackKey(ShopPack kind) { return kind == ShopPack::Chat ? "Chats" : "Emoji"; }

std::string ShopPackRoom(ShopPack kind, int index) {
    return (kind == ShopPack::Chat ? "chat:" : "emoji:") + std::to_string(index);
}

namespace {

// The digits of a magnitude, grouped, padded to at least `minDigits` digits.
std::string Grouped(std::uint64_t magnitude, std::size_t minDigits) {
    std::string digits = std::to_string(magnitude);
    if (digits.size() < minDigits) digits.insert(0, minDigits - digits.size(), '0');
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A blank goes in where the digits still to come are a multiple of three: 1234 has three
        // left at i = 1 and gives "1 234". The test i > 0 keeps 250000 from starting with a blank.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

std::string Signed(std::int64_t value, std::size_t minDigits) {
    // The magnitude in unsigned arithmetic, so the lowest 64-bit value has one too.
    const std::uint64_t magnitude =
        value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return (value < 0 ? "-" : "") + Grouped(magnitude, minDigits);
}

}  // namespace

std::string GroupThousands(std::int64_t value) { return Signed(value, 1); }

// Zero is handled apart because padding to two digits would make it "00".
std::string CoinLabelText(std::int64_t value) { return value == 0 ? "0" : Signed(value, 2); }

}  // namespace tavorin
