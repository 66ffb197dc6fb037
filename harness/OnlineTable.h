#pragma once
// Complete online clients in one process, over the room and player-data ports and one
// manual clock: each is a ClientRig running the client app itself (app/ClientApp) on a
// headless screen registry. It signs in as a guest by the start screen's button, and the
// menu opens through the registry; the table is chosen by the menu's buttons and goes
// through the real matchmaking, lobby and bot set-up; the match screen opens through the
// registry when the session manager asks for it. The local players are AutoPlayers, tapping
// the dice and a random highlighted pawn after a random think time on the match screen
// shown; a BoardComparer compares every client's board with the others' after every move.
// Milestones are kept on a timeline with the clock's time.
//
// The caller supplies the ports (in-process adapters over one hub and one store in tests and
// the simulator); the table keeps the wallet database the clients share.

#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "app/ClientApp.h"
#include "harness/AutoPlayer.h"
#include "harness/BoardComparer.h"
#include "harness/ClientRig.h"
#include "match/GameGUIController.h"
#include "online/PlayFabManager.h"
#include "online/TableChoice.h"
#include "platform/Random.h"
#include "platform/SceneLoader.h"
#include "platform/Screen.h"
#include "platform/WorkQueue.h"
#include "services/WalletStore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

class ManualClock;

struct TimelineEntry {
    double time = 0;
    int client = 0;
    std::string text;
};

class OnlineTable;

// One client of the table: a ClientRig with the client app on its screens.
struct OnlineClient final : ClientRig {
    OnlineClient(OnlineTable& table, int index, std::uint64_t seed);

    // The match screen the registry shows, with its match controller.
    AutoPlayer::Match ShownMatch() const override;
    // The app is the client's scene loader, as in the program.
    SceneLoader& scenes() { return *app; }
    // The screens the client opened, in order.
    const std::vector<std::string>& Loaded() const { return screens.host().Opened(); }
    bool OnMenu() const { return app->Menu() != nullptr; }
    // The menu screen shown now; another screen shown breaks the caller's contract
    // (std::logic_error).
    Screen& Menu() const;

    OnlineTable& table;
    const int index;
    std::vector<std::string> shared;  // texts given to the share sheet (the clipboard)
    bool firstTurnNoted = false;
    PlayerDataService* data = nullptr;  // the client's own (Client::playerData)
    PlayFabManager* manager = nullptr;  // the client's own (Client::playFabManager)
    // Declared last: the app goes first, with the screen it shows.
    std::unique_ptr<ClientApp> app;
};

class OnlineTable final {
public:
    OnlineTable(ManualClock& clock, ClientPortsFactory factory, std::uint64_t seed = 1);
    ~OnlineTable();

    OnlineClient& AddClient();
    int ClientCount() const { return static_cast<int>(clients_.size()); }
    OnlineClient& client(int i) { return *clients_[i]; }

    // The start screen's guest button, until the menu is shown and the wallet has
    // reconciled with the database. False when that did not happen within the limit.
    bool SignIn(OnlineClient& c, double maxSeconds = 30);
    // Writes the player's balance in the record and the wallet database.
    void SetCoins(OnlineClient& c, int coins);
    // The menu's table button, the mode toggle and the fee buttons, then the start button.
    void ChooseTable(OnlineClient& c, MyGameType type, MyGameMode mode, int fee, bool start = true);
    // The balance changes the wallet database applied for the player of `c`, in order.
    std::vector<std::int64_t> WalletChanges(const OnlineClient& c);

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
    int DivergedAtMove() const { return boards_.DivergedAtMove(); }
    int MovesCompared() const { return boards_.MovesCompared(); }
    const std::string& Error() const { return boards_.Diverged() ? boards_.Error() : error_; }
    void Note(int client, std::string text);

private:
    friend struct OnlineClient;
    void NoteFirstTurn(OnlineClient& c);
    void Compare();

    ManualClock& clock_;
    ClientPortsFactory factory_;
    // The wallet database the clients' wallet components share, in a folder of the table's.
    std::filesystem::path walletFolder_;
    SystemRandom walletKeys_;
    wallet::WalletStore walletStore_;
    InlineWorkQueue walletQueue_;
    std::uint64_t seed_;
    std::vector<std::unique_ptr<OnlineClient>> clients_;
    std::vector<TimelineEntry> timeline_;
    std::string error_;
    BoardComparer boards_;
};

}  // namespace tavorin
