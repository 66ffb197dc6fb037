/*
 * Turns a text map into typed values and keeps the local copy in step with updates. Getters look
 * up through Value and numbers are then parsed, so a failed lookup or parse surfaces as an empty
 * optional unless the getter has a default. InitialUserData creates the keys that ApplyLocalUpdate
 * can later replace, and the pack and tick helpers produce text stored under some of them.
 */
#include "rules/MyPlayerData.h"

#include "config/StaticStrings.h"
#include "platform/TextEscape.h"

namespace tavorin {

std::optional<std::string> MyPlayerData::Value(std::string_view key) const {
    if (!data_) return std::nullopt;
    const auto it = data_->find(key);
    if (it == data_->end()) return std::nullopt;
    return it->second;
}

std::optional<int> MyPlayerData::ReadInt(std::string_view key) const {
    const auto text = Value(key);
    if (!text) return std::nullopt;
    return ParseInt32(*text);
}

std::optional<std::int64_t> MyPlayerData::ReadAmount(std::string_view key) const {
    const auto text = Value(key);
    if (!text) return std::nullopt;
    return ParseInt64(*text);
}

std::optional<std::int64_t> MyPlayerData::GetCoins() const {
    // Checked first because ReadAmount answers empty for both cases: a missing key gives -1, while
    // a value such as "12x" gives an empty result.
    if (!Has(CoinsKey)) return kNoCoins;
    return ReadAmount(CoinsKey);
}

std::optional<std::int64_t> MyPlayerData::AddAmounts(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // Signed overflow is undefined in C++, so the sum is checked as it is made: the largest 64-bit
    // value plus 1 gives none.
    if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
    return sum;
}

std::optional<std::int64_t> MyPlayerData::GetTotalEarnings() const { return ReadAmount(TotalEarningsKey); }
std::optional<int> MyPlayerData::GetTwoPlayerWins() const { return ReadInt(TwoPlayerWinsKey); }
std::optional<int> MyPlayerData::GetFourPlayerWins() const { return ReadInt(FourPlayerWinsKey); }
std::optional<int> MyPlayerData::GetPlayedGamesCount() const { return ReadInt(GamesPlayedKey); }
std::optional<std::string> MyPlayerData::GetAvatarIndex() const { return Value(AvatarIndexKey); }
std::optional<std::string> MyPlayerData::GetChats() const { return Value(ChatsKey); }

std::string MyPlayerData::GetEmoji() const {
    auto value = Value(EmojiKey);
    return value ? std::move(*value) : std::string(kMissingEmoji);
}

std::optional<std::string> MyPlayerData::GetPlayerName() const { return Value(PlayerName); }

void MyPlayerData::ApplyLocalUpdate(const Entries& entries) {
    if (!data_) return;
    for (const auto& [key, value] : entries) {
        const auto it = data_->find(key);
        // When a key occurs twice in the entries, the later value stays.
        if (it != data_->end()) it->second = value;
    }
}

MyPlayerData::Entries MyPlayerData::InitialUserData(bool fb, std::int64_t nowTicks) {
    const int coins = fb ? StaticStrings::initCoinsCountFacebook : StaticStrings::initCoinsCountGuest;
    // Counters start as "0" because an empty text would not parse as a number.
    return {
        {std::string(TotalEarningsKey), "0"},
        {std::string(ChatsKey), ""},
        {std::string(EmojiKey), ""},
        {std::string(CoinsKey), std::to_string(coins)},
        {std::string(AvatarIndexKey), fb ? std::string(FacebookAvatarIndex) : "0"},
        {std::string(GamesPlayedKey), "0"},
        {std::string(TwoPlayerWinsKey), "0"},
        {std::string(FourPlayerWinsKey), "0"},
        {std::string(TitleFirstLoginKey), "1"},
        {std::string(FortuneWheelLastFreeKey), TicksText(nowTicks)},
    };
}

std::string MyPlayerData::AppendPack(std::string_view list, int pack) {
    // Packs 3 and 12 appended to an empty list give ;'3';'12'. A pack already listed is appended
    // again.
    std::string out(list);
    out += ";'";
    out += std::to_string(pack);
    out += '\'';
    return out;
}

bool MyPlayerData::OwnsPack(std::string_view list, int pack) {
    // The apostrophes keep pack 1 from being found inside '12'.
    const std::string needle = "'" + std::to_string(pack) + "'";
    return list.find(needle) != std::string_view::npos;
}

namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar (the
// well-known era-based conversion: 400-year eras of 146097 days, years starting in March).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    // January and February count as the end of the previous year, which puts the leap day last.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first: year -1 gives era -1,
    // not 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // March becomes month 0 and February 11; the formula gives the days before the month, for
    // example 155 / 5 = 31 for April.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // The offset makes 1970-01-01 day 0: era 4 gives 584388, the day of the era is 135080, and
    // their sum is 719468.
    return era * 146097 + dayOfEra - 719468;
}

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kTicksPerDay = 86'400 * kTicksPerSecond;

}  // namespace

std::int64_t TicksFromLocalTime(const LocalDateTime& time) {
    // Subtracting day 0001-01-01 moves the zero point there: 0001-01-02 00:00:01 with 5 ticks
    // gives 864010000005.
    const std::int64_t days = DaysFromCivil(time.year, time.month, time.day) - DaysFromCivil(1, 1, 1);
    const std::int64_t seconds = time.hour * 3600LL + time.minute * 60LL + time.second;
    return days * kTicksPerDay + seconds * kTicksPerSecond + time.ticks;
}

std::string TicksText(std::int64_t ticks) { return std::to_string(ticks); }

}  // namespace tavorin
