#pragma once
// Complete online clients in one process, over the room and player-data ports and one
// manual clock: each is a ClientRig taken online as the app takes it; it signs in as a
// guest, opens the table screen, chooses a table and goes through the real matchmaking,
// lobby and bot set-up; when its session manager opens the match screen, its match
// controller starts. The local players are AutoPlayers, tapping the dice and a random
// highlighted pawn after a random think time; a BoardComparer compares every client's
// board with the others' after every move. Milestones are kept on a timeline with the
// clock's time.
//
// The caller supplies the ports (in-process adapters over one hub and one store in tests and
// the simulator).

#include "accounts/PlayerDataService.h"
#include "accounts/SeatPlayerDataSource.h"
#include "harness/AutoPlayer.h"
#include "harness/BoardComparer.h"
#include "harness/ClientRig.h"
#include "harness/RecordingPorts.h"
#include "accounts/PlayerSession.h"
#include "online/TableChoice.h"
#include "ludo/Tweener.h"
#include "match/GameGUIController.h"
#include "match/MatchPorts.h"
#include "online/ControlAvatars.h"
#include "online/EnterPrivateCodeDialogController.h"
#include "online/GameConfigurationController.h"
#include "online/PlayFabManager.h"
#include "online/SetMyData.h"
#include "platform/Log.h"
#include "platform/PlayerBackend.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/RoomClient.h"
#include "platform/SceneLoader.h"
#include "platform/Screen.h"
#include "platform/WorkQueue.h"
#include "services/WalletStore.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {

class ManualClock;

struct TimelineEntry {
    double time = 0;
    int client = 0;
    std::string text;
};

class OnlineTable;

// One client of the table: a ClientRig taken online as the app takes it, with the menu
// screen's components the app builds on it (lobby, the player's data, the table screen, the
// code dialog).
struct OnlineClient final : ClientRig, private SceneLoader {
    OnlineClient(OnlineTable& table, int index, std::uint64_t seed);
    ~OnlineClient() override;

    SceneLoader& scenes() { return *this; }
    const std::vector<std::string>& Loaded() const { return loaded; }

    OnlineTable& table;
    const int index;
    PlayerDataService* data = nullptr;  // the client's own (Client::playerData)
    PlayFabManager* manager = nullptr;  // the client's own (Client::playFabManager)
    std::unique_ptr<SeatPlayerDataSource> seatData;
    std::unique_ptr<Screen> menu;
    std::unique_ptr<ControlAvatars> lobby;
    std::unique_ptr<SetMyData> myData;
    std::unique_ptr<GameConfigurationController> tables;
    std::unique_ptr<EnterPrivateCodeDialogController> codeDialog;
    std::vector<std::string> shared;  // texts given to the share sheet

    RecordingCoinWallet matchWallet;  // the match's coin changes
    bool menuOpened = false;
    bool firstTurnNoted = false;
    std::vector<std::string> loaded;

private:
    friend class OnlineTable;
    void Load(std::string_view name) override;
};

class OnlineTable final {
public:
    OnlineTable(ManualClock& clock, ClientPortsFactory factory, std::uint64_t seed = 1);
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
    int DivergedAtMove() const { return boards_.DivergedAtMove(); }
    int MovesCompared() const { return boards_.MovesCompared(); }
    const std::string& Error() const { return boards_.Diverged() ? boards_.Error() : error_; }
    void Note(int client, std::string text);

private:
    friend struct OnlineClient;
    void StartMatch(OnlineClient& c);
    void NoteFirstTurn(OnlineClient& c);
    void Compare();
    static bool Live(const OnlineClient& c) { return c.Live(); }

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
