#pragma once
// A room of the hub by its game version and name, for the services that follow rooms (the
// referee, the ledger). Hashed rather than ordered: every event the hub relays looks its room
// up, and room names share long prefixes that an ordered map compares again at every level.

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

namespace tavorin {

using RoomKey = std::pair<std::string, std::string>;  // game version, room name

struct RoomKeyHash {
    std::size_t operator()(const RoomKey& key) const {
        const std::size_t version = std::hash<std::string>{}(key.first);
        return std::hash<std::string>{}(key.second) ^ (version + 0x9e3779b97f4a7c15ull + (version << 6));
    }
};

// What a service keeps per room. Elements stay where they are while others come and go.
template <class T>
using RoomTable = std::unordered_map<RoomKey, T, RoomKeyHash>;

}  // namespace tavorin
