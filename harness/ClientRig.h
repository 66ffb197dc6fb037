#pragma once
// One complete client in one process, built as the app builds one: an app/Client on ports
// of its own (its own scheduler over the shared clock, memory preferences, a log, a seeded
// Random) and the room and player-data ports the caller makes, and the client's screens on a
// headless screen registry. Its local player is an AutoPlayer tapping the match screen shown,
// and the moves that match's Ludo controller starts are counted for the board comparer.
//
// The tables of complete clients are made of these: OnlineTable's clients run the client app
// on the registry; MultiClientTable's open only the match screen, through the same registry,
// on a room gathered by hand. Each says which match its screens show (ShownMatch).

#include "accounts/PlayerSession.h"
#include "app/Client.h"
#include "harness/AutoPlayer.h"
#include "harness/BoardComparer.h"
#include "harness/HeadlessScreens.h"
#include "ludo/LudoGameController.h"
#include "match/GameGUIController.h"
#include "online/TableChoice.h"
#include "platform/Log.h"
#include "platform/PlayerBackend.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/ChatClient.h"
#include "platform/RoomClient.h"
#include "platform/Scheduler.h"
#include "platform/sim/CannedHttpClient.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace tavorin {

// Makes one client's room and player-data ports.
struct ClientPortsFactory {
    std::function<std::unique_ptr<RoomClient>()> room;
    std::function<std::unique_ptr<PlayerBackend>()> backend;
    // The chat sessions of one client; none, or an empty factory: no chat.
    std::function<ChatClientFactory()> chat;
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
    ClientRig(Scheduler& clock, const ClientPortsFactory& factory, std::uint64_t seed, AutoPlayer::Thinking thinking);
    ~ClientRig() override;
    ClientRig(const ClientRig&) = delete;
    ClientRig& operator=(const ClientRig&) = delete;

    // The match the local player taps in, as the screens show it now; no controller while
    // another screen, or none, is shown.
    virtual AutoPlayer::Match ShownMatch() const = 0;
    // The match controller shown now, if any.
    GameGUIController* Match() const { return ShownMatch().gui; }
    // Counts the moves of the match shown now from here on; called after every step, so a
    // match screen that has just opened is followed before its first move.
    void FollowMoves();

    bool InMatch() const { return Match() != nullptr; }
    // In a match it has not left.
    bool Live() const {
        const GameGUIController* shown = Match();
        return shown != nullptr && !shown->HasLeft();
    }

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
    // The client's screens; a screen shown goes before the client and its ports.
    HeadlessScreens screens;
    AutoPlayer player;
    int moves = 0;  // moves the Ludo controllers of this client's matches started
    // The board as each move of the match followed started, for the board comparer, which
    // takes what it has compared.
    std::deque<BoardAtMove> boardsAtMoves;

private:
    void OnMoveStarted(int seat, int pawnIndex, int steps) override;

    int movesInMatch_ = 0;
};

}  // namespace tavorin
