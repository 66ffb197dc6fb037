/*
 * Runs one match on this client, from seating the players to the finish window or the way out.
 * Start seats everyone and polls until the table is ready; after that each turn begins in SetTurn,
 * whether the last one ended by a local move, a bot, a received event or a departure. Events and
 * departures go into a queue, where ReadyFor says when one may be played and Apply plays it. The
 * current seat, the panels' flags, the active count and the finished list describe one situation
 * and have to change together. Once the match is left or the finish window is up, turns stop.
 */
#include "match/GameGUIController.h"

#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "config/StaticStrings.h"
#include "ludo/GameDiceController.h"
#include "rules/BoardTransfer.h"
#include "rules/MatchEnd.h"
#include "rules/MatchEvents.h"
#include "match/ReadyCounter.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/Screen.h"

#include <algorithm>

namespace tavorin {
namespace {

constexpr Color kYellow{255, 163, 0, 255};
constexpr Color kGreen{8, 174, 30, 255};
constexpr Color kRed{250, 12, 12, 255};
constexpr Color kBlue{0, 86, 255, 255};

std::string PanelName(int position) { return "Player" + std::to_string(position); }

}  // namespace

// Members are initialised in the order of their declaration, so ports_ has to stay declared ahead
// of those that read it here.
GameGUIController::GameGUIController(MatchPorts ports, MatchTable table)
    : ports_(std::move(ports)),
      screen_(ports_.board.screen),
      coins_(ports_.seats.session, ports_.coins, ports_.board.log),
      social_(ports_.social, ports_.board.screen, ports_.board.preferences, ports_.board.log,
              [this](std::uint8_t code, const RoomProperty& content) { Send(code, content); }),
      chat_(ports_.board.screen, ports_.board.log,
            [this](const std::string& text) {
                // myId is read at the click, not when the handler is made: Start fills it in
                // later.
                if (Online()) Send(Code(EnumPhoton::SendChatMessage), EncodeChatMessage(text, myId));
            },
            [this](int index) {
                if (Online()) Send(Code(EnumPhoton::SendChatEmojiMessage), EncodeChatEmoji(index, myId));
            }),
      finishWindow_(ports_.board.screen),
      received_(
          ports_.board.scheduler, [this](const ReceivedMatchEvent& event) { return ReadyFor(event); },
          [this](const ReceivedMatchEvent& event) { Apply(event); }) {
    // The table has to be in place before the board and the Ludo controller are built, since
    // Online() reads its offline flag to decide whether the controller gets an event sender.
    state_.table = std::move(table);
    board_ = std::make_unique<LudoBoard>(screen_, state_);
    board_->Start(board::kBoardWidth);
    game_ = std::make_unique<LudoGameController>(
        state_, *board_, *this,
        LudoPorts{ports_.board.scheduler, ports_.board.tweener, screen_, ports_.board.random, &ports_.board.preferences,
                  Online() ? static_cast<GameEventSender*>(this) : nullptr, &ports_.board.log, {}});
    for (int p = 0; p < board::kPositions; ++p) {
        // The local clock ends the local player's turn. A bot's turn ends by its own moves,
        // even when the bot has the local seat (the simulator's tables of bots only).
        timers_[p] = std::make_unique<UpdatePlayerTimer>(screen_, ports_.board.scheduler, ports_.board.log, p, [this] {
            if (state_.currentPlayerIndex < static_cast<int>(state_.playerObjects.size()) &&
                state_.playerObjects[state_.currentPlayerIndex]->isBot) {
                return;
            }
            SendFinishTurn();
        });
    }
    screen_.Button("LeaveButton").SetOnClick([this] { LeaveGame(false); });
    screen_.Button("FinishLeaveButton").SetOnClick([this] { LeaveGame(true); });
    screen_.Button("ShareButton").SetOnClick([this] { ShareScreenShot(); });
    ButtonElement& tip = screen_.Button("TIPButton");
    tip.SetOnClick([this] { TIPButton(); });
    // CheckPlayersIfShouldFinishGame shows this button once the local player has finished while at
    // least two others play on.
    tip.SetVisible(false);
    screen_.Window("TIPObject").Hide();
    screen_.Window("PlayerInfoWindow").Hide();
    screen_.Window("AddedFriendWindow").Hide();
    screen_.Button("PlayerInfoAddFriendButton").SetOnClick([this] { AddFriendButtonClick(); });
    // Listening starts last, when everything the callbacks use exists. What arrives before Start
    // waits in the queue, because ReadyFor refuses it until then.
    ports_.room.room.AddListener(*this);
}

// The room and the scheduler hold callbacks into this object, so both are detached first. The Ludo
// controller is then dropped by hand, while the board and the state it was given still exist.
GameGUIController::~GameGUIController() {
    ports_.room.room.RemoveListener(*this);
    ports_.board.scheduler.Cancel(readyPoll_);
    game_.reset();
}

bool GameGUIController::Online() const { return !state_.table.offlineMode; }

// The common gate for outgoing events: offline, or after leaving, they are dropped silently, so
// callers need no test of their own.
void GameGUIController::Send(std::uint8_t code, const RoomProperty& content) {
    // Outside a room the service refuses and the event is lost, as the service does.
    if (!Online() || leftGame_) return;
    ports_.room.room.RaiseEvent(code, content);
}

// The Ludo controller's events leave through here and so pass the same gate.
void GameGUIController::RaiseEvent(int eventCode, const std::string& content) {
    Send(static_cast<std::uint8_t>(eventCode), content);
}

// ---------------------------------------------------------------------------------------
// Start-up.

void GameGUIController::Start() {
    // A second run would charge the fee again and build the seats anew, so repeated calls do
    // nothing.
    if (started_) return;
    started_ = true;
    const MatchTable& table = state_.table;
    // A private table can begin with two players, whatever number of seats it asks for.
    requiredToStart = table.type == MyGameType::Private ? 2 : table.requiredPlayers;
    Send(Code(EnumPhoton::ReadyToPlay), EncodeReadyToPlay());

    // The board's orientation is chosen per client, for looks only.
    const int r = ports_.board.random.Range(0, 3);
    const std::array<Color, board::kPositions> base{kYellow, kGreen, kRed, kBlue};
    std::array<Color, board::kPositions> colors{};
    // Adding kPositions keeps the index from going negative. With r = 1, position 0 takes base[3],
    // blue, and position 1 takes base[0], yellow.
    for (int p = 0; p < board::kPositions; ++p) colors[p] = base[(p - r + board::kPositions) % board::kPositions];
    board_->TintPositions(colors);
    for (int p = 0; p < board::kPositions; ++p) screen_.Image("DiceBackground" + std::to_string(p)).SetTint(colors[p]);
    boardRotation = -90 * r;

    ChargeEntryFee();
    state_.currentPlayerIndex = 0;
    // The next three steps depend on each other: BuildSeats recognises the local seat by myId, and
    // PlaceSeats counts from the local seat's index that BuildSeats finds.
    myId = ports_.room.localId;
    BuildSeats();
    PlaceSeats();

    const int n = static_cast<int>(state_.playerObjects.size());
    const int first = table.firstPlayerInGame;
    // A first player outside the seat list falls back to seat 0: with two seats, a value of 3
    // gives 0.
    state_.currentPlayerIndex = first >= 0 && first < n ? first : 0;
    ComputePrizes();

    const bool homeLock = table.mode == MyGameMode::Master || table.mode == MyGameMode::Quick;
    for (int s = 0; s < n; ++s) game_->HomeLock(s)->SetVisible(homeLock);
    // The rules read this flag while the lock pictures show it, so both are set from the same
    // value.
    state_.needToKillOpponentToEnterHome = homeLock;
    game_->Start();
    chat_.SetUp(ports_.seats.session.myPlayerData);

    for (const auto& seat : state_.playerObjects) {
        // Bots send no announcement, so they count as ready from the start.
        if (seat->isBot) ++readyPlayersCount;
    }
    if (Online()) {
        // The listener reports departures from now on, not those before the match screen existed.
        // A remote human seat that is absent from the member list, or any such seat when there is
        // no current room, is therefore treated as departed here.
        const RoomSnapshot* room = ports_.room.room.CurrentRoom();
        for (int s = 0; s < n; ++s) {
            const auto& seat = state_.playerObjects[s];
            if (seat->isBot || s == state_.myIndex) continue;
            const bool present = room && std::any_of(room->players.begin(), room->players.end(),
                                                     [&](const RoomPlayer& p) { return p.userId == seat->id; });
            if (present) continue;
            ++readyPlayersCount;
            ports_.board.log.Write("Ready players: " + std::to_string(ReadyPlayers()));
            // AllPlayersReady is still false, so this may move the current seat on but starts no
            // turn.
            SetPlayerDisconnected(s);
        }
    }
    CheckPlayersIfShouldFinishGame();
    // If the check above has already ended the match, the first tick finds the finish window up
    // and cancels the poll.
    readyPoll_ = ports_.board.scheduler.Every(kReadyPollSeconds, kReadyPollSeconds, [this] { ReadyTick(); });
}

void GameGUIController::BuildSeats() {
    const PlayerSession& session = ports_.seats.session;
    state_.playerObjects.clear();
    PlayersIDs.clear();
    // No data source is passed for the local seat: its record is copied from the session on the
    // next line.
    auto me = PlayerObject::Create(session.nameMy.value_or(myId), myId, session.avatarMy, ports_.board.random, nullptr);
    me->data = session.myPlayerData;
    PlayersIDs.push_back(myId);
    state_.playerObjects.push_back(std::move(me));
    for (const MatchTable::Opponent& opponent : state_.table.opponents) {
        const std::string& id = opponent.id;
        if (id.empty()) continue;
        // A second seat for the same id would make two seats one player; the first one counts.
        if (std::find(PlayersIDs.begin(), PlayersIDs.end(), id) != PlayersIDs.end()) continue;
        PlayersIDs.push_back(id);
        state_.playerObjects.push_back(PlayerObject::Create(opponent.name, id, opponent.avatar,
                                                     ports_.board.random, ports_.seats.seatData));
    }
    // Events name a seat by its number, so the order must come out the same on every client. The
    // comparison goes character by character: "m10" comes before "m2".
    std::sort(state_.playerObjects.begin(), state_.playerObjects.end(),
              [](const auto& a, const auto& b) { return a->id < b->id; });
    ActivePlayersInRoom = static_cast<int>(state_.playerObjects.size());
    // Panels are indexed by seat, like the seat list, and start afresh whenever that list is
    // rebuilt.
    panels_.assign(state_.playerObjects.size(), PlayerAvatarController{});
    state_.myIndex = 0;
    for (int s = 0; s < static_cast<int>(state_.playerObjects.size()); ++s) {
        // The local seat is looked for after the sort, which may have moved it from the front.
        if (state_.playerObjects[s]->id == myId) state_.myIndex = s;
    }
}

void GameGUIController::PlaceSeats() {
    const int n = static_cast<int>(state_.playerObjects.size());
    // A seat's path on the board starts at its screen position's start square, so every
    // client must place any two seats the same number of quarter turns apart: seat s sits
    // (s - state_.myIndex) positions past the local player, in the direction of play. With two
    // seats opposite, the opponent sits two positions away. Beside the local player, that
    // puts the opponent on one side on the lower seat's client and on the other side on the
    // higher seat's; with three seats one position stays empty.
    const bool opposite = n == 2 && SecondPlayerOnDiagonal;
    std::array<bool, board::kPositions> used{};
    for (int s = 0; s < n; ++s) {
        // The second remainder lifts negative differences: with the local player on seat 2 of
        // four, seat 0 gives -2 and so 2, and seat 1 gives -1 and so 3. For two seats placed
        // opposite, a difference of 1 or 3 doubles to 2 or 6, which both end at position 2.
        const int quarters = ((s - state_.myIndex) % board::kPositions + board::kPositions) % board::kPositions;
        state_.playerObjects[s]->position = opposite ? (2 * quarters) % board::kPositions : quarters;
        used[state_.playerObjects[s]->position] = true;
    }
    for (int p = 0; p < board::kPositions; ++p) {
        // Positions without a seat lose their panel, pawns and dice, but the board still has their
        // pawn objects.
        if (used[p]) continue;
        screen_.Image(PanelName(p)).SetVisible(false);
        for (int i = 0; i < board::kPawnsPerSeat; ++i) board_->Pawn(p, i).picture().SetVisible(false);
        screen_.Button("Dice" + std::to_string(p)).SetVisible(false);
        screen_.Image("Dice" + std::to_string(p) + "Value").SetVisible(false);
    }
    for (int k = 0; k < n; ++k) {
        const int s = (state_.myIndex + k) % n;
        PlayerObject& seat = *state_.playerObjects[s];
        const int position = seat.position;
        panels_[s].position = position;
        // Pawns are built for a screen position and learn here which seat plays them.
        for (int i = 0; i < board::kPawnsPerSeat; ++i) board_->Pawn(position, i).SetPlayerIndex(s);
        const std::string panel = PanelName(position);
        screen_.Text(panel + "Name").SetText(seat.name);
        if (!seat.avatar.Empty()) screen_.Image(panel + "Avatar").SetImage(seat.avatar);
        screen_.Image(panel + "LeftRoom").SetVisible(false);
        screen_.Image(panel + "Crown").SetVisible(false);
        screen_.Image(panel + "Position").SetVisible(false);
        if (position != 0) {
            // The handler keeps the id rather than the seat, and ButtonClick looks the seat up
            // again.
            const std::string id = seat.id;
            screen_.Button(panel + "AvatarButton").SetOnClick([this, id] { ButtonClick(id); });
        }
    }
}

void GameGUIController::ChargeEntryFee() { coins_.ChargeEntryFee(state_.table.payoutCoins); }

void GameGUIController::ComputePrizes() {
    const int n = static_cast<int>(state_.playerObjects.size());
    const int f = state_.table.payoutCoins;
    // A tenth of the fee, rounded down, is kept from each seat's stake: a fee of 500 with four
    // seats gives (500 - 50) * 4 = 1800, and a fee of 55 with two gives (55 - 5) * 2 = 100. With a
    // single seat the prize is the fee itself.
    firstPlacePrize = n >= 2 && n <= 4 ? (f - f * 10 / 100) * n : f;
    secondPlacePrize = 0;
    screen_.Text("FirstPrizeText").SetText(std::to_string(firstPlacePrize));
    screen_.Text("SecondPrizeText").SetText(std::to_string(secondPlacePrize));
    if (secondPlacePrize == 0) {
        PictureElement& second = screen_.Image("SecondPrize");
        // The first prize's box takes over the place of the second one, which has nothing to show.
        screen_.Image("FirstPrize").SetPosition(second.Position());
        second.SetVisible(false);
    }
}

// ---------------------------------------------------------------------------------------
// Ready wait and turns.

bool GameGUIController::EveryoneReady() const {
    // Without a ready service a plain count decides. requiredToStart falls with each departure, so
    // the wait does not hang on someone who has gone.
    if (!ports_.room.ready) return ReadyPlayers() >= requiredToStart;
    // Every human still at the table has announced, each counted once.
    for (int s = 0; s < static_cast<int>(state_.playerObjects.size()); ++s) {
        const auto& seat = state_.playerObjects[s];
        // The local seat, bots and seats that left are not waited for; one other seat that has not
        // announced itself is enough to keep the match waiting.
        if (s == state_.myIndex || seat->isBot || panels_[s].left) continue;
        if (!ports_.room.ready->IsReady(seat->id)) return false;
    }
    return true;
}

void GameGUIController::ReadyTick() {
    if (leftGame_ || FinishWindowActive) {
        ports_.board.scheduler.Cancel(readyPoll_);
        return;
    }
    ports_.board.log.Write("Waiting for players " + std::to_string(ReadyPlayers()) + " - " +
                     std::to_string(requiredToStart));
    if (!EveryoneReady()) return;
    // The poll ends before the first turn is started, otherwise the next tick would start another.
    ports_.board.scheduler.Cancel(readyPoll_);
    readyPoll_ = 0;
    AllPlayersReady = true;
    SetTurn();
}

// Moves the turn to the next active seat after `current`, wrapping round and passing over seats
// that finished or left: from seat 3 of four, with seat 0 finished, it stops at seat 1. The search
// takes at most one full round, so it ends on `current` again when no other seat is active.
void GameGUIController::SetCurrentPlayerIndex(int current) {
    const int n = static_cast<int>(state_.playerObjects.size());
    if (n == 0) return;
    int seat = current;
    for (int k = 0; k < n; ++k) {
        seat = (seat + 1) % n;
        state_.currentPlayerIndex = seat;
        if (panels_[seat].Active) return;
    }
}

// Starts the turn of the seat that is already current, so callers move the index first. The
// dead-board test comes before the turn is counted and its digest sent: a match that ends there
// has no further turn.
void GameGUIController::SetTurn() {
    if (leftGame_ || FinishWindowActive) return;
    game_->AbandonAwaitedRoll();
    // Every client and the services look at the same board here, before the turn starts.
    if (EndIfBoardIsDead()) return;
    ports_.board.log.Write("SET TURN CALLED");
    // The turn number and the action count are recorded together. HandleBoardMismatch compares
    // both later to learn whether anything has happened since this point, so they must be taken
    // before the player or bot can act.
    ++turnsStarted_;
    actionsAtTurnStart_ = game_->BoardActions();
    SendBoardDigest();
    // Every seat's dice are shaded and then the current seat's are cleared, so it does not matter
    // whose turn it was before.
    for (int s = 0; s < static_cast<int>(state_.playerObjects.size()); ++s) game_->SeatDice(s)->EnableDiceShadow();
    const auto& current = state_.playerObjects[state_.currentPlayerIndex];
    game_->SeatDice(state_.currentPlayerIndex)->DisableDiceShadow();
    // A bot's seat plays from the bot lists even when it is this client's own: the
    // simulator's offline tables of bots only.
    if (current->isBot) {
        BotTurn();
    } else if (current->id == myId) {
        SetMyTurn();
    } else {
        SetOpponentTurn();
    }
    // What waited for this turn to start goes on the next step, before the player to move
    // can act, and after the caller has finished handing the turn on.
    received_.PumpSoon();
}

void GameGUIController::SetMyTurn() {
    state_.isMyTurn = true;
    if (state_.miniGame) state_.miniGame->SetMyTurn();
    StartTimer();
}

// The clock is for show here: when it runs out, its callback sees that the current seat is a bot
// and returns. The turn ends when the bot has played.
void GameGUIController::BotTurn() {
    screen_.Sound("OppoTurn").Play();
    state_.isMyTurn = false;
    ports_.board.log.Write("Bot Turn");
    StartTimer();
    if (state_.miniGame) state_.miniGame->BotTurn(true);
}

// This client just waits. If the clock runs out, SendFinishTurn declines because the seat is not
// the local one; the turn moves on with the player's own event or departure.
void GameGUIController::SetOpponentTurn() {
    ports_.board.log.Write("Opponent turn");
    screen_.Sound("OppoTurn").Play();
    state_.isMyTurn = false;
    StartTimer();
}

// No event goes out for the end of a bot's turn, since every client plays the bots for itself from
// the shared lists.
void GameGUIController::BotDelay() {
    if (FinishWindowActive) return;
    SetCurrentPlayerIndex(state_.currentPlayerIndex);
    SetTurn();
}

// Ends the turn of a bot or of the local player. With fewer than two active seats there is nobody
// to hand over to, and CheckPlayersIfShouldFinishGame settles the match instead.
void GameGUIController::SendFinishTurn() {
    if (leftGame_ || FinishWindowActive || ActivePlayersInRoom < 2) return;
    const auto& current = state_.playerObjects[state_.currentPlayerIndex];
    if (current->isBot) {
        BotDelay();
        return;
    }
    // A client never ends a remote player's turn.
    if (state_.currentPlayerIndex != state_.myIndex) return;
    // The event names the seat whose turn ends, and it leaves before SetTurn sends the new turn's
    // digest, so others can move on before anything about the next turn follows.
    Send(Code(EnumPhoton::NextPlayerTurn), EncodeNextPlayerTurn(state_.myIndex));
    ports_.board.log.Write("PLAYER BEFORE: " + std::to_string(state_.currentPlayerIndex));
    SetCurrentPlayerIndex(state_.myIndex);
    ports_.board.log.Write("PLAYER AFTER: " + std::to_string(state_.currentPlayerIndex) +
                     " isbot: " + (state_.playerObjects[state_.currentPlayerIndex]->isBot ? "True" : "False"));
    SetTurn();
    // At least two seats were active, so the turn has gone to someone else and the local controls
    // can be put in the opponent's state.
    game_->SetOpponentTurn();
}

void GameGUIController::PlayMyTurnSound() { screen_.Sound("MyTurn").Play(); }

// ---------------------------------------------------------------------------------------
// Clocks.

int GameGUIController::PositionOfSeat(int seat) const {
    const PlayerObject* player = state_.Seat(seat);
    return player ? player->position : -1;
}

void GameGUIController::StartTimer() {
    // Seats and screen positions differ: with the local player on seat 2, seat 2's clock is the
    // one at position 0. The other clocks are hidden first so that a single one runs.
    const int shown = PositionOfSeat(state_.currentPlayerIndex);
    for (int p = 0; p < board::kPositions; ++p) {
        if (p != shown) timers_[p]->Hide();
    }
    if (shown >= 0) timers_[shown]->Show();
}

void GameGUIController::StopTimers() {
    for (auto& t : timers_) t->Hide();
}

void GameGUIController::PauseTimers() {
    const int p = PositionOfSeat(state_.currentPlayerIndex);
    if (p >= 0) timers_[p]->Pause();
}

void GameGUIController::RestartTimer() {
    const int p = PositionOfSeat(state_.currentPlayerIndex);
    if (p >= 0) timers_[p]->RestartTimer();
}

// ---------------------------------------------------------------------------------------
// End of the match.

int GameGUIController::GetPlayerPosition(const std::string& id) const { return SeatOfId(id); }

int GameGUIController::SeatOfId(const std::string& id) const {
    for (int s = 0; s < static_cast<int>(state_.playerObjects.size()); ++s) {
        if (state_.playerObjects[s]->id == id) return s;
    }
    return -1;
}

void GameGUIController::HideSeatDice(int seat) {
    const int p = PositionOfSeat(seat);
    if (p < 0) return;
    const std::string name = "Dice" + std::to_string(p);
    screen_.Button(name).SetVisible(false);
    screen_.Image(name + "Value").SetVisible(false);
}

// The finishing seat is taken to be the current one, so this has to be called before the turn is
// handed on.
void GameGUIController::FinishedGame() {
    const std::string id = state_.playerObjects[state_.currentPlayerIndex]->id;
    SetFinishGame(id, id == myId);
}

// Gives a seat its place and then follows up by kind of player. The local player announces it,
// hands the turn on and is paid; a bot has its turn ended here; for a remote player the turn stays
// until that player's own turn event arrives.
void GameGUIController::SetFinishGame(const std::string& id, bool me) {
    if (leftGame_ || (me && iFinished)) return;
    ports_.board.log.Write("SET FINISH");
    // In spite of the name, this is a seat number, or -1 for an unknown id, not a screen position.
    const int s = GetPlayerPosition(id);
    if (s < 0) return;
    // A seat takes one place only, and a seat that left takes none.
    if (panels_[s].finished || panels_[s].left) return;
    // The place is taken before the turn is handed on, so the search for the next player already
    // passes this seat over. With two seats the active count drops to 1, SendFinishTurn returns at
    // once and the check at the end finishes the match.
    const int place = TakeNextPlace(s);
    if (me) {
        ports_.room.room.SetKeepAliveInBackground(StaticStrings::photonDisconnectTimeoutLong);
        iFinished = true;
        if (ActivePlayersInRoom >= 0) {
            // Others must hear of the finish before the turn event that SendFinishTurn sends, so
            // that they too skip this seat when they look for the next player.
            Send(Code(EnumPhoton::FinishedGame), EncodeFinishedGame(myId));
            ports_.board.log.Write("set finish call finish turn");
            SendFinishTurn();
        }
        // The place was fixed above, so the prize is still paid when handing the turn on has just
        // ended the match on a dead board.
        PayPrize(place);
    } else if (state_.playerObjects[state_.currentPlayerIndex]->isBot) {
        SendFinishTurn();
    }
    ShowPlaceBadge(s, place);
    CheckPlayersIfShouldFinishGame();
}

// Changes everything that makes a seat a finished one: the active count, the finished list and the
// panel's flags. Callers must make sure the seat has no place yet, since a second call would list
// it twice.
int GameGUIController::TakeNextPlace(int seat) {
    --ActivePlayersInRoom;
    playersFinished.push_back(state_.playerObjects[seat]);
    // The place is the length of the list after the seat is added: with two seats already in it,
    // this one is third.
    const int place = static_cast<int>(playersFinished.size());
    const std::string panel = PanelName(PositionOfSeat(seat));
    screen_.Text(panel + "Name").SetText("");
    panels_[seat].Active = false;
    panels_[seat].finished = true;
    HideSeatDice(seat);
    if (place == 1) screen_.Image(panel + "Crown").SetVisible(true);
    return place;
}

void GameGUIController::ShowPlaceBadge(int seat, int place) {
    PictureElement& badge = screen_.Image(PanelName(PositionOfSeat(seat)) + "Position");
    badge.SetImage(Picture{"place/" + std::to_string(place), nullptr});
    badge.SetVisible(true);
}

// The rules take a fixed array with one entry for each board position; entries past the last seat
// stay false.
rules::SeatsPlaying GameGUIController::SeatsStillPlaying() const {
    rules::SeatsPlaying playing{};
    for (int s = 0; s < static_cast<int>(panels_.size()) && s < board::kPositions; ++s) playing[s] = panels_[s].Active;
    return playing;
}

// Ends the match when no roll open to the seats still playing can change the board any more, and
// ranks those seats by their pawns. No finish event is sent, because the other clients reach the
// same result from the same board when they start this turn.
bool GameGUIController::EndIfBoardIsDead() {
    const rules::SeatsPlaying playing = SeatsStillPlaying();
    // A person's die shows every value; a bot rolls only what the room's list holds.
    const unsigned botDice = rules::BotDiceValues(state_.table.botDiceValues, state_.table.botDelays.size());
    rules::SeatDice dice{};
    for (int s = 0; s < static_cast<int>(state_.playerObjects.size()) && s < board::kPositions; ++s) {
        dice[s] = state_.playerObjects[s]->isBot ? botDice : rules::kEveryValue;
    }
    if (!rules::BoardIsDead(board_->State(), game_->Rules(), playing, dice)) return false;
    const rules::Standing standing = rules::DeadBoardStanding(board_->State(), playing);
    ports_.board.log.Write("The board can no longer change: the match ends with " + std::to_string(standing.count) +
                           " seats placed by their pawns");
    deadBoard_ = true;
    // Remembers how many seats finished by playing before the loop below adds the rest: if one
    // had, this is 1 and the first seat of the standing gets place 2.
    deadBoardPlacesFrom_ = playersFinished.size();
    StopTimers();
    game_->SetOpponentTurn();
    int myPlace = 0;
    for (int k = 0; k < standing.count; ++k) {
        const int seat = standing.seats[k];
        const int place = TakeNextPlace(seat);
        ShowPlaceBadge(seat, place);
        if (seat == state_.myIndex) myPlace = place;
    }
    // myPlace stays 0 when the local player is not in this standing, for example after finishing
    // earlier, so a prize is not paid twice.
    if (myPlace > 0) {
        ports_.room.room.SetKeepAliveInBackground(StaticStrings::photonDisconnectTimeoutLong);
        iFinished = true;
        PayPrize(myPlace);
    }
    ShowGameFinishWindow();
    return true;
}

// Places 3 and 4 earn nothing. Second place goes through with whatever ComputePrizes set, which is
// 0.
void GameGUIController::PayPrize(int place) {
    if (place != 1 && place != 2) return;
    const int prize = place == 1 ? firstPlacePrize : secondPlacePrize;
    if (place == 1) screen_.Sound("WinSound").Play();
    coins_.PayPrize(prize, place == 1, state_.table.type);
}

// Ends the match when too few seats play on. With one active seat and the local player unfinished,
// the local player is the one left: if the sole opponent departed, that gives place 1, and if the
// opponent finished, place 2. If the local player has finished and a bot remains, the bot is
// placed without playing on; a remaining human is not placed here.
void GameGUIController::CheckPlayersIfShouldFinishGame() {
    if (FinishWindowActive || leftGame_) return;
    const int n = ActivePlayersInRoom;
    if (n <= 0) {
        StopAndFinishGame();
    } else if (n == 1 && !iFinished) {
        StopAndFinishGame();
    } else if (n == 1) {
        if (CheckIfOtherPlayerIsBot()) {
            AddBotToListOfWinners();
            StopAndFinishGame();
        }
    } else if (iFinished) {
        screen_.Button("TIPButton").SetVisible(true);
    }
}

// This does more than ask: it marks the bot as finished. Active stays true, because
// AddBotToListOfWinners finds the bot by that flag right afterwards, while the finished mark keeps
// ShowGameFinishWindow from listing it a second time among the others.
bool GameGUIController::CheckIfOtherPlayerIsBot() {
    for (int s = 0; s < static_cast<int>(state_.playerObjects.size()); ++s) {
        if (state_.playerObjects[s]->isBot && panels_[s].Active) {
            panels_[s].finished = true;
            return true;
        }
    }
    return false;
}

void GameGUIController::AddBotToListOfWinners() {
    for (int s = 0; s < static_cast<int>(state_.playerObjects.size()); ++s) {
        if (state_.playerObjects[s]->isBot && panels_[s].Active) playersFinished.push_back(state_.playerObjects[s]);
    }
}

void GameGUIController::StopAndFinishGame() {
    StopTimers();
    // Does nothing if the local player already has a place. Otherwise the last active seat takes
    // one, the count falls to 0 and the check inside comes back here; that inner call opens the
    // window, and the outer one then finds it open.
    SetFinishGame(myId, true);
    ShowGameFinishWindow();
}

void GameGUIController::ShowGameFinishWindow() {
    if (FinishWindowActive) return;
    // Set before the window is filled, this flag also stops turns, further finishes and received
    // moves from here on.
    FinishWindowActive = true;
    std::vector<std::shared_ptr<PlayerObject>> others;
    for (int s = 0; s < static_cast<int>(state_.playerObjects.size()); ++s) {
        // Seats that left are not active, so they appear in neither list.
        if (panels_[s].Active && !panels_[s].finished) others.push_back(state_.playerObjects[s]);
    }
    finishWindow_.ShowWindow(playersFinished, others, firstPlacePrize, secondPlacePrize, myId,
                             deadBoard_ ? kDeadBoardNote : "");
}

void GameGUIController::TIPButton() {
    WindowElement& tip = screen_.Window("TIPObject");
    tip.SetVisible(!tip.IsVisible());
}

void GameGUIController::ShareScreenShot() { social_.Share(); }

// ---------------------------------------------------------------------------------------
// Departures and the way out.

void GameGUIController::SetPlayerDisconnected(int seat) {
    if (seat < 0 || seat >= static_cast<int>(state_.playerObjects.size()) || panels_[seat].left) return;
    --requiredToStart;
    if (FinishWindowActive) return;
    PlayerAvatarController& panel = panels_[seat];
    const bool wasFinished = panel.finished;
    // A finished seat keeps its place when its player goes. It was taken off the active count when
    // it finished, so lowering the count again would end the match too early for the rest.
    if (!wasFinished) {
        --ActivePlayersInRoom;
        panel.Active = false;
        panel.left = true;
    }
    ports_.board.log.Write("Active players: " + std::to_string(ActivePlayersInRoom));
    const std::string name = PanelName(panel.position);
    if (!wasFinished) {
        screen_.Sound(name + "LeftRoomAudio").Play();
        screen_.Text(name + "Name").SetText("");
        PictureElement& main = screen_.Image(name + "Main");
        // The scale shrinks from its present value, so it must happen once; the test for `left` at
        // the top sees to that.
        main.SetScale(main.Scale() * 0.8f);
        screen_.Image(name + "LeftRoom").SetVisible(true);
    }
    HideSeatDice(seat);
    if (!wasFinished) {
        // Take every pawn off its square first: sending one home takes its joint partner along.
        BoardState& state = board_->State();
        for (int i = 0; i < board::kPawnsPerSeat; ++i) {
            const board::PawnId pawn = game_->SeatPawn(seat, i)->Id();
            const board::SquareId square = state.SquareOf(pawn);
            if (square >= 0) state.squares[square].Remove(pawn);
        }
        for (int i = 0; i < board::kPawnsPerSeat; ++i) {
            LudoPawnController& pawn = *game_->SeatPawn(seat, i);
            // Pawns still in the base have a negative position and need no trip home.
            if (pawn.currentPosition() >= 0) pawn.GoToInitPosition(false);
        }
    }
    // The next turn starts on the board without the pawns that went home, as it does on the
    // services and on every other client.
    if (seat == state_.currentPlayerIndex && ActivePlayersInRoom >= 2) {
        // During the ready wait only the index moves, and ReadyTick starts the turn later. With
        // fewer than two active seats nothing is handed on, since the callers run
        // CheckPlayersIfShouldFinishGame next.
        SetCurrentPlayerIndex(seat);
        if (AllPlayersReady) SetTurn();
    }
}

void GameGUIController::LeaveGame(bool finishWindow) {
    if (leftGame_) return;
    // A player who has finished and leaves while others still play sees the result first. The
    // finish window's own button passes true and goes straight out.
    if (iFinished && !finishWindow && !FinishWindowActive) {
        ShowGameFinishWindow();
        return;
    }
    Preferences& prefs = ports_.board.preferences;
    // A missing counter is read as 1, so the first match left stores 2.
    const int played = prefs.HasKey("GamesPlayed") ? prefs.GetInt("GamesPlayed") : 1;
    prefs.SetInt("GamesPlayed", played + 1);
    StopTimers();
    ports_.board.scheduler.Cancel(readyPoll_);
    // The flag goes up before the room is left, so room callbacks and events that arrive during
    // the exit find the match over and do nothing.
    leftGame_ = true;
    received_.Clear();
    ports_.room.room.SetKeepAliveInBackground(StaticStrings::photonDisconnectTimeoutLong);
    ports_.room.room.LeaveRoom();
    if (ports_.exits.forgetRoom) ports_.exits.forgetRoom();
    if (ports_.exits.loadMenu) ports_.exits.loadMenu();
}

// A departure is queued like an event rather than applied at once, because it sends pawns home and
// may start a turn, which must not happen while a pawn is hopping or dice are rolling.
void GameGUIController::OnPlayerLeftRoom(const RoomPlayer& player) {
    if (leftGame_) return;
    ReceivedMatchEvent departure;
    departure.kind = ReceivedMatchEvent::Kind::Departure;
    departure.player = player;
    received_.Push(std::move(departure));
}

void GameGUIController::HandleDeparture(const RoomPlayer& player) {
    ports_.board.log.Write("Player disconnected: " + player.userId);
    const int seat = SeatOfId(player.userId);
    if (seat >= 0) SetPlayerDisconnected(seat);
    CheckPlayersIfShouldFinishGame();
}

// The connection is gone already, so there is no room to leave. The ready poll may still be
// running; its next tick sees leftGame_ and cancels it.
void GameGUIController::OnDisconnected(DisconnectCause /*cause*/) {
    if (leftGame_) return;
    leftGame_ = true;
    received_.Clear();
    StopTimers();
    if (ports_.exits.connectionLost) ports_.exits.connectionLost();
}

// ---------------------------------------------------------------------------------------
// Seat information and friends.

void GameGUIController::ButtonClick(const std::string& id) {
    int seat = SeatOfId(id);
    if (seat < 0) seat = 0;
    CurrentPlayerID = id;
    // Seats that finished or left open no information window.
    if (state_.playerObjects.empty() || !panels_[seat].Active) return;
    const PlayerObject& player = *state_.playerObjects[seat];
    screen_.Image("PlayerInfoAvatar").SetImage(player.avatar);
    screen_.Text("PlayerInfoName").SetText(player.name);
    const auto show = [&](const char* element, std::optional<int> value) {
        // A figure the record lacks, for instance because it has not arrived yet, shows as "-"
        // rather than 0.
        screen_.Text(element).SetText(value ? std::to_string(*value) : "-");
    };
    show("PlayerInfoGamesPlayed", player.data.GetPlayedGamesCount());
    show("PlayerInfoTwoPlayerWins", player.data.GetTwoPlayerWins());
    show("PlayerInfoFourPlayerWins", player.data.GetFourPlayerWins());
    show("PlayerInfoTotalEarnings", player.data.GetTotalEarnings());
    social_.CheckIfPlayerIsFriend(id, Online());
    screen_.Window("PlayerInfoWindow").Show();
}

void GameGUIController::AddFriendButtonClick() {
    // CurrentPlayerID is the seat last tapped in ButtonClick, so the request goes to the player
    // whose window is open.
    social_.AddFriend(CurrentPlayerID, myId, ports_.seats.session.nameMy.value_or(myId), Online());
}

// ---------------------------------------------------------------------------------------
// Events.

namespace {

bool IsLudoEvent(std::uint8_t code) {
    return code == static_cast<int>(EnumGame::DiceRoll) || code == static_cast<int>(EnumGame::PawnMove) ||
           code == static_cast<int>(EnumGame::PawnRemove);
}

// The events that move the board or the turn; the others (chat, friend requests) change
// neither.
bool MovesTheBoard(std::uint8_t code) {
    return IsLudoEvent(code) || code == Code(EnumPhoton::NextPlayerTurn) || code == Code(EnumPhoton::FinishedGame) ||
           code == static_cast<int>(EnumGame::BoardMismatch);
}

// Codes outside this list, such as the ready announcement and the board digest, are dropped in
// OnEvent before they reach the queue.
bool IsMatchEvent(std::uint8_t code) {
    switch (code) {
        case Code(EnumPhoton::NextPlayerTurn):
        case Code(EnumPhoton::SendChatMessage):
        case Code(EnumPhoton::SendChatEmojiMessage):
        case Code(EnumPhoton::AddFriend):
        case Code(EnumPhoton::FinishedGame):
        case static_cast<int>(EnumGame::BoardMismatch): return true;
        default: return IsLudoEvent(code);
    }
}

}  // namespace

void GameGUIController::OnEvent(std::uint8_t code, const RoomProperty& content, int senderActorNumber) {
    if (leftGame_ || !IsMatchEvent(code)) return;
    ReceivedMatchEvent event;
    event.code = code;
    event.content = content;
    // The sender is looked up on arrival, because the event may wait in the queue until that
    // member has left and the number no longer leads to anyone.
    event.sender = SenderUserId(ports_.room.room, senderActorNumber);
    // No member has the services' number: a room service that gave it to one would let that
    // member speak for the services, so it is not taken from a member.
    event.fromServices = senderActorNumber == kServicesActor && !event.sender;
    received_.Push(std::move(event));
}

// Says whether an event may go to Apply now or has to wait. Chat passes even while a pawn hops; a
// move waits until the board is settled and no active bot has the turn. A yes does not mean that
// it takes effect, as Apply still drops board events once the finish window is up.
bool GameGUIController::ReadyFor(const ReceivedMatchEvent& event) const {
    if (!started_) return false;
    // Once the match is over nothing moves any more: what moved the board is dropped.
    if (FinishWindowActive) return true;
    const bool departure = event.kind == ReceivedMatchEvent::Kind::Departure;
    if (!departure && !MovesTheBoard(event.code)) return true;
    // The ready wait counts on departures; nothing else can be played before the first turn.
    if (!AllPlayersReady) return departure;
    // The services' answer to a digest is judged against the board as it stands between two
    // steps of play: it needs no pawn hopping and no dice rolling, whoever's turn it is.
    if (!departure && event.code == static_cast<int>(EnumGame::BoardMismatch)) return game_->Settled();
    // A bot's turn is played here from the shared lists, without events: what arrives during
    // one was sent after its sender had played it through. A departure too waits for every
    // bot's turn in a row to be played: the services play those at once when the turn comes
    // to the first of them, so what they apply on arrival falls in the next human's turn.
    // The hand-over from one bot to the next leaves no step between them for it. A bot that
    // has finished may stay current when the match has no next turn to give; it plays
    // nothing more.
    const int current = state_.currentPlayerIndex;
    const PlayerObject* seat = state_.Seat(current);
    const bool botTurn = seat && seat->isBot && panels_[current].Active;
    return game_->Settled() && !botTurn;
}

void GameGUIController::Apply(const ReceivedMatchEvent& event) {
    // An event played just before this one may have led to leaving the match, so the flag is
    // tested again here.
    if (leftGame_) return;
    if (event.kind == ReceivedMatchEvent::Kind::Departure) {
        HandleDeparture(event.player);
        return;
    }
    const std::uint8_t code = event.code;
    if (FinishWindowActive && MovesTheBoard(code)) return;
    const RoomProperty& content = event.content;
    const std::optional<std::string>& sender = event.sender;
    if (IsLudoEvent(code)) {
        const auto text = TextContent(content);
        if (!text) return;
        // A refereed room's dice are the services': a member's roll is not one.
        if (code == static_cast<int>(EnumGame::DiceRoll) && game_->Refereed()) {
            if (event.fromServices) game_->OnServicesDiceRoll(*text);
            return;
        }
        // A move or roll whose sender could not be matched to a member is dropped, since the Ludo
        // controller is told who sent it.
        if (sender) game_->OnEvent(code, *text, *sender);
        return;
    }
    ports_.board.log.Write("OnEvent: " + std::to_string(code));
    switch (code) {
        case Code(EnumPhoton::NextPlayerTurn): HandleNextPlayerTurn(content, sender); break;
        case Code(EnumPhoton::SendChatMessage): HandleChat(content, sender); break;
        case Code(EnumPhoton::SendChatEmojiMessage): HandleEmoji(content, sender); break;
        case Code(EnumPhoton::AddFriend): HandleAddFriend(content, sender); break;
        case Code(EnumPhoton::FinishedGame): HandleFinished(content, sender); break;
        case static_cast<int>(EnumGame::BoardMismatch): HandleBoardMismatch(content, event.fromServices); break;
        default: break;
    }
}

// The event counts when it comes from the player of the seat it names and that seat is current. A
// repeat is harmless: once seat 1 has handed on to seat 2, another event naming seat 1 no longer
// matches the current seat.
void GameGUIController::HandleNextPlayerTurn(const RoomProperty& content, const std::optional<std::string>& sender) {
    const auto seat = DecodeNextPlayerTurn(content, static_cast<int>(state_.playerObjects.size()));
    if (!seat || !IsFromNamedPlayer(state_.playerObjects[*seat]->id, sender)) return;
    if (panels_[*seat].left || state_.currentPlayerIndex != *seat || FinishWindowActive) return;
    SetCurrentPlayerIndex(*seat);
    SetTurn();
}

// The id inside the message must agree with the member who sent it, otherwise one player could
// speak from another's bubble. The seat is then turned into a position, as each client seats the
// players differently.
void GameGUIController::HandleChat(const RoomProperty& content, const std::optional<std::string>& sender) {
    const auto event = DecodeChatMessage(content);
    if (!event || !IsFromNamedPlayer(event->senderId, sender)) return;
    for (int s = 0; s < static_cast<int>(state_.playerObjects.size()); ++s) {
        if (state_.playerObjects[s]->id == event->senderId) ShowBubbleText(screen_, PositionOfSeat(s), event->message);
    }
}

void GameGUIController::HandleEmoji(const RoomProperty& content, const std::optional<std::string>& sender) {
    const auto event = DecodeChatEmoji(content);
    if (!event || !IsFromNamedPlayer(event->senderId, sender)) return;
    for (int s = 0; s < static_cast<int>(state_.playerObjects.size()); ++s) {
        if (state_.playerObjects[s]->id == event->senderId) ShowBubbleEmoji(screen_, PositionOfSeat(s), event->index);
    }
}

void GameGUIController::HandleAddFriend(const RoomProperty& content, const std::optional<std::string>& sender) {
    social_.OnAddFriend(content, sender, myId);
}

// The local player's own finish was handled when it happened, so an event naming it is ignored.
// For others the place is given here and the turn follows with their next event.
void GameGUIController::HandleFinished(const RoomProperty& content, const std::optional<std::string>& sender) {
    const auto id = DecodeFinishedGame(content);
    if (!id || !IsFromNamedPlayer(*id, sender) || *id == myId) return;
    SetFinishGame(*id, false);
}

// ---------------------------------------------------------------------------------------
// Refereed rooms: the board's digest at each turn's start, and the services' board.

void GameGUIController::SendBoardDigest() {
    if (!game_->Refereed()) return;
    // The turn number travels with the digest so that a later answer can be matched to the turn it
    // speaks of.
    const BoardDigestEvent digest{turnsStarted_,
                                  SharedBoardDigest(board_->State(), static_cast<int>(state_.playerObjects.size()))};
    Send(static_cast<std::uint8_t>(EnumGame::BoardDigest), EncodeBoardDigest(digest));
}

void GameGUIController::HandleBoardMismatch(const RoomProperty& content, bool fromServices) {
    if (!fromServices || !game_->Refereed()) return;
    const auto text = TextContent(content);
    const auto mismatch = text ? DecodeBoardMismatch(*text) : std::nullopt;
    if (!mismatch) return;
    ports_.board.log.Write("The services' board differs from this client's at turn " + std::to_string(mismatch->turn) +
                           " (this client is at turn " + std::to_string(turnsStarted_) + ")");
    // Their board is the one at the start of that turn: it can stand in for this client's
    // only while that turn is still the current one and nothing has been rolled or moved.
    const int seats = static_cast<int>(state_.playerObjects.size());
    // All three tests are needed: an answer about turn 7 is too late at turn 8, and also within
    // turn 7 once something has been rolled or moved, because taking the older board would undo
    // it.
    if (mismatch->turn == turnsStarted_ && game_->BoardActions() == actionsAtTurnStart_ && game_->Settled()) {
        SeatPositions positions{};
        positions.fill(-1);
        // The received board goes by seats and this one by screen positions. With two seats
        // opposite, the lower seat's client maps them to {0, 2, -1, -1} and the other to {2, 0,
        // -1, -1}; -1 marks an entry without a seat.
        for (int s = 0; s < seats && s < board::kPositions; ++s) positions[s] = PositionOfSeat(s);
        if (const auto theirs = DecodeBoardTransfer(mismatch->board, seats, positions)) {
            TakeBoard(*theirs);
            return;
        }
        ports_.board.log.Write("The services' board could not be read");
    }
    // Reached when the moment for taking the board has passed and when the board could not be
    // decoded: either way this client cannot get back in step.
    LeaveOutOfStep(mismatch->turn);
}

// Replaces the board's contents but not the turn, the clocks or the places. The pawns are laid out
// after the assignment because they show what the state says.
void GameGUIController::TakeBoard(const BoardState& state) {
    board_->State() = state;
    board_->LayOutPawns();
    for (int s = 0; s < static_cast<int>(state_.playerObjects.size()); ++s) {
        // The lock pictures are not part of the board state, so they are set again: a lock shows
        // while the match demands a capture and the seat may not yet enter its home.
        if (PictureElement* lock = game_->HomeLock(s)) {
            lock->SetVisible(state_.needToKillOpponentToEnterHome && !state.seats[s].canEnterHome);
        }
    }
    ++boardsRecovered_;
    ports_.board.log.Write("The board was replaced with the services' board of turn " + std::to_string(turnsStarted_));
}

void GameGUIController::LeaveOutOfStep(int turn) {
    ports_.board.log.Write("The board went out of step with the services' at turn " + std::to_string(turn) +
                           " and cannot be put right: leaving the match");
    leaveNotice_ = kOutOfStepNotice;
    // The notice is handed over before LeaveGame, which ends by loading the menu. Passing true
    // below skips the finish window that a player who has already finished would otherwise get
    // first.
    if (ports_.exits.notice) ports_.exits.notice(leaveNotice_);
    LeaveGame(true);
}

}  // namespace tavorin
