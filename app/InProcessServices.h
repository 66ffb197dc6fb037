#pragma once
// The hosted services of the default client, inside the process: the player store on an
// SQLite file (the user's data folder in the app, a temporary folder in tests) and the room
// hub, whose token check is the store's, with the referee that keeps every match's board. The client reaches them only through the
// in-process adapters this hands out, which answer on a later scheduler step.
//
// With StoreThread::Worker (what the program uses) the player backends' statements run on a
// worker thread of their own, through a second connection to the same file, so the main
// thread never waits for the disk on their behalf; the hub's token check reads through the
// first connection on the main thread. Each connection is used by one thread only. With
// StoreThread::MainLoop the backends run the store on the scheduler's steps, which is what
// tests on a manual clock want: nothing then depends on a thread's timing.

#include "platform/ChatClient.h"
#include "platform/PlayerBackend.h"
#include "platform/RoomClient.h"
#include "platform/Scheduler.h"
#include "platform/WorkQueue.h"
#include "platform/sql/SqlConnection.h"
#include "platform/Random.h"
#include "services/AccountOutbox.h"
#include "services/MatchReferee.h"
#include "services/PlayerStore.h"
#include "services/PresenceHub.h"
#include "services/RoomHub.h"

#include <memory>
#include <string>

namespace tavorin {

class InProcessServices {
public:
    // Where the backends' store work runs.
    enum class StoreThread { Worker, MainLoop };

    // What the backends' accounts need beyond the database. The outbox (the recovery e-mails)
    // is in the folder of the players' file.
    struct Accounts {
        // The registration web service's base address, which the reset links point at.
        std::string webServiceHost;
        // None: Facebook sign-in is refused. Must outlive the services.
        FacebookVerifier* facebook = nullptr;
        // The outbox's lines (masked recipients only); empty: none.
        AccountOutbox::LogLine log;
    };

    // Opens (creating when needed) the player store in the file `playersPath` and applies its
    // schema.
    InProcessServices(Scheduler& scheduler, const std::string& playersPath,
                      StoreThread storeThread = StoreThread::MainLoop);
    InProcessServices(Scheduler& scheduler, const std::string& playersPath, StoreThread storeThread,
                      Accounts accounts);
    // The backends handed out must be gone first. Store work already queued finishes before
    // the store closes; its answers are dropped.
    ~InProcessServices();
    InProcessServices(const InProcessServices&) = delete;
    InProcessServices& operator=(const InProcessServices&) = delete;

    std::unique_ptr<PlayerBackend> NewBackend();
    std::unique_ptr<RoomClient> NewRoomClient();
    // A chat session of the in-process presence service, reporting to `listener`.
    std::unique_ptr<ChatClient> NewChatClient(ChatListener& listener);

    // The main thread's view of the store (the one the hub checks tokens with).
    PlayerStore& Store() { return *store_; }
    RoomHub& Hub() { return *hub_; }
    PresenceHub& Presence() { return *presence_; }
    MatchReferee& Referee() { return referee_; }

    // Where the default client keeps its players.
    static std::string DefaultPlayersPath();
    // The folder of `playersPath` ("." for a bare file name).
    static std::string FolderOf(const std::string& playersPath);

private:
    Scheduler& scheduler_;
    AccountOutbox outbox_;
    std::unique_ptr<sql::SqlConnection> connection_;
    std::unique_ptr<PlayerStore> store_;
    SystemRandom dice_;
    MatchReferee referee_{dice_, nullptr};  // outlives the hub, which reports to it
    std::unique_ptr<RoomHub> hub_;
    std::unique_ptr<PresenceHub> presence_;  // its token check is the main thread's store's
    // The backends' own store and, with a worker, the queue that alone uses it.
    std::unique_ptr<sql::SqlConnection> backendConnection_;
    std::unique_ptr<PlayerStore> backendStore_;
    std::unique_ptr<ThreadWorkQueue> storeQueue_;
};

}  // namespace tavorin
