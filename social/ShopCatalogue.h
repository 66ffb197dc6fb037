#pragma once
// What the shop sells: the six phrase packs and the five emoji sets, their prices (the
// compiled-in price lists, which the services check a purchase against as well), the
// user-data key that lists the bought ones, and the `room` text a purchase's coin change
// names the pack by ("chat:<index>", "emoji:<index>"). Emoji set i of the shop holds the
// pictures of picture pack i + 1: picture pack 0 is free and never sold.
//
// Also the shop's number texts: prices and coin labels with their thousands separated by a
// blank.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavorin {

enum class ShopPack { Chat, Emoji };

// The number of packs of a kind on sale, and a pack's price (0 for an index off the list).
int ShopPackCount(ShopPack kind);
int ShopPackPrice(ShopPack kind, int index);
// "Chats" or "Emoji".
std::string_view ShopPackKey(ShopPack kind);
// "chat:<index>" or "emoji:<index>": the pack as the coin change of its purchase names it.
std::string ShopPackRoom(ShopPack kind, int index);

// 1000 as "1 000", 250000 as "250 000", -1234 as "-1 234".
std::string GroupThousands(std::int64_t value);
// A coin label: "0" for 0, else at least two digits (5 as "05", -5 as "-05") with the
// thousands separated by a blank.
std::string CoinLabelText(std::int64_t value);

}  // namespace tavorin
