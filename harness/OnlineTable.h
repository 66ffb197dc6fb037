#pragma once
// Complete online clients in one process, over the room and player-data ports and one
// manual clock: each signs in as a guest, opens the table screen, chooses a table and goes
// through the real matchmaking, lobby and bot set-up; when its session manager opens the
// match screen, its match controller starts. The local players tap the dice and a random
// highlighted pawn after a random think time; every client's board is compared with the
// others' after every move. Milestones are kept on a timeline with the clock's time.
//
// The caller supplies the ports (in-process adapters over one hub and one store in tests and
// the simulator).

#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "accounts/SeatPlayerDataSource.h"
#include "harness/RecordingPorts.h"
#include "ludo/Tweener.h"
#include "match/GameGUIController.h"
#include "match/MatchPorts.h"
#include "online/ControlAvatars.h"
#include "online/EnterPrivateCodeDialogController.h"
#include "online/GameConfigurationController.h"
#include "online/PlayFabManager.h"
#include "online/SetMyData.h"
#include "online/TableChoice.h"
#include "platform/Log.h"
#include "platform/PlayerBackend.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/RoomClient.h"
#include "platform/SceneLoader.h"
#include "platform/Screen.h"
#include "platform/sim/CannedHttpClient.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {

class ManualClock;

struct OnlinePortsFactory {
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

struct TimelineEntry {
    double time = 0;
    int client = 0;
    std::string text;
};

class OnlineTable;

struct OnlineClient final : private LudoObserver, private SceneLoader {
    OnlineClient(OnlineTable& table, int index, std::uint64_t seed);
    ~OnlineClient() override;

    SceneLoader& scenes() { return *this; }
    const std::vector<std::string>& Loaded() const { return loaded; }
    bool InMatch() const { return gui != nullptr; }

    OnlineTable& table;
    const int index;
    ClientScheduler clock;
    MemoryPreferences preferences;
    MemoryLog log;
    SeededRandom random;
    SystemRandom systemRandom;
    PlayerSession session;
    TableChoice tableChoice;
    DeploymentSettings settings;
    std::unique_ptr<PlayerBackend> backend;
    std::unique_ptr<RoomClient> room;
    std::unique_ptr<PlayerDataService> data;
    std::unique_ptr<SeatPlayerDataSource> seatData;
    std::unique_ptr<CannedHttpClient> http;
    std::unique_ptr<Screen> menu;
    std::unique_ptr<PlayFabManager> manager;
    std::unique_ptr<ControlAvatars> lobby;
    std::unique_ptr<SetMyData> myData;
    std::unique_ptr<GameConfigurationController> tables;
    std::unique_ptr<EnterPrivateCodeDialogController> codeDialog;
    std::vector<std::string> shared;  // texts given to the share sheet
    // The wallet's change of both stores, as addCoinsRequest reaches it; none: refused.
    std::function<bool(std::int64_t)> wallet;

    // The match screen, once opened.
    std::unique_ptr<Screen> matchScreen;
    std::unique_ptr<Tweener> tweener;
    std::unique_ptr<GameGUIController> gui;
    RecordingCoinWallet matchWallet;
    int moves = 0;
    bool idle = false;
    bool tapPending = false;
    bool menuOpened = false;
    bool firstTurnNoted = false;
    std::vector<std::string> loaded;

private:
    friend class OnlineTable;
    void Load(std::string_view name) override;
    void OnMoveStarted(int seat, int pawnIndex, int steps) override { ++moves; }
};

class OnlineTable final {
public:
    OnlineTable(ManualClock& clock, OnlinePortsFactory factory, std::uint64_t seed = 1);
    ~OnlineTable();

    OnlineClient& AddClient();
    int ClientCount() const { return static_cast<int>(clients_.size()); }
    OnlineClient& client(int i) { return *clients_[i]; }

    // Guest sign-in until the menu opens. False when it did not within the limit.
    bool SignIn(OnlineClient& c, double maxSeconds = 30);
    // Writes the player's balance in the record and the store.
    void SetCoins(OnlineClient& c, int coins);
    // The menu's table button, the mode toggle and the fee buttons, then the start button.
    void ChooseTable(OnlineClient& c, MyGameType type, MyGameMode mode, int fee, bool start = true);

    // Runs one due callback, lets the local players act, compares boards.
    bool Step();
    bool RunUntil(const std::function<bool()>& done, double maxSeconds = 600);
    void RunFor(double seconds);
    // Steps until every client in a match has finished it or left.
    bool PlayToEnd(double maxSeconds = 36000);

    ManualClock& clock() { return clock_; }
    const std::vector<TimelineEntry>& Timeline() const { return timeline_; }
    // The first timeline time of `text` on client `c` (a prefix match), or -1.
    double TimeOf(int c, std::string_view text) const;
    int DivergedAtMove() const { return divergedAt_; }
    int MovesCompared() const { return lastCompared_; }
    const std::string& Error() const { return error_; }
    void Note(int client, std::string text);

private:
    friend struct OnlineClient;
    void StartMatch(OnlineClient& c);
    void Act(OnlineClient& c);
    void NoteFirstTurn(OnlineClient& c);
    void Compare();
    static bool Live(const OnlineClient& c) { return c.gui && !c.gui->HasLeft(); }

    ManualClock& clock_;
    OnlinePortsFactory factory_;
    std::uint64_t seed_;
    std::vector<std::unique_ptr<OnlineClient>> clients_;
    std::vector<TimelineEntry> timeline_;
    std::string error_;
    int lastCompared_ = 0;
    int divergedAt_ = 0;
};

}  // namespace tavorin
