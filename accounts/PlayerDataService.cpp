/*
 * Moves the signed-in player's record between the session and the backend. A fetched answer is
 * turned into a MyPlayerData and handed to AdoptOwnPlayerData, which replaces the session's
 * record; a write changes the session first and then goes out as one request. The success
 * callbacks of the fetches use `this`, so the service has to outlive its pending requests.
 */
#include "accounts/PlayerDataService.h"

#include "accounts/PlayerSession.h"
#include "platform/Log.h"
#include "platform/TextEscape.h"

#include <chrono>
#include <ctime>

namespace tavorin {
namespace {

constexpr std::string_view kDataError = "Data updated error ";

}  // namespace

std::int64_t SystemLocalTicks() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto sinceEpoch = now.time_since_epoch();
    // The part of the clock below a whole second, counted further down in steps of 100 ns: 0.25 s
    // becomes 2,500,000.
    const auto fraction = sinceEpoch - std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    LocalDateTime time;
    // std::tm counts years from 1900 and months from 0.
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second counts as the last one
    time.ticks = static_cast<int>(std::chrono::duration_cast<std::chrono::nanoseconds>(fraction).count() / 100);
    // duration_cast truncates toward zero, so a clock set before 1970 gives a negative remainder.
    if (time.ticks < 0) time.ticks = 0;
    return TicksFromLocalTime(time);
}

MyPlayerData ToPlayerData(const UserDataRecords& records) {
    MyPlayerData::UserData values;
    for (const auto& [key, record] : records) values.emplace(key, record.Value);
    return MyPlayerData(std::move(values));
}

Picture AvatarPicture(int index) { return Picture{"avatar/" + std::to_string(index), nullptr}; }

bool AdoptOwnPlayerData(PlayerSession& session, MyPlayerData data) {
    // Name and index are read before `data` is moved into the session further down.
    session.nameMy = data.GetPlayerName();
    const auto index = data.GetAvatarIndex();
    bool valid = true;
    if (index && *index == MyPlayerData::FacebookAvatarIndex) {
        session.avatarMy = session.facebookAvatar;
    } else {
        const auto number = index ? ParseInt32(*index) : std::nullopt;
        // "7" shows "avatar/7"; "-1" shows "avatar/0" and answers false, but the record is adopted
        // in both cases.
        valid = number && *number >= 0;
        session.avatarMy = AvatarPicture(valid ? *number : 0);
    }
    session.myPlayerData = std::move(data);
    return valid;
}

PlayerDataService::PlayerDataService(PlayerSession& session, PlayerBackend& backend, Log& log, LocalTicksClock clock)
    : session_(session), backend_(backend), log_(log), clock_(std::move(clock)) {}

void PlayerDataService::UpdateUserData(const MyPlayerData::Entries& entries) {
    session_.myPlayerData.ApplyLocalUpdate(entries);
    // The failure callback captures the log alone, so it needs the log, not this service, to be
    // alive when the answer comes.
    backend_.UpdateUserData(
        entries, UserDataPermission::Public, [] {},
        [&log = log_](const std::string& message) { log.Write(std::string(kDataError) + message); });
}

void PlayerDataService::SetInitNewAccountData(bool fb) { UpdateUserData(MyPlayerData::InitialUserData(fb, clock_())); }

void PlayerDataService::CheckIfFirstTitleLogin(const std::string& playFabId, bool fb) {
    backend_.GetUserData(
        playFabId,
        [this, fb](const UserDataRecords& data) {
            // Only the key's absence counts, not its value. A failed fetch ends in the log, so an
            // unreachable backend does not cause an existing account to be given initial data.
            if (data.find(MyPlayerData::TitleFirstLoginKey) == data.end()) SetInitNewAccountData(fb);
        },
        [&log = log_](const std::string& message) { log.Write(std::string(kDataError) + message); });
}

void PlayerDataService::GetPlayerDataRequest(const std::string& playFabId, std::function<void()> onLoaded) {
    backend_.GetUserData(
        playFabId,
        [this, onLoaded = std::move(onLoaded)](const UserDataRecords& data) {
            MyPlayerData record = ToPlayerData(data);
            // Copied out for the log line, because the record is moved away in the next step.
            const std::string index = record.GetAvatarIndex().value_or("");
            if (!AdoptOwnPlayerData(session_, std::move(record))) {
                log_.Write("Avatar index not valid, showing the default avatar: " + index);
            }
            // Runs after the session holds the new record, and also when the avatar index was not
            // valid.
            if (onLoaded) onLoaded();
        },
        [&log = log_](const std::string& message) { log.Write(std::string(kDataError) + message); });
}

std::string PlayerDataService::GetLastFortuneTime() {
    if (auto stored = session_.myPlayerData.Value(MyPlayerData::FortuneWheelLastFreeKey)) return *stored;
    const std::string now = TicksText(clock_());
    // The general write-back adds no key locally; this one must, or every visit before the
    // next full fetch would store a newer time and push the free spin back again.
    if (auto* data = session_.myPlayerData.MutableData()) data->emplace(MyPlayerData::FortuneWheelLastFreeKey, now);
    // When the record holds data, the key is there by now and the local update merely sets the
    // same time again; otherwise only the request carries it.
    UpdateUserData({{std::string(MyPlayerData::FortuneWheelLastFreeKey), now}});
    return now;
}

}  // namespace tavorin
