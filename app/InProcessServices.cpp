/*
 * Builds the player store, the room hub and the presence hub over it, then hands out clients bound
 * to them. Both hubs check tokens through the first store. With a worker, backends instead get a
 * second store whose statements run from a queue, and whether that queue exists is what decides
 * which store a new backend uses. Clients hold references into these objects, so they must be gone
 * before the services are.
 */
#include "app/InProcessServices.h"

#include "platform/SettingsFile.h"
#include "platform/local/LocalChatClient.h"
#include "platform/local/LocalPlayerBackend.h"
#include "platform/local/LocalRoomClient.h"
#include "platform/sql/SqliteConnection.h"

#include <filesystem>

namespace tavorin {

namespace {

// For "a/b/players.sqlite" this makes "a" and "a/b" first; a bare file name has no parent, so
// nothing is created.
std::unique_ptr<sql::SqlConnection> OpenCreatingFolder(const std::string& path) {
    const std::filesystem::path file(path);
    std::error_code ignored;  // a folder that cannot be made fails the open, which says why
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
    return sql::OpenSqlite(path);
}

}  // namespace

InProcessServices::InProcessServices(Scheduler& scheduler, const std::string& playersPath, StoreThread storeThread)
    : InProcessServices(scheduler, playersPath, storeThread, Accounts{}) {}

// Only the log is moved out of `accounts` in the initializer list, so the body can still read its
// other fields.
InProcessServices::InProcessServices(Scheduler& scheduler, const std::string& playersPath, StoreThread storeThread,
                                     Accounts accounts)
    : scheduler_(scheduler), outbox_(FolderOf(playersPath), std::move(accounts.log)),
      connection_(OpenCreatingFolder(playersPath)) {
    AccountSetup setup;
    setup.outbox = &outbox_;
    setup.facebook = accounts.facebook;
    setup.webServiceHost = accounts.webServiceHost;
    // The backends' store does the accounts; with a worker the hub's store only checks tokens.
    store_ = storeThread == StoreThread::Worker ? std::make_unique<PlayerStore>(*connection_)
                                                : std::make_unique<PlayerStore>(*connection_, setup);
    // Both hubs capture this raw pointer, so store_ must neither be replaced nor freed while
    // either hub lives.
    PlayerStore* store = store_.get();
    hub_ = std::make_unique<RoomHub>(
        scheduler_, [store](const std::string& player, const std::string& token) { return store->CheckToken(player, token); });
    hub_->SetReferee(&referee_);
    presence_ = std::make_unique<PresenceHub>(
        [store](const std::string& player, const std::string& token) { return store->CheckToken(player, token); });
    if (storeThread == StoreThread::Worker) {
        // Built here, used from now on only by the worker's jobs.
        backendConnection_ = sql::OpenSqlite(playersPath);
        // The account setup goes to this store, so work on the outbox it points to comes from the
        // worker's jobs, not from the main thread's store.
        backendStore_ = std::make_unique<PlayerStore>(*backendConnection_, setup);
        storeQueue_ = std::make_unique<ThreadWorkQueue>(scheduler_);
    }
}

InProcessServices::~InProcessServices() {
    storeQueue_.reset();  // finishes the jobs already queued, which still use the store
    backendStore_.reset();
    backendConnection_.reset();
    // The hubs go before the store their token checks point to. The first connection, the referee
    // and the outbox follow as members, after this body.
    presence_.reset();
    hub_.reset();
    store_.reset();
}

std::unique_ptr<PlayerBackend> InProcessServices::NewBackend() {
    if (storeQueue_) return std::make_unique<LocalPlayerBackend>(*backendStore_, scheduler_, *storeQueue_);
    return std::make_unique<LocalPlayerBackend>(*store_, scheduler_);
}

std::unique_ptr<RoomClient> InProcessServices::NewRoomClient() {
    return std::make_unique<LocalRoomClient>(*hub_, scheduler_);
}

std::unique_ptr<ChatClient> InProcessServices::NewChatClient(ChatListener& listener) {
    return std::make_unique<LocalChatClient>(*presence_, listener);
}

std::string InProcessServices::DefaultPlayersPath() { return UserDataDirectory() + "/players.sqlite"; }

std::string InProcessServices::FolderOf(const std::string& playersPath) {
    const std::filesystem::path file(playersPath);
    return file.has_parent_path() ? file.parent_path().string() : std::string(".");
}

}  // namespace tavorin
