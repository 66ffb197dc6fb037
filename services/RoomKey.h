#pragma once
// A room of the hub by its game version and name, for the services that follow rooms (the
// referee, the ledger). Hashed rather than ordered, and found without copying the names:
// every event the hub relays looks its room up, and room names share long prefixes that an
// ordered map compares again at every level.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tavorin {

using RoomKey = std::pair<std::string, std::string>;  // game version, room name
using RoomKeyView = std::pair<std::string_view, std::string_view>;

struct RoomKeyHash {
    using is_transparent = void;
    std::size_t operator()(const RoomKeyView& key) const {
        const std::size_t version = std::hash<std::string_view>{}(key.first);
        return std::hash<std::string_view>{}(key.second) ^ (version + 0x9e3779b97f4a7c15ull + (version << 6));
    }
    std::size_t operator()(const RoomKey& key) const { return (*this)(RoomKeyView{key.first, key.second}); }
};

struct RoomKeyEqual {
    using is_transparent = void;
    static RoomKeyView View(const RoomKey& key) { return {key.first, key.second}; }
    static RoomKeyView View(const RoomKeyView& key) { return key; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const { return View(a) == View(b); }
};

// What a service keeps per room. Elements stay where they are while others come and go.
template <class T>
using RoomTable = std::unordered_map<RoomKey, T, RoomKeyHash, RoomKeyEqual>;

}  // namespace tavorin
