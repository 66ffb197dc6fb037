#pragma once
// Fills a human seat's player record from the backend (the seat reader): the answer becomes
// the seat's `data` with no other effect; a failure is logged as "Data updated error " and
// the backend's message. A seat that is gone when the answer comes is left alone.

#include "ludo/PlayerObject.h"
#include "platform/PlayerBackend.h"

namespace tavorin {

class Log;

class SeatPlayerDataSource final : public PlayerDataSource {
public:
    SeatPlayerDataSource(PlayerBackend& backend, Log& log) : backend_(backend), log_(log) {}
    void RequestPlayerData(const std::shared_ptr<PlayerObject>& seat) override;

private:
    PlayerBackend& backend_;
    Log& log_;
};

}  // namespace tavorin
