/*
 * Runs several complete clients on one manual clock and drives them through their own screens.
 * Step lets each local player act, runs one due callback and compares the boards once the current
 * instant is finished; RunUntil, RunFor and PlayToEnd are loops over it. SignIn, SetCoins and
 * ChooseTable bring a client from the start screen to a table, in that order. The clients share
 * the table's wallet database, kept in a temporary folder that goes with the table, and write
 * their notes to one timeline.
 */
#include "harness/OnlineTable.h"

#include "menu/TemporaryMenu.h"
#include "online/GameConfigurationController.h"
#include "platform/sim/HeadlessWebView.h"
#include "platform/sim/ManualClock.h"
#include "platform/sql/SqliteConnection.h"
#include "rules/MyPlayerData.h"
#include "wallet/ClientWallet.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include <unistd.h>

namespace tavorin {

namespace {

// The menu's button for each table type.
const char* TableButton(MyGameType type) {
    switch (type) {
        case MyGameType::TwoPlayer: return "TwoPlayersButton";
        case MyGameType::FourPlayer: return "FourPlayersButton";
        case MyGameType::Private: return "PrivateTableButton";
        case MyGameType::Practice: break;
    }
    throw std::logic_error("the menu has no table button for practice");
}

// Process id and counter keep the folders of parallel runs and of several tables in one process
// apart: the second table of process 4711 gets "tavorin-online-4711-2".
std::filesystem::path NewWalletFolder() {
    static int counter = 0;
    auto folder = std::filesystem::temp_directory_path() /
                  ("tavorin-online-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace

OnlineClient::OnlineClient(OnlineTable& owner, int clientIndex, std::uint64_t seed)
    : ClientRig(owner.clock_, owner.factory_, seed, AutoPlayer::Thinking{0.2, 3.2}), table(owner), index(clientIndex) {
    const std::filesystem::path folder = owner.walletFolder_ / ("client-" + std::to_string(clientIndex));
    // Wallet queue and store belong to the table and are shared by its clients; client, backend,
    // room and screens are this rig's own.
    ClientAppPorts ports{
        client,
        *backend,
        *room,
        http.get(),
        owner.walletQueue_,
        owner.walletStore_,
        screens.registry(),
        [](Screen&, int) { return std::function<void(float)>{}; },
        [](WebView::Notifications notifications) -> std::unique_ptr<WebView> {
            return std::make_unique<HeadlessWebView>(std::move(notifications));
        },
        [this](const std::string& text) { shared.push_back(text); },
        {(folder / "assets").string(), (folder / "pages").string()},
        MyGameMode::Classic};
    if (owner.factory_.chat) ports.chat = owner.factory_.chat();
    app = std::make_unique<ClientApp>(std::move(ports));
    data = &client.playerData();
    manager = &client.playFabManager();
    // The callback keeps `this`, so a client must stay at its address; the table holds clients by
    // pointer for that.
    manager->SetTimeline([this](const std::string& text) { table.Note(index, text); });
    // The program opens the start screen first.
    app->Load(ClientApp::kStartScene);
}

// `app` is null until the constructor's body has made it. The screen is given only together with a
// match, so a menu is not taken for a match screen.
AutoPlayer::Match OnlineClient::ShownMatch() const {
    GameGUIController* gui = app ? app->Match() : nullptr;
    return {gui, gui != nullptr ? app->CurrentScreen() : nullptr};
}

Screen& OnlineClient::Menu() const {
    if (!OnMenu()) {
        throw std::logic_error("client " + std::to_string(index) + ": the menu is not shown (" +
                               (app->SceneName().empty() ? std::string("no screen") : app->SceneName()) + " is)");
    }
    return *app->CurrentScreen();
}

OnlineTable::OnlineTable(ManualClock& clock, ClientPortsFactory factory, std::uint64_t seed)
    : clock_(clock),
      factory_(std::move(factory)),
      walletFolder_(NewWalletFolder()),
      walletStore_([path = (walletFolder_ / "wallet.sqlite").string()] { return sql::OpenSqlite(path); }, walletKeys_),
      seed_(seed) {
    walletStore_.ApplySchema();
}

OnlineTable::~OnlineTable() {
    // Every client's screen goes before any client's ports.
    for (auto& c : clients_) c->screens.registry().Close();
    // Clients hold references to the wallet store and its folder's files, so they go before the
    // folder is removed. The error code keeps a failed removal from throwing out of the
    // destructor.
    clients_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(walletFolder_, ignored);
}

// Each client's seed follows from the table's: seed 1 gives 7920, 7921 and so on, so a run can be
// repeated. The returned reference stays valid when more clients are added.
OnlineClient& OnlineTable::AddClient() {
    const int i = ClientCount();
    clients_.push_back(std::make_unique<OnlineClient>(*this, i, seed_ * 7919 + static_cast<std::uint64_t>(i) + 1));
    return *clients_.back();
}

void OnlineTable::Note(int client, std::string text) { timeline_.push_back({clock_.Now(), client, std::move(text)}); }

// Matches by beginning, so "first turn" finds "first turn: seat 2 (...)". Gives the earliest such
// entry, or -1 when there is none.
double OnlineTable::TimeOf(int c, std::string_view text) const {
    for (const TimelineEntry& entry : timeline_) {
        if (entry.client == c && std::string_view(entry.text).starts_with(text)) return entry.time;
    }
    return -1;
}

// Waits for the start screen, then for the menu together with the wallet's database check. Each
// wait has its own `maxSeconds`, so the whole may take twice that.
bool OnlineTable::SignIn(OnlineClient& c, double maxSeconds) {
    if (!RunUntil([&c] { return c.app->SceneName() == ClientApp::kStartScene; }, maxSeconds)) return false;
    c.app->CurrentScreen()->Button("GuestLoginButton").Click();
    return RunUntil([&c] { return c.OnMenu() && c.client.wallet().CrossCheckedDB; }, maxSeconds);
}

// Needs a signed-in client, whose id keys the wallet. The amount goes to both the wallet store and
// the user data, so the two agree; the short run gives the update time to be answered.
void OnlineTable::SetCoins(OnlineClient& c, int coins) {
    walletStore_.SetCoins(c.manager->PlayFabId, coins);
    c.data->UpdateUserData({{std::string(MyPlayerData::CoinsKey), std::to_string(coins)}});
    RunFor(0.2);
}

void OnlineTable::ChooseTable(OnlineClient& c, MyGameType type, MyGameMode mode, int fee, bool start) {
    Screen& menu = c.Menu();
    menu.Button(TableButton(type)).Click();
    // The table screen's rule-set toggles "Toggles0".."Toggles2" stand in the screen's order.
    const auto& modes = GameConfigurationController::modes;
    const auto toggle = std::find(modes.begin(), modes.end(), mode) - modes.begin();
    menu.Toggle("Toggles" + std::to_string(toggle)).UserSet(true);
    // Only ever raises the fee: a selection already at or above `fee` is left as it is.
    for (int i = 0; i < 6 && c.tableChoice.payoutCoins < fee; ++i) menu.Button("PlusButton").Click();
    if (start) menu.Button("startGameButton").Click();
}

std::vector<std::int64_t> OnlineTable::WalletChanges(const OnlineClient& c) {
    const auto connection = sql::OpenSqlite((walletFolder_ / "wallet.sqlite").string());
    const sql::Result result =
        connection->Execute("SELECT amount FROM wallet_changes WHERE PlayFavID = ? ORDER BY rowid", {c.manager->PlayFabId});
    std::vector<std::int64_t> changes;
    for (std::size_t i = 0; i < result.Size(); ++i) changes.push_back(result.At(i).Int("amount"));
    return changes;
}

// Clients showing the finish window are left out here; PlayToEnd compares them at the end.
void OnlineTable::Compare() {
    std::vector<BoardComparer::Board> playing;
    for (auto& c : clients_) {
        if (c->Live() && !c->Match()->FinishWindowActive) playing.push_back({c->Match(), c->moves, &c->boardsAtMoves});
    }
    boards_.Compare(playing);
}

void OnlineTable::NoteFirstTurn(OnlineClient& c) {
    const GameGUIController* gui = c.Match();
    if (c.firstTurnNoted || gui == nullptr || !gui->AllPlayersReady) return;
    c.firstTurnNoted = true;
    const int seat = gui->state().currentPlayerIndex;
    const auto& seats = gui->state().playerObjects;
    const std::string who = seat >= 0 && seat < static_cast<int>(seats.size()) ? seats[seat]->id : "?";
    Note(c.index, "first turn: seat " + std::to_string(seat) + " (" + who + ")");
}

// Moves are followed before the local players act, and one callback runs per call. False means the
// clock had nothing left to run.
bool OnlineTable::Step() {
    for (auto& c : clients_) {
        c->FollowMoves();
        NoteFirstTurn(*c);
        c->player.Step();
    }
    if (!clock_.RunNext()) return false;
    // A match screen opened by this step is followed before anything else runs.
    for (auto& c : clients_) c->FollowMoves();
    // Compares only when nothing more is due at this instant, as other clients may still have
    // callbacks to run for the same move. At 5.00 with the next timer at 5.00 it waits; with the
    // next at 5.05, or none, it compares.
    const auto next = clock_.NextTimerDue();
    if (!next || *next > clock_.Now()) Compare();
    return true;
}

// `done` is asked first, so true can be returned even when the boards have diverged; callers who
// care check that themselves.
bool OnlineTable::RunUntil(const std::function<bool()>& done, double maxSeconds) {
    const double end = clock_.Now() + maxSeconds;
    while (!done()) {
        if (boards_.Diverged()) return false;
        const auto next = clock_.NextTimerDue();
        // Looks ahead so that no timer beyond the limit runs: with the limit at 15.0 and the next
        // timer at 15.5 it stops, leaving the clock where it was.
        if ((next && *next > end) || clock_.Now() > end) return done();
        if (!Step()) return done();
    }
    return true;
}

void OnlineTable::RunFor(double seconds) {
    const double end = clock_.Now() + seconds;
    RunUntil([] { return false; }, seconds);
    // Covers the rest of the time after the last timer: from 10.0 for 0.5 s with the last timer at
    // 10.3, the clock still moves on by 0.2.
    if (clock_.Now() < end) clock_.Advance(end - clock_.Now());
}

bool OnlineTable::PlayToEnd(double maxSeconds) {
    const bool over = RunUntil(
        [this] {
            // Without at least one client in a match the answer is false, so a table where no
            // match has opened does not count as over.
            bool any = false;
            for (auto& c : clients_) {
                if (!c->InMatch()) continue;
                any = true;
                if (c->Live() && !c->Match()->FinishWindowActive) return false;
            }
            return any;
        },
        maxSeconds);
    if (!over && error_.empty()) error_ = "the match did not end";
    if (over) {
        // Now includes the clients with a finish window, which Compare skips. This last comparison
        // can itself find a divergence, hence the second check in the return.
        std::vector<BoardComparer::Board> ended;
        for (auto& c : clients_) {
            if (c->Live()) ended.push_back({c->Match(), c->moves, &c->boardsAtMoves});
        }
        boards_.CompareFinal(ended);
    }
    return over && !boards_.Diverged();
}

}  // namespace tavorin
