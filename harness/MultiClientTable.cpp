/*
 * Seats several complete clients at one table and plays them against each other on a shared manual
 * clock. Gather() signs them in, loads their data and brings them into one room; StartAll() then
 * opens a match screen on each, and Play() steps the clock until the match is over or goes wrong.
 * Step() lets the automatic players act, runs one due call and compares the boards once an instant
 * is complete. Gather() has to run the clock between its requests and the use of their answers.
 */
#include "harness/MultiClientTable.h"

#include "app/ClientApp.h"
#include "ludo/LudoBoard.h"
#include "ludo/Tweener.h"
#include "platform/sim/ManualClock.h"

#include <algorithm>
#include <stdexcept>

namespace tavorin {
namespace {

// Draws v from 1 to 6 and moves 2..5 up by one: 2 becomes 3 and 5 becomes 6, while 1 and 6 stay.
// So no 2 comes out, and 6 comes from two of the six draws. Pauses run from 2 to 2.5 seconds.
void MakeBotLists(Random& random, std::vector<int>& dice, std::vector<float>& delays) {
    for (int i = 0; i < 100; ++i) {
        const int v = random.Range(1, 6);
        dice.push_back(v >= 2 && v <= 5 ? v + 1 : v);
    }
    for (int i = 0; i < 100; ++i) delays.push_back(static_cast<float>(2.0 + 0.5 * random.Unit()));
}

// The match screen's components on the table's ports.
struct TableMatch final : ScreenComponents {
    ~TableMatch() override {
        // The controller's pawns glide on the tweener: the controller goes first.
        gui.reset();
        tweener.reset();
    }
    std::unique_ptr<Tweener> tweener;
    std::unique_ptr<GameGUIController> gui;
};

}  // namespace

// Registers BuildMatch() as the maker of the match screen's components; a refusal throws. The
// callback captures this, as do those in BuildMatch(), so a Human must keep its address, which
// holding it by unique_ptr ensures.
MultiClientTable::Human::Human(Scheduler& clock, const ClientPortsFactory& factory, std::uint64_t seed,
                               AutoPlayer::Thinking thinking)
    : ClientRig(clock, factory, seed, thinking) {
    if (Outcome outcome = screens.registry().RegisterComponents(
            ClientApp::kGameScene, [this](Screen& screen) { return BuildMatch(screen); });
        !outcome) {
        throw std::logic_error("the table's match screen: " + outcome.error);
    }
}

// The match screen is given pointers to this client's wallet and data, so it is closed while they
// still exist.
MultiClientTable::Human::~Human() { CloseMatch(); }

AutoPlayer::Match MultiClientTable::Human::ShownMatch() const {
    const auto* match = screens.registry().Shown<TableMatch>();
    if (match == nullptr) return {};
    return {match->gui.get(), screens.registry().Current()};
}

void MultiClientTable::Human::OpenMatch() {
    if (InMatch()) return;
    if (Outcome outcome = screens.registry().Open(ClientApp::kGameScene); !outcome) {
        throw std::logic_error("the table's match screen: " + outcome.error);
    }
    FollowMoves();
}

void MultiClientTable::Human::CloseMatch() { screens.registry().Close(); }

std::unique_ptr<ScreenComponents> MultiClientTable::Human::BuildMatch(Screen& screen) {
    auto match = std::make_unique<TableMatch>();
    match->tweener = std::make_unique<Tweener>(clock);
    MatchPorts ports{{clock, screen, *match->tweener, preferences, log, random},
                     {*room, ready.get(), id},
                     {session, nullptr},
                     {data.get(), &wallet},
                     {friends.get(), &friendRequests, {}, {}},
                     {[this] { tableChoice.ForgetRoom(); }, [this] { menuOpened = true; }, {}}};
    match->gui = std::make_unique<GameGUIController>(std::move(ports), tableChoice.ForMatch());
    // Set before Start(), so the value is in place when the match begins.
    match->gui->SecondPlayerOnDiagonal = secondPlayerOnDiagonal;
    match->gui->Start();
    return match;
}

// With two humans and two bots the ids are _BOT1 and _BOT2, since the one other human takes slot
// 0.
MultiClientTable::MultiClientTable(ManualClock& clock, ClientPortsFactory factory, TableOptions options)
    : clock_(clock), factory_(std::move(factory)), options_(std::move(options)), tableRandom_(options_.seed) {
    // As the room names them: "_BOT" and the opponent slot the bot takes, after the humans'.
    for (int b = 0; b < options_.bots; ++b) botIds_.push_back("_BOT" + std::to_string(options_.humans - 1 + b));
    botDice_ = options_.botDiceValues;
    botDelays_ = options_.botDelays;
    // If either list is missing both are made anew, so a list given alone is dropped. They are
    // drawn from the table's seed, so the same seed gives the same lists.
    if (botDice_.empty() || botDelays_.empty()) {
        botDice_.clear();
        botDelays_.clear();
        MakeBotLists(tableRandom_, botDice_, botDelays_);
    }
}

MultiClientTable::~MultiClientTable() {
    // The controllers go before the ports they listen to.
    for (auto& h : humans_) {
        h->CloseMatch();
        h->friends.reset();
        h->ready.reset();
    }
}

GameGUIController& MultiClientTable::gui(int h) {
    GameGUIController* match = humans_[h]->Match();
    if (match == nullptr) throw std::logic_error("human " + std::to_string(h) + " has no match screen");
    return *match;
}

bool MultiClientTable::RunIdle(double seconds) { return clock_.RunUntilIdle(seconds); }

// Works in stages: requests go out for every client, then the clock runs so that they can be
// answered before the next stage uses the results. False means a stage fell short, with the reason
// in error_.
bool MultiClientTable::Gather() {
    for (int h = 0; h < options_.humans; ++h) {
        // Gives each client its own seed: table seed 3 and client 1 make 3 * 7919 + 1 + 1 = 23759.
        auto human = std::make_unique<Human>(clock_, factory_, options_.seed * 7919 + static_cast<std::uint64_t>(h) + 1,
                                             AutoPlayer::Thinking{0.2, options_.maxThinkSeconds});
        human->customId = "client-" + std::to_string(options_.seed) + "-" + std::to_string(h);
        humans_.push_back(std::move(human));
    }
    // The answers write through references to the elements of humans_, so the vector must be full
    // before the first request.
    for (auto& h : humans_) {
        h->backend->LoginWithCustomID(h->customId, true, [&h](const LoginResult& r) { h->id = r.PlayFabId; },
                                      [this](const std::string& e) { error_ = "sign-in: " + e; });
    }
    RunIdle(60);
    for (auto& h : humans_) {
        if (h->id.empty()) return error_.empty() ? (error_ = "sign-in did not answer", false) : false;
        h->data = std::make_unique<PlayerDataService>(h->session, *h->backend, h->log, [] { return std::int64_t{0}; });
        UserDataEntries initial = MyPlayerData::InitialUserData(false, 0);
        for (auto& [key, value] : initial) {
            if (key == MyPlayerData::CoinsKey) value = std::to_string(options_.startingCoins);
        }
        h->backend->UpdateUserData(initial, UserDataPermission::Public, [] {},
                                   [this](const std::string& e) { error_ = "initial data: " + e; });
    }
    RunIdle(60);
    int loaded = 0;
    for (auto& h : humans_) h->data->GetPlayerDataRequest(h->id, [&loaded] { ++loaded; });
    RunIdle(60);
    if (loaded != HumanCount()) return error_ = "player data did not load", false;
    // Sized in advance so that each answer can land at its client's index, in whatever order they
    // come.
    std::vector<std::string> tokens(humans_.size());
    for (std::size_t i = 0; i < humans_.size(); ++i) {
        humans_[i]->backend->GetPhotonAuthenticationToken("app", [&tokens, i](const std::string& t) { tokens[i] = t; },
                                                          [this](const std::string& e) { error_ = "token: " + e; });
    }
    RunIdle(60);
    for (std::size_t i = 0; i < humans_.size(); ++i) {
        Human& h = *humans_[i];
        h.room->SetNickname(h.id);
        h.room->Connect({h.id, h.id, tokens[i]}, "1.4");
        h.ready = std::make_unique<ReadyCounter>(*h.room, h.log);
    }
    RunIdle(60);
    const std::string roomName = "table-" + std::to_string(options_.seed);
    RoomOptions room;
    // Bots count towards the room's size but no client joins for them, so the check below expects
    // only the humans.
    room.maxPlayers = options_.humans + options_.bots;
    humans_[0]->room->CreateRoom(roomName, room);
    RunIdle(60);
    // The others join only after the clock has run, as the room must exist first.
    for (std::size_t i = 1; i < humans_.size(); ++i) humans_[i]->room->JoinRoom(roomName);
    RunIdle(60);
    for (auto& h : humans_) {
        if (!h->room->InRoom() || h->room->CurrentRoom()->PlayerCount() != options_.humans) {
            return error_ = "not every client reached the room", false;
        }
    }
    const int seats = options_.humans + options_.bots;
    for (std::size_t i = 0; i < humans_.size(); ++i) {
        TableChoice& s = humans_[i]->tableChoice;
        s.type = options_.type;
        s.mode = options_.mode;
        s.payoutCoins = options_.fee;
        s.requiredPlayers = seats;
        s.firstPlayerInGame = options_.firstSeat;
        // Every client gets the same lists, so a bot has the same rolls and pauses on each board.
        s.botDiceValues = botDice_;
        s.botDelays = botDelays_;
        humans_[i]->session.nameMy = "Player " + std::to_string(i);
        int slot = 0;
        for (std::size_t j = 0; j < humans_.size(); ++j) {
            // Slots hold the other humans in client order, then the bots. With three humans and
            // one bot, client 1 has client 0 in slot 0, client 2 in slot 1 and the bot in slot 2.
            if (j == i) continue;
            s.opponentsIDs[slot] = humans_[j]->id;
            s.opponentsNames[slot] = "Player " + std::to_string(j);
            ++slot;
        }
        for (std::size_t b = 0; b < botIds_.size(); ++b) {
            s.opponentsIDs[slot] = botIds_[b];
            s.opponentsNames[slot] = "Bot " + std::to_string(b + 1);
            ++slot;
        }
    }
    return true;
}

void MultiClientTable::StartMatch(int index) {
    Human& h = *humans_[index];
    if (h.InMatch()) return;
    // Read before the match opens, so it is the balance before anything the match charges; -1 when
    // no coin count is known.
    h.startCoins = h.session.myPlayerData.GetCoins().value_or(-1);
    if (!h.friends) h.friends = std::make_unique<ScheduledFriendBackend>(clock_);
    h.secondPlayerOnDiagonal = options_.secondPlayerOnDiagonal;
    h.OpenMatch();
}

void MultiClientTable::StartAll() {
    for (int h = 0; h < HumanCount(); ++h) StartMatch(h);
}

void MultiClientTable::SetIdle(int h, bool idle) { humans_[h]->player.SetIdle(idle); }

void MultiClientTable::Freeze(int h) { humans_[h]->CloseMatch(); }

void MultiClientTable::Leave(int h) {
    if (GameGUIController* match = humans_[h]->Match()) match->LeaveGame(false);
}

// Leaves out clients whose finish window is up; Play() compares those at the end.
void MultiClientTable::Compare() {
    std::vector<BoardComparer::Board> playing;
    for (auto& h : humans_) {
        if (Live(*h) && !h->Match()->FinishWindowActive) playing.push_back({h->Match(), h->moves, &h->boardsAtMoves});
    }
    boards_.Compare(playing);
}

bool MultiClientTable::Step() {
    for (auto& h : humans_) h->player.Step();
    if (!clock_.RunNext()) return false;
    const auto next = clock_.NextTimerDue();
    // Waits until nothing more is due at this instant. If two clients have calls due at 5.0, their
    // boards may differ after the first has run, so they are compared only after the second.
    if (!next || *next > clock_.Now()) Compare();
    return true;
}

// True only when done() holds. A divergence ends the wait with false; when time or work runs out,
// done() is asked one last time.
bool MultiClientTable::RunUntil(const std::function<bool()>& done, double maxSeconds) {
    const double end = clock_.Now() + maxSeconds;
    while (!done()) {
        if (boards_.Diverged()) return false;
        if (clock_.Now() > end || !Step()) return done();
    }
    return true;
}

// Calls still waiting hold the caller's callbacks, so they are cancelled lest they reach a caller
// that is gone.
ScheduledFriendBackend::~ScheduledFriendBackend() {
    for (const Scheduler::Handle h : pending_) scheduler_.Cancel(h);
}

void ScheduledFriendBackend::AddFriend(const std::string& friendPlayerId, std::function<void()> onSuccess,
                                       std::function<void(const std::string& errorCode)> onError) {
    asked.push_back(friendPlayerId);
    // Copied now, so changing failWith later does not affect a request already made. The answer is
    // posted to the scheduler even though it has no delay.
    const std::string error = failWith;
    pending_.push_back(scheduler_.After(0.0, [error, onSuccess = std::move(onSuccess), onError = std::move(onError)] {
        if (error.empty()) {
            onSuccess();
        } else {
            onError(error);
        }
    }));
}

void ScheduledFriendBackend::GetFriendIds(std::function<void(const std::vector<std::string>& ids)> onSuccess,
                                          std::function<void(const std::string& errorCode)>) {
    pending_.push_back(scheduler_.After(0.0, [ids = friendIds, onSuccess = std::move(onSuccess)] { onSuccess(ids); }));
}

const char* OutcomeName(MatchOutcome outcome) {
    switch (outcome) {
        case MatchOutcome::Ended: return "ended";
        case MatchOutcome::TurnCapReached: return "turn cap reached";
        case MatchOutcome::Diverged: return "divergence";
        case MatchOutcome::Hung: return "hung";
    }
    return "?";
}

// Clients may be at different points, so the furthest one counts.
int MultiClientTable::TurnsPlayed() const {
    int turns = 0;
    for (const auto& h : humans_) {
        if (const GameGUIController* match = h->Match()) turns = std::max(turns, match->TurnsStarted());
    }
    return turns;
}

int MultiClientTable::MovesMade() const {
    int moves = 0;
    // Taken from the client, not its match screen, so moves still count after the screen has
    // closed.
    for (const auto& h : humans_) moves = std::max(moves, h->moves);
    return moves;
}

// Clients that are no longer live hold nothing up, so with none live the match counts as over.
bool MultiClientTable::AllOver() const {
    for (const auto& h : humans_) {
        if (Live(*h) && !h->Match()->FinishWindowActive) return false;
    }
    return true;
}

MatchOutcome MultiClientTable::Play(std::optional<double> maxSeconds) {
    // Without a limit of its own the match may take as long as its turns allow, each
    // within the stall time.
    const double end = clock_.Now() + maxSeconds.value_or((options_.turnCap + 1) * options_.stallSeconds);
    int turns = TurnsPlayed();
    int moves = MovesMade();
    double lastProgress = clock_.Now();
    const auto hung = [this](std::string why) {
        if (error_.empty()) error_ = std::move(why);
        return MatchOutcome::Hung;
    };
    while (!AllOver()) {
        if (boards_.Diverged()) return MatchOutcome::Diverged;
        if (!Step()) return hung("the match did not end: nothing is pending any more");
        if (boards_.Diverged()) return MatchOutcome::Diverged;
        const int nowTurns = TurnsPlayed();
        const int nowMoves = MovesMade();
        if (nowMoves != moves) turnsAtLastMove_ = nowTurns;
        if (nowTurns != turns || nowMoves != moves) lastProgress = clock_.Now();
        turns = nowTurns;
        moves = nowMoves;
        if (turns > options_.turnCap) {
            if (error_.empty()) {
                error_ = "turn cap reached after " + std::to_string(options_.turnCap) + " turns, " +
                         std::to_string(TurnsWithoutMove()) + " of them without a move";
            }
            return MatchOutcome::TurnCapReached;
        }
        // Measured in clock time since the last turn or move: timers that keep firing without
        // either do not count as progress.
        if (clock_.Now() - lastProgress > options_.stallSeconds) {
            return hung("the match did not end: no turn and no move for " +
                        std::to_string(static_cast<int>(options_.stallSeconds)) + " s");
        }
        if (clock_.Now() > end) return hung("the match did not end within the time limit");
    }
    // Includes the live clients whose finish windows kept them out of Compare(), so a difference
    // found only at the end still makes the outcome Diverged.
    std::vector<BoardComparer::Board> over;
    for (auto& h : humans_) {
        if (Live(*h)) over.push_back({h->Match(), h->moves, &h->boardsAtMoves});
    }
    boards_.CompareFinal(over);
    return boards_.Diverged() ? MatchOutcome::Diverged : MatchOutcome::Ended;
}

bool MultiClientTable::PlayToEnd(std::optional<double> maxSeconds) { return Play(maxSeconds) == MatchOutcome::Ended; }

std::optional<UserDataRecords> MultiClientTable::StoredData(int h) {
    std::optional<UserDataRecords> out;
    humans_[h]->backend->GetUserData(humans_[h]->id, [&out](const UserDataRecords& r) { out = r; },
                                     [](const std::string&) {});
    // The answer needs the clock to run. RunNext() is used instead of Step(), so no automatic
    // player is stepped here, and after 1000 calls without an answer the result is empty.
    for (int i = 0; i < 1000 && !out; ++i) {
        if (!clock_.RunNext()) break;
    }
    return out;
}

}  // namespace tavorin
