/*
 * Asks the backend for a seat's records, holding the seat only weakly while it waits, so a pending
 * request does not keep it alive; the callbacks do not need this source either.
 */
#include "accounts/SeatPlayerDataSource.h"

#include "accounts/PlayerDataService.h"
#include "platform/Log.h"

namespace tavorin {

void SeatPlayerDataSource::RequestPlayerData(const std::shared_ptr<PlayerObject>& seat) {
    if (!seat) return;
    std::weak_ptr<PlayerObject> weakSeat = seat;
    backend_.GetUserData(
        seat->id,
        [weakSeat](const UserDataRecords& data) {
            if (auto alive = weakSeat.lock()) alive->data = ToPlayerData(data);
        },
        [&log = log_](const std::string& message) { log.Write("Data updated error " + message); });
}

}  // namespace tavorin
