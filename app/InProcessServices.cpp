#include "app/InProcessServices.h"

#include "platform/SettingsFile.h"
#include "platform/local/LocalPlayerBackend.h"
#include "platform/local/LocalRoomClient.h"
#include "platform/sql/SqliteConnection.h"

#include <filesystem>

namespace tavorin {

namespace {

std::unique_ptr<sql::SqlConnection> OpenCreatingFolder(const std::string& path) {
    const std::filesystem::path file(path);
    std::error_code ignored;  // a folder that cannot be made fails the open, which says why
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
    return sql::OpenSqlite(path);
}

}  // namespace

InProcessServices::InProcessServices(Scheduler& scheduler, const std::string& playersPath)
    : scheduler_(scheduler), connection_(OpenCreatingFolder(playersPath)) {
    store_ = std::make_unique<PlayerStore>(*connection_);
    PlayerStore* store = store_.get();
    hub_ = std::make_unique<RoomHub>(
        scheduler_, [store](const std::string& player, const std::string& token) { return store->CheckToken(player, token); });
}

InProcessServices::~InProcessServices() {
    hub_.reset();
    store_.reset();
}

std::unique_ptr<PlayerBackend> InProcessServices::NewBackend() {
    return std::make_unique<LocalPlayerBackend>(*store_, scheduler_);
}

std::unique_ptr<RoomClient> InProcessServices::NewRoomClient() {
    return std::make_unique<LocalRoomClient>(*hub_, scheduler_);
}

std::string InProcessServices::DefaultPlayersPath() { return UserDataDirectory() + "/players.sqlite"; }

}  // namespace tavorin
