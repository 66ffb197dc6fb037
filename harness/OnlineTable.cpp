#include "harness/OnlineTable.h"

#include "ludo/LudoBoard.h"
#include "platform/sim/ManualClock.h"
#include "platform/sql/SqliteConnection.h"
#include "rules/MyPlayerData.h"

#include <algorithm>

#include <unistd.h>

namespace tavorin {

OnlineClient::OnlineClient(OnlineTable& owner, int clientIndex, std::uint64_t seed)
    : ClientRig(owner.clock_, owner.factory_, seed, AutoPlayer::Thinking{0.2, 3.2}), table(owner), index(clientIndex) {
    GoOnline(scenes(), owner.walletQueue_, owner.walletStore_);
    data = &client.playerData();
    manager = &client.playFabManager();
    seatData = std::make_unique<SeatPlayerDataSource>(*backend, log);
    menu = std::make_unique<Screen>("MenuScene", clock, ElementSet::Lookup::CreateOnFirstUse);
    manager->SetTimeline([this](const std::string& text) { table.Note(index, text); });
    LobbyPorts lobbyPorts{tableChoice, *menu, *room, *manager, clock, client.settings(),
                          [this](const std::string&, const std::string& text) { shared.push_back(text); }};
    lobby = std::make_unique<ControlAvatars>(std::move(lobbyPorts));
    myData = std::make_unique<SetMyData>(session, *menu, *lobby, *manager);
    tables = std::make_unique<GameConfigurationController>(session, tableChoice, *menu, *manager, *myData);
    codeDialog = std::make_unique<EnterPrivateCodeDialogController>(*menu, *manager, *tables);
    tables->SetCodeDialog(codeDialog.get());
    lobby->Start();
    myData->Start();
    tables->Start();
    codeDialog->Start();
}

OnlineClient::~OnlineClient() {
    // The match and the menu's components go before the session manager, and it (with the
    // client) before the ports.
    CloseMatch();
    codeDialog.reset();
    tables.reset();
    myData.reset();
    lobby.reset();
}

void OnlineClient::Load(std::string_view name) {
    loaded.emplace_back(name);
    if (name == PlayFabManager::kMenuScene) menuOpened = true;
    if (name != PlayFabManager::kGameScene) return;
    // The match screen opens on the next step, as a scene change does.
    OnlineClient* self = this;
    clock.After(0, [self] { self->table.StartMatch(*self); });
}

namespace {

std::filesystem::path NewWalletFolder() {
    static int counter = 0;
    auto folder = std::filesystem::temp_directory_path() /
                  ("tavorin-online-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace

OnlineTable::OnlineTable(ManualClock& clock, ClientPortsFactory factory, std::uint64_t seed)
    : clock_(clock),
      factory_(std::move(factory)),
      walletFolder_(NewWalletFolder()),
      walletStore_([path = (walletFolder_ / "wallet.sqlite").string()] { return sql::OpenSqlite(path); }, walletKeys_),
      seed_(seed) {
    walletStore_.ApplySchema();
}

OnlineTable::~OnlineTable() {
    for (auto& c : clients_) c->CloseMatch();
    clients_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(walletFolder_, ignored);
}

OnlineClient& OnlineTable::AddClient() {
    const int i = ClientCount();
    clients_.push_back(std::make_unique<OnlineClient>(*this, i, seed_ * 7919 + static_cast<std::uint64_t>(i) + 1));
    return *clients_.back();
}

void OnlineTable::Note(int client, std::string text) { timeline_.push_back({clock_.Now(), client, std::move(text)}); }

double OnlineTable::TimeOf(int c, std::string_view text) const {
    for (const TimelineEntry& entry : timeline_) {
        if (entry.client == c && std::string_view(entry.text).starts_with(text)) return entry.time;
    }
    return -1;
}

bool OnlineTable::SignIn(OnlineClient& c, double maxSeconds) {
    c.manager->Login();
    return RunUntil([&c] { return c.menuOpened; }, maxSeconds);
}

void OnlineTable::SetCoins(OnlineClient& c, int coins) {
    c.data->UpdateUserData({{std::string(MyPlayerData::CoinsKey), std::to_string(coins)}});
    RunFor(0.2);
}

void OnlineTable::ChooseTable(OnlineClient& c, MyGameType type, MyGameMode mode, int fee, bool start) {
    c.tables->SelectTable(static_cast<int>(type));
    const auto& modes = GameConfigurationController::modes;
    const int m = static_cast<int>(std::find(modes.begin(), modes.end(), mode) - modes.begin());
    c.menu->Toggle("Toggles" + std::to_string(m)).UserSet(true);
    for (int i = 0; i < 6 && c.tableChoice.payoutCoins < fee; ++i) c.menu->Button("PlusButton").Click();
    if (start) c.menu->Button("startGameButton").Click();
}

void OnlineTable::StartMatch(OnlineClient& c) {
    if (c.gui) return;
    OnlineClient* self = &c;
    c.OpenMatch(c.manager->PlayFabId, [self](MatchPorts& ports) {
        ports.seats.seatData = self->seatData.get();
        ports.coins.wallet = &self->matchWallet;
        ports.exits.loadMenu = [self] { self->menuOpened = true; };
    });
    c.gui->Start();
}

void OnlineTable::Compare() {
    std::vector<BoardComparer::Board> playing;
    for (auto& c : clients_) {
        if (Live(*c) && !c->gui->FinishWindowActive) playing.push_back({c->gui.get(), c->moves});
    }
    boards_.Compare(playing);
}

void OnlineTable::NoteFirstTurn(OnlineClient& c) {
    if (c.firstTurnNoted || !c.gui || !c.gui->AllPlayersReady) return;
    c.firstTurnNoted = true;
    const int seat = c.gui->state().currentPlayerIndex;
    const auto& seats = c.gui->state().playerObjects;
    const std::string who = seat >= 0 && seat < static_cast<int>(seats.size()) ? seats[seat]->id : "?";
    Note(c.index, "first turn: seat " + std::to_string(seat) + " (" + who + ")");
}

bool OnlineTable::Step() {
    for (auto& c : clients_) {
        NoteFirstTurn(*c);
        c->player.Step();
    }
    if (!clock_.RunNext()) return false;
    const auto next = clock_.NextTimerDue();
    if (!next || *next > clock_.Now()) Compare();
    return true;
}

bool OnlineTable::RunUntil(const std::function<bool()>& done, double maxSeconds) {
    const double end = clock_.Now() + maxSeconds;
    while (!done()) {
        if (boards_.Diverged()) return false;
        const auto next = clock_.NextTimerDue();
        if ((next && *next > end) || clock_.Now() > end) return done();
        if (!Step()) return done();
    }
    return true;
}

void OnlineTable::RunFor(double seconds) {
    const double end = clock_.Now() + seconds;
    RunUntil([] { return false; }, seconds);
    if (clock_.Now() < end) clock_.Advance(end - clock_.Now());
}

bool OnlineTable::PlayToEnd(double maxSeconds) {
    const bool over = RunUntil(
        [this] {
            bool any = false;
            for (auto& c : clients_) {
                if (!c->gui) continue;
                any = true;
                if (Live(*c) && !c->gui->FinishWindowActive) return false;
            }
            return any;
        },
        maxSeconds);
    if (!over && error_.empty()) error_ = "the match did not end";
    return over && !boards_.Diverged();
}

}  // namespace tavorin
