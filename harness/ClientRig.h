#pragma once
// One complete client in one process, built as the app builds one: an app/Client on ports
// of its own (its own scheduler over the shared clock, memory preferences, a log, a seeded
// Random) and the room and player-data ports the caller makes; online, the client's own
// StartOnline objects (player data service, wallet component, session manager); and, on
// request, the match screen with its match controller. Its local player is an AutoPlayer,
// and the moves its Ludo controller starts are counted for the board comparer.
//
// The tables of complete clients (MultiClientTable, OnlineTable) are made of these.

#include "app/Client.h"
#include "harness/AutoPlayer.h"
#include "accounts/PlayerSession.h"
#include "ludo/LudoGameController.h"
#include "ludo/Tweener.h"
#include "match/GameGUIController.h"
#include "online/TableChoice.h"
#include "platform/Log.h"
#include "platform/PlayerBackend.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/RoomClient.h"
#include "platform/Scheduler.h"
#include "platform/Screen.h"
#include "platform/sim/CannedHttpClient.h"

#include <functional>
#include <memory>
#include <string>

namespace tavorin {

class SceneLoader;
class WorkQueue;
namespace wallet {
class WalletStore;
}

// Makes one client's room and player-data ports.
struct ClientPortsFactory {
    std::function<std::unique_ptr<RoomClient>()> room;
    std::function<std::unique_ptr<PlayerBackend>()> backend;
};

// One client's own scheduler over the shared clock: its named delayed calls are its own, so
// two clients' bot timers never replace each other.
class ClientScheduler final : public Scheduler {
public:
    explicit ClientScheduler(Scheduler& clock) : clock_(clock) {}
    double Now() const override { return clock_.Now(); }
    Handle After(double delay, Task task) override { return clock_.After(delay, std::move(task)); }
    Handle Every(double firstDelay, double interval, Task task) override {
        return clock_.Every(firstDelay, interval, std::move(task));
    }
    Handle OnFrame(FrameTask task) override { return clock_.OnFrame(std::move(task)); }
    void Cancel(Handle handle) override { clock_.Cancel(handle); }
    bool IsPending(Handle handle) const override { return clock_.IsPending(handle); }

private:
    Scheduler& clock_;
};

class ClientRig : private LudoObserver {
public:
    ClientRig(Scheduler& clock, const ClientPortsFactory& factory, std::uint64_t seed,
              AutoPlayer::Thinking thinking, DeploymentSettings settings = {});
    ~ClientRig() override;
    ClientRig(const ClientRig&) = delete;
    ClientRig& operator=(const ClientRig&) = delete;

    // Takes the client online as the app does (Client::StartOnline), with `scenes` for its
    // screen changes, the wallet's database and queue, and the canned pictures' server.
    void GoOnline(SceneLoader& scenes, WorkQueue& walletQueue, wallet::WalletStore& walletDatabase);

    // Opens the match screen: a match controller on this client's session, table choice and
    // ports for the local player `localId`; `complete` fills in the ports beyond the
    // client's own.
    void OpenMatch(const std::string& localId, const std::function<void(MatchPorts&)>& complete);
    // The match screen goes away (mid-move included); the connection stays.
    void CloseMatch();
    bool InMatch() const { return gui != nullptr; }
    // In a match it has not left.
    bool Live() const { return gui && !gui->HasLeft(); }

    ClientScheduler clock;
    MemoryPreferences preferences;
    MemoryLog log;
    SeededRandom random;
    SystemRandom systemRandom;
    std::unique_ptr<PlayerBackend> backend;
    std::unique_ptr<RoomClient> room;
    std::unique_ptr<CannedHttpClient> http;  // the opponents' own pictures
    Client client;
    PlayerSession& session;
    TableChoice& tableChoice;

    // The match screen, once opened.
    std::unique_ptr<Screen> matchScreen;
    std::unique_ptr<Tweener> tweener;
    std::unique_ptr<GameGUIController> gui;
    AutoPlayer player;
    int moves = 0;  // moves this client's Ludo controller started

private:
    void OnMoveStarted(int seat, int pawnIndex, int steps) override { ++moves; }
};

}  // namespace tavorin
