#pragma once
// What a room's properties say about the table played in it, as the clients write them: a
// public or practice table by its matchmaking value "m" (mode, table type and fee, as in
// "ClassicTwoPlayer50"), a private room by its fee "pc" and its rule set "pm". The services
// that follow matches (the referee, the ledger) read rooms through this one reader.

#include "config/GameTypes.h"
#include "platform/RoomClient.h"

#include <cstdint>
#include <optional>

namespace tavorin {

struct TableProperties {
    bool isPublic = true;                  // "m"; otherwise a private room ("pc")
    MyGameType type = MyGameType::Private;
    std::optional<MyGameMode> mode;        // a private room without "pm" names none
    std::int64_t fee = 0;                  // as written; a practice table plays for nothing
};

// The private room's rule set property.
inline constexpr const char* kPrivateModeProperty = "pm";

// None when the room is neither: no "m" or "pc", both, or a value that does not read.
std::optional<TableProperties> ReadTableProperties(const RoomProperties& properties);

}  // namespace tavorin
