#pragma once
// The signed-in player's data record and the backend: write-back, the initial data of a new
// account, the first-login check, loading the record into the session, and the fortune
// wheel's last free time.
//
// Every write changes the local record first (only keys it already holds) and then sends one
// UpdateUserData request with all entries unchanged and the Public permission, because other
// players' clients read these keys. A failed write is only logged; nothing is rolled back.

#include "platform/Picture.h"
#include "platform/PlayerBackend.h"
#include "rules/MyPlayerData.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tavorin {

class PlayerSession;
class Log;

// The current local wall-clock time as FortuneWheelLastFreeTime ticks.
using LocalTicksClock = std::function<std::int64_t()>;
// The system's local clock.
std::int64_t SystemLocalTicks();

// The values of a GetUserData answer as a record.
MyPlayerData ToPlayerData(const UserDataRecords& records);

// Makes `data` the session's own record and shows it: nameMy from "PlayerName" (absent when
// missing), avatarMy the Facebook picture for "fb", else the avatar picture at "AvatarIndex".
// A missing or malformed index gives the default avatar (index 0) and answers false.
bool AdoptOwnPlayerData(PlayerSession& session, MyPlayerData data);

// The picture of avatar table entry `index`.
Picture AvatarPicture(int index);

class PlayerDataService {
public:
    PlayerDataService(PlayerSession& session, PlayerBackend& backend, Log& log, LocalTicksClock clock);

    // Local rule on the session's record, then one Public request; failure logged as
    // "Data updated error " and the backend's message.
    void UpdateUserData(const MyPlayerData::Entries& entries);
    void SetInitNewAccountData(bool fb);
    // Writes the initial data when the account's stored data has no "TitleFirstLogin".
    void CheckIfFirstTitleLogin(const std::string& playFabId, bool fb);
    // Loads the player's own record into the session, then calls `onLoaded`; a failure is
    // only logged and `onLoaded` never runs.
    void GetPlayerDataRequest(const std::string& playFabId, std::function<void()> onLoaded);
    // The stored last free spin time; when the record has none, the current local time is
    // written (locally too, see the .cpp) and returned.
    std::string GetLastFortuneTime();

private:
    PlayerSession& session_;
    PlayerBackend& backend_;
    Log& log_;
    LocalTicksClock clock_;
};

}  // namespace tavorin
