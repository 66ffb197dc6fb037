// Arbitrary bytes into the decoders of outside text that the lower layers own: the dice and
// pawn events, decimal numbers, the wallet connection setting and rupee amounts. A decoder
// may refuse anything; it must never crash, and what it accepts must be in range.
#include "platform/TextEscape.h"
#include "platform/sql/ConnectionSettings.h"
#include "rules/GameEvents.h"
#include "services/WalletStore.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto roll = tavorin::DecodeDiceRoll(text)) {
        if (roll->value < 1 || roll->value > 6 || roll->seat < 0 || roll->seat > 3) std::abort();
    }
    if (const auto move = tavorin::DecodePawnMove(text)) {
        if (move->index < 0 || move->index > 3 || move->steps < 1 || move->steps > 6) std::abort();
    }
    (void)tavorin::ParseInt32(text);
    std::string error;
    (void)tavorin::sql::ParseConnectionSettings(text, error);
    if (const auto paise = tavorin::wallet::ParseRupees(text)) {
        if (tavorin::wallet::ParseRupees(tavorin::wallet::FormatRupees(*paise)) != paise) std::abort();
    }
    return 0;
}
