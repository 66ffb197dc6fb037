#include "harness/OnlineTable.h"

#include "ludo/LudoBoard.h"
#include "platform/sim/ManualClock.h"
#include "rules/MyPlayerData.h"

#include <algorithm>

namespace tavorin {

OnlineClient::OnlineClient(OnlineTable& owner, int clientIndex, std::uint64_t seed)
    : table(owner), index(clientIndex), clock(owner.clock_), random(seed) {
    backend = owner.factory_.backend();
    room = owner.factory_.room();
    data = std::make_unique<PlayerDataService>(session, *backend, log, [] { return std::int64_t{0}; });
    seatData = std::make_unique<SeatPlayerDataSource>(*backend, log);
    http = std::make_unique<CannedHttpClient>(clock);
    menu = std::make_unique<Screen>("MenuScene", clock, ElementSet::Lookup::CreateOnFirstUse);
    OnlinePorts ports{{session, *backend, *data, preferences, settings, http.get(),
                       [this](std::int64_t change) { return wallet ? wallet(change) : false; }},
                      {tableChoice, *room, clock},
                      {random, systemRandom},
                      {scenes(), {}},
                      log};
    manager = std::make_unique<PlayFabManager>(std::move(ports));
    manager->SetTimeline([this](const std::string& text) { table.Note(index, text); });
    LobbyPorts lobbyPorts{tableChoice, *menu, *room, *manager, clock, settings,
                          [this](const std::string&, const std::string& text) { shared.push_back(text); }};
    lobby = std::make_unique<ControlAvatars>(std::move(lobbyPorts));
    myData = std::make_unique<SetMyData>(session, *menu, *lobby, *manager);
    tables = std::make_unique<GameConfigurationController>(session, tableChoice, *menu, *manager, *myData);
    codeDialog = std::make_unique<EnterPrivateCodeDialogController>(*menu, *manager, *tables);
    lobby->Start();
    myData->Start();
    tables->Start();
    codeDialog->Start();
}

OnlineClient::~OnlineClient() {
    // The match and the screens go before the session manager, and it before the ports.
    gui.reset();
    codeDialog.reset();
    tables.reset();
    myData.reset();
    lobby.reset();
    manager.reset();
    room.reset();
    backend.reset();
}

void OnlineClient::Load(std::string_view name) {
    loaded.emplace_back(name);
    if (name == PlayFabManager::kMenuScene) menuOpened = true;
    if (name != PlayFabManager::kGameScene) return;
    // The match screen opens on the next step, as a scene change does.
    OnlineClient* self = this;
    clock.After(0, [self] { self->table.StartMatch(*self); });
}

OnlineTable::OnlineTable(ManualClock& clock, OnlinePortsFactory factory, std::uint64_t seed)
    : clock_(clock), factory_(std::move(factory)), seed_(seed) {}

OnlineTable::~OnlineTable() {
    for (auto& c : clients_) c->gui.reset();
    clients_.clear();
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
    c.matchScreen = std::make_unique<Screen>("GameScene", c.clock, ElementSet::Lookup::CreateOnFirstUse);
    c.tweener = std::make_unique<Tweener>(c.clock);
    OnlineClient* self = &c;
    MatchPorts ports{{c.clock, *c.matchScreen, *c.tweener, c.preferences, c.log, c.random},
                     {*c.room, &c.manager->readyCounter(), c.manager->PlayFabId},
                     {c.session, c.seatData.get()},
                     {c.data.get(), &c.matchWallet},
                     {},
                     {[self] { self->tableChoice.ForgetRoom(); }, [self] { self->menuOpened = true; }, {}}};
    c.gui = std::make_unique<GameGUIController>(std::move(ports), c.tableChoice.ForMatch());
    c.gui->game().SetObserver(&c);
    c.gui->Start();
}

void OnlineTable::Act(OnlineClient& c) {
    if (!Live(c) || c.idle || c.tapPending || c.gui->FinishWindowActive) return;
    GameGUIController& gui = *c.gui;
    if (gui.state().currentPlayerIndex != gui.state().myIndex || !gui.state().isMyTurn) return;
    ButtonElement& dice = c.matchScreen->Button("Dice0");
    std::vector<int> highlighted;
    for (int i = 0; i < board::kPawnsPerSeat; ++i) {
        if (gui.board().Pawn(0, i).IsHighlighted()) highlighted.push_back(i);
    }
    const bool canRoll = dice.IsVisible() && dice.IsInteractable();
    if (!canRoll && highlighted.empty()) return;
    const double think = 0.2 + c.random.Unit() * 3.0;
    c.tapPending = true;
    OnlineClient* client = &c;
    clock_.After(think, [client, canRoll, highlighted] {
        client->tapPending = false;
        if (!Live(*client) || client->idle) return;
        if (canRoll) {
            client->matchScreen->Button("Dice0").Click();
            return;
        }
        const int pick = highlighted[client->random.Range(0, static_cast<int>(highlighted.size()) - 1)];
        if (client->gui->board().Pawn(0, pick).IsHighlighted()) {
            client->matchScreen->Button(LudoBoard::PawnElementName(0, pick) + "Button").Click();
        }
    });
}

void OnlineTable::Compare() {
    std::vector<OnlineClient*> group;
    for (auto& c : clients_) {
        if (Live(*c) && !c->gui->FinishWindowActive) group.push_back(c.get());
    }
    if (group.size() < 2) return;
    const int moves = group.front()->moves;
    for (OnlineClient* c : group) {
        if (c->moves != moves || c->gui->game().MovesInFlight() > 0) return;
    }
    if (moves <= lastCompared_) return;
    lastCompared_ = moves;
    const int seats = static_cast<int>(group.front()->gui->state().playerObjects.size());
    const std::string reference = SharedBoardText(group.front()->gui->board().State(), seats);
    for (OnlineClient* c : group) {
        const std::string text = SharedBoardText(c->gui->board().State(), seats);
        if (text == reference || divergedAt_ != 0) continue;
        divergedAt_ = moves;
        error_ = "boards differ after move " + std::to_string(moves) + ":\n" + reference + "---\n" + text;
    }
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
        Act(*c);
    }
    if (!clock_.RunNext()) return false;
    const auto next = clock_.NextTimerDue();
    if (!next || *next > clock_.Now()) Compare();
    return true;
}

bool OnlineTable::RunUntil(const std::function<bool()>& done, double maxSeconds) {
    const double end = clock_.Now() + maxSeconds;
    while (!done()) {
        if (divergedAt_ != 0) return false;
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
    return over && divergedAt_ == 0;
}

}  // namespace tavorin
