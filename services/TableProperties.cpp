/*
 * Sorts a room by which of "m" and "pc" holds text, then takes that value apart into a
 * TableProperties. A public value is matched against each pair of mode and type, and what follows
 * the matching prefix must be the fee.
 */
#include "services/TableProperties.h"

#include <string>
#include <string_view>

namespace tavorin {

namespace {

// A missing property and one that holds something other than text both give nullptr. The pointer
// refers into properties and must not outlive it.
const std::string* TextOf(const RoomProperties& properties, const std::string& key) {
    const auto it = properties.find(key);
    return it == properties.end() ? nullptr : std::get_if<std::string>(&it->second);
}

// 1 to 9 decimal digits: a fee as the client writes it.
std::optional<std::int64_t> Digits(std::string_view text) {
    // Nine digits stay below 1,000,000,000, so the value cannot overflow.
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

constexpr MyGameMode kModes[] = {MyGameMode::Classic, MyGameMode::Master, MyGameMode::Quick};

}  // namespace

std::optional<TableProperties> ReadTableProperties(const RoomProperties& properties) {
    const std::string* m = TextOf(properties, "m");
    const std::string* pc = TextOf(properties, "pc");
    if (m && !pc) {
        for (const MyGameMode mode : kModes) {
            for (const MyGameType type :
                 {MyGameType::TwoPlayer, MyGameType::FourPlayer, MyGameType::Private, MyGameType::Practice}) {
                const std::string prefix = std::string(ToString(mode)) + ToString(type);
                if (m->compare(0, prefix.size(), prefix) != 0) continue;
                // "ClassicTwoPlayer50" loses the prefix "ClassicTwoPlayer" and leaves "50", a fee
                // of 50.
                const auto fee = Digits(std::string_view(*m).substr(prefix.size()));
                if (!fee) continue;
                return TableProperties{true, type, mode, *fee};
            }
        }
        return std::nullopt;
    }
    if (!pc || m) return std::nullopt;
    const auto fee = Digits(*pc);
    if (!fee) return std::nullopt;
    TableProperties table{false, MyGameType::Private, std::nullopt, *fee};
    if (const std::string* pm = TextOf(properties, kPrivateModeProperty)) {
        // An unknown rule set does not refuse the room: mode just stays empty.
        for (const MyGameMode mode : kModes) {
            if (*pm == ToString(mode)) table.mode = mode;
        }
    }
    return table;
}

}  // namespace tavorin
