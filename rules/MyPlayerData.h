#pragma once
// A player's user-data record as the backend returned it: text values under text keys.
// The placeholder record, held until the signed-in player's data has loaded, has no map at
// all. The typed accessors read the local map only; sending changes to the backend is the
// caller's part (accounts/PlayerDataService), this record only applies the local half.
//
// Reads that can fail return std::optional and are [[nodiscard]]: an empty result means the
// key is missing or its value is not a signed decimal number (64-bit for the coin amounts,
// Coins and TotalEarnings; 32-bit for the counters), and the calling operation must stop
// there. The keys with a documented default (Coins, Emoji, PlayerName)
// return that default instead of failing when the key is missing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavorin {

class MyPlayerData {
public:
    using UserData = std::map<std::string, std::string, std::less<>>;
    // Key and new value, in the order they are sent (initial data keeps its documented order).
    using Entries = std::vector<std::pair<std::string, std::string>>;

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

    // Written literally by sign-in and read by other players' clients.
    static constexpr std::string_view LoggedTypeKey = "LoggedType";
    static constexpr std::string_view PlayerAvatarUrlKey = "PlayerAvatarUrl";
    static constexpr std::string_view MobileNumberKey = "MobileNumber";

    // The AvatarIndex value that selects the Facebook picture.
    static constexpr std::string_view FacebookAvatarIndex = "fb";
    // What GetCoins answers when the record holds no balance; GetEmoji's missing-key text.
    static constexpr std::int64_t kNoCoins = -1;
    static constexpr std::string_view kMissingEmoji = "error";

    MyPlayerData() = default;  // the placeholder: no map
    explicit MyPlayerData(UserData data) : data_(std::move(data)) {}

    bool HasData() const { return data_.has_value(); }
    const UserData* Data() const { return data_ ? &*data_ : nullptr; }
    UserData* MutableData() { return data_ ? &*data_ : nullptr; }
    // The value under `key`, absent when the key (or the whole map) is missing.
    std::optional<std::string> Value(std::string_view key) const;
    bool Has(std::string_view key) const { return data_ && data_->find(key) != data_->end(); }

    // -1 (kNoCoins) when "Coins" or the whole map is missing; empty when the value is malformed.
    [[nodiscard]] std::optional<std::int64_t> GetCoins() const;
    [[nodiscard]] std::optional<std::int64_t> GetTotalEarnings() const;
    [[nodiscard]] std::optional<int> GetTwoPlayerWins() const;
    [[nodiscard]] std::optional<int> GetFourPlayerWins() const;
    [[nodiscard]] std::optional<int> GetPlayedGamesCount() const;
    [[nodiscard]] std::optional<std::string> GetAvatarIndex() const;
    [[nodiscard]] std::optional<std::string> GetChats() const;
    // The text "error" when the key is missing.
    std::string GetEmoji() const;
    // No text when the key is missing.
    std::optional<std::string> GetPlayerName() const;

    // a + b for coin amounts, or none when the sum does not fit in 64 bits: a balance is never
    // computed past the limit and wrapped round.
    [[nodiscard]] static std::optional<std::int64_t> AddAmounts(std::int64_t a, std::int64_t b);

    // The local half of a write-back: replaces the value of every entry whose key the map
    // already holds. Keys the map lacks are not added (they become visible after the next
    // full fetch); the placeholder record changes nothing.
    void ApplyLocalUpdate(const Entries& entries);

    // The initial data of a new account, in the order it is written. `nowTicks` is the
    // current local time as FortuneWheelLastFreeTime ticks (see TicksFromLocalTime).
    static Entries InitialUserData(bool fb, std::int64_t nowTicks);

    // Bought-pack lists ("Chats", "Emoji"): one entry ;'N' per purchase, in order.
    static std::string AppendPack(std::string_view list, int pack);
    // Pack N is owned when the list holds the text 'N' (apostrophes included).
    static bool OwnsPack(std::string_view list, int pack);

private:
    std::optional<int> ReadInt(std::string_view key) const;
    std::optional<std::int64_t> ReadAmount(std::string_view key) const;

    std::optional<UserData> data_;
};

// A wall-clock date and time as the local clock shows it.
struct LocalDateTime {
    int year = 1;     // 1 to 9999
    int month = 1;    // 1 to 12
    int day = 1;      // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int ticks = 0;    // 100-nanosecond units within the second, 0 to 9999999
};

// The FortuneWheelLastFreeTime format: 100-nanosecond intervals from 0001-01-01 00:00:00 of
// the proleptic Gregorian calendar to `time`.
std::int64_t TicksFromLocalTime(const LocalDateTime& time);
std::string TicksText(std::int64_t ticks);

}  // namespace tavorin
