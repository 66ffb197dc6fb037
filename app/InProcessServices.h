#pragma once
// The hosted services of the default client, inside the process: the player store on an
// SQLite file (the user's data folder in the app, a temporary folder in tests) and the room
// hub, whose token check is the store's. The client reaches them only through the
// in-process adapters this hands out, which answer on a later scheduler step.

#include "platform/PlayerBackend.h"
#include "platform/RoomClient.h"
#include "platform/Scheduler.h"
#include "platform/sql/SqlConnection.h"
#include "services/PlayerStore.h"
#include "services/RoomHub.h"

#include <memory>
#include <string>

namespace tavorin {

class InProcessServices {
public:
    // Opens (creating when needed) the player store at `playersPath` and applies its schema.
    InProcessServices(Scheduler& scheduler, const std::string& playersPath);
    ~InProcessServices();
    InProcessServices(const InProcessServices&) = delete;
    InProcessServices& operator=(const InProcessServices&) = delete;

    std::unique_ptr<PlayerBackend> NewBackend();
    std::unique_ptr<RoomClient> NewRoomClient();

    PlayerStore& Store() { return *store_; }
    RoomHub& Hub() { return *hub_; }

    // Where the default client keeps its players.
    static std::string DefaultPlayersPath();

private:
    Scheduler& scheduler_;
    std::unique_ptr<sql::SqlConnection> connection_;
    std::unique_ptr<PlayerStore> store_;
    std::unique_ptr<RoomHub> hub_;
};

}  // namespace tavorin
