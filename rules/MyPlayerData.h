#pragma once
// A player's user-data record as the backend returned it: text values under text keys.
// The placeholder record, held until the signed-in player's data has loaded, has no map at
// all. The typed accessors and the write-back to the backend build on this record.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavorin {

class MyPlayerData {
public:
    using UserData = std::map<std::string, std::string, std::less<>>;

    static constexpr std::string_view TitleFirstLoginKey = "TitleFirstLogin";
    static constexpr std::string_view TotalEarningsKey = "TotalEarnings";
    static constexpr std::string_view GamesPlayedKey = "GamesPlayed";
    static constexpr std::string_view TwoPlayerWinsKey = "TwoPlayerWins";
    static constexpr std::string_view FourPlayerWinsKey = "FourPlayerWins";
    static constexpr std::string_view PlayerName = "PlayerName";
    static constexpr std::string_view CoinsKey = "Coins";
    static constexpr std::string_view ChatsKey = "Chats";
    static constexpr std::string_view EmojiKey = "Emoji";
    static constexpr std::string_view AvatarIndexKey = "AvatarIndex";
    static constexpr std::string_view FortuneWheelLastFreeKey = "FortuneWheelLastFreeTime";

    MyPlayerData() = default;  // the placeholder: no map
    explicit MyPlayerData(UserData data) : data_(std::move(data)) {}

    bool HasData() const { return data_.has_value(); }
    const UserData* Data() const { return data_ ? &*data_ : nullptr; }
    UserData* MutableData() { return data_ ? &*data_ : nullptr; }
    // The value under `key`, absent when the key (or the whole map) is missing.
    std::optional<std::string> Value(std::string_view key) const;

private:
    std::optional<UserData> data_;
};

}  // namespace tavorin
