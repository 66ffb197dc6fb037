/*
 * Runs the turns of a match: a rolled value goes into HighlightPawnsToMove, which ends the turn,
 * moves a pawn at once, or leaves the choice to a tap or to the bot rules. Bot turns and turn ends
 * are scheduled through Later, while OnEvent and OnServicesDiceRoll feed in rolls and moves from
 * outside after checking them against the current seat. The paths share the turn state, the
 * match's diceShot flag and the bot counter. Start has to run first, since it sets the rules and
 * binds the pawns.
 */
#include "ludo/LudoGameController.h"

#include "ludo/GameDiceController.h"
#include "ludo/IGameGUIController.h"
#include "ludo/LudoBoard.h"
#include "ludo/LudoPawnController.h"
#include "ludo/MatchState.h"
#include "platform/Log.h"

#include <algorithm>
#include <string>

namespace tavorin {

LudoGameController::LudoGameController(MatchState& match, LudoBoard& board, IGameGUIController& gui,
                                       LudoPorts ports)
    : match_(match), board_(board), gui_(gui), ports_(std::move(ports)) {
    for (int p = 0; p < board::kPositions; ++p) {
        dice_[p] = std::make_unique<GameDiceController>(*this, ports_.screen, p);
    }
}

LudoGameController::~LudoGameController() {
    // Scheduled tasks capture this controller, so they must not outlive it.
    for (const Scheduler::Handle handle : pending_) ports_.scheduler.Cancel(handle);
    // Another game may have registered itself since, and its entry has to stay.
    if (match_.miniGame == this) match_.miniGame = nullptr;
}

void LudoGameController::Start() {
    match_.miniGame = this;
    const MyGameMode mode = match_.table.mode;
    // The last field is true in Master mode alone; it is the joints switch that the pawns read
    // through Rules().
    rules_ = rules::RuleSet{mode, match_.needToKillOpponentToEnterHome, mode == MyGameMode::Master};
    botCounter = 0;
    turn = rules::TurnState{};
    for (int id = 0; id < board::kPawnCount; ++id) board_.Pawn(static_cast<board::PawnId>(id)).Bind(*this, ports_.screen);
    for (auto& d : dice_) d->DisableShot();
}

PlayerObject* LudoGameController::CurrentPlayer() const { return match_.CurrentPlayer(); }

bool LudoGameController::CurrentIsBot() const {
    const PlayerObject* current = CurrentPlayer();
    return current && current->isBot;
}

// Gives -1 both for an empty seat and for a player whose position lies outside the board, which
// the three lookups below turn into null.
int LudoGameController::PositionOf(int seat) const {
    const PlayerObject* player = match_.Seat(seat);
    const int position = player ? player->position : -1;
    return position >= 0 && position < board::kPositions ? position : -1;
}

LudoPawnController* LudoGameController::SeatPawn(int seat, int index) const {
    const int position = PositionOf(seat);
    if (position < 0 || index < 0 || index >= board::kPawnsPerSeat) return nullptr;
    return &board_.Pawn(position, index);
}

GameDiceController* LudoGameController::SeatDice(int seat) const {
    const int position = PositionOf(seat);
    return position < 0 ? nullptr : dice_[position].get();
}

PictureElement* LudoGameController::HomeLock(int seat) const {
    const int position = PositionOf(seat);
    return position < 0 ? nullptr : &ports_.screen.Image(HomeLockElementName(position));
}

bool LudoGameController::Settled() const {
    if (movesInFlight_ > 0) return false;
    return std::none_of(dice_.begin(), dice_.end(), [](const auto& d) { return d->Rolling(); });
}

void LudoGameController::Later(double delay, Scheduler::Task task) {
    // Forget spent calls now and then, so the list stays short over a long match.
    if (pending_.size() > 16) {
        std::erase_if(pending_, [this](Scheduler::Handle h) { return !ports_.scheduler.IsPending(h); });
    }
    pending_.push_back(ports_.scheduler.After(delay, std::move(task)));
}

void LudoGameController::SetMyTurn() {
    // Sixes from an earlier turn must not count towards this turn's third six.
    turn.SixStepsCount = 0;
    match_.diceShot = false;
    Dice(0).EnableShot();
}

void LudoGameController::SetOpponentTurn() {
    turn.SixStepsCount = 0;
    match_.diceShot = false;
    Dice(0).DisableShot();
    Unhighlight();
}

void LudoGameController::Unhighlight() {
    for (int id = 0; id < board::kPawnCount; ++id) board_.Pawn(static_cast<board::PawnId>(id)).Highlight(false);
}

void LudoGameController::SendFinishTurnWithDelay() { gui_.SendFinishTurn(); }

// Works in a fixed order: ApplyRoll updates the turn state first, the movable pawns are then
// tested against turn.steps, and their count decides what follows. With none the turn ends after
// kTurnEndDelay, with an automatic pawn it moves at once, and otherwise a bot chooses or the
// player taps.
void LudoGameController::HighlightPawnsToMove(int /*player*/, int steps) {
    botPawns.clear();
    gui_.RestartTimer();
    PlayerObject* current = CurrentPlayer();
    const rules::RollVerdict verdict = rules::ApplyRoll(turn, steps);
    // A third six ends the turn before any pawn is tested, so the observer is told of zero movable
    // pawns.
    if (verdict == rules::RollVerdict::ThirdSix || !current) {
        if (observer_ && current) observer_->OnRollPlayed(gui_.GetCurrentPlayerIndex(), steps, verdict, 0);
        Later(kTurnEndDelay, [this] { SendFinishTurnWithDelay(); });
        return;
    }
    const int seat = match_.currentPlayerIndex;
    for (int i = 0; i < board::kPawnsPerSeat; ++i) {
        LudoPawnController* pawn = SeatPawn(seat, i);
        // The test also lights the pawn up as a side effect, except in a bot's turn, when
        // Highlight keeps it dark.
        if (pawn && pawn->CheckIfCanMove(turn.steps)) botPawns.push_back(pawn);
    }
    if (observer_) observer_->OnRollPlayed(gui_.GetCurrentPlayerIndex(), steps, verdict, static_cast<int>(botPawns.size()));

    rules::MovablePawns movable;
    for (LudoPawnController* pawn : botPawns) movable.pawns[movable.count++] = pawn->Id();
    const bool bot = current->isBot;
    if (movable.count == 0) {
        gui_.PauseTimers();
        Later(kTurnEndDelay, [this] { SendFinishTurnWithDelay(); });
        return;
    }
    // A negative result means there is a real choice to make.
    const board::PawnId automatic = rules::AutoMovePawn(board_.State(), movable);
    if (automatic >= 0) {
        LudoPawnController& pawn = board_.Pawn(automatic);
        // MovePawn ends in MakeMovePC, which announces nothing; MakeMove on the other branch sends
        // the move to the other clients when there is an event sender.
        if (bot) {
            MovePawn(pawn, false);
        } else {
            pawn.MakeMove();
        }
        return;
    }
    if (!bot) return;  // the player taps one of the highlighted pawns
    const board::PawnId chosen = rules::ChooseBotPawn(board_.State(), rules_, movable, turn.steps);
    MovePawn(board_.Pawn(chosen), true);
}

float LudoGameController::BotDelay() const {
    const auto& delays = match_.table.botDelays;
    return delays.empty() ? 0.0f : delays[rules::BotListIndex(botCounter, delays.size())];
}

// Passing first as false keeps the count of sixes, so a bot's repeated rolls in one turn still add
// up to a third six.
void LudoGameController::BotTurn(bool first) {
    if (first) turn.SixStepsCount = 0;
    if (match_.table.botDelays.empty() || match_.table.botDiceValues.empty()) {
        // Without both lists a bot has nothing to roll: it passes.
        Later(kTurnEndDelay, [this] { SendFinishTurnWithDelay(); });
        return;
    }
    // The pause is read before the counter advances and the dice value after it. Starting at
    // counter 4, the pause uses 4 and the roll uses 5; a delayed pawn move then pauses by 5 and
    // leaves the counter at 6. Moving an increment shifts the list entries used by later bot
    // turns.
    const float pause = BotDelay();
    ++botCounter;
    Later(pause, [this] { RollDiceWithDelay(); });
}

// Both bot lists must be non-empty here, since the value index is taken modulo the list's length;
// BotTurn checks this before scheduling the call. The seat is looked up when the pause is over,
// not when it began.
void LudoGameController::RollDiceWithDelay() {
    GameDiceController* dice = SeatDice(match_.currentPlayerIndex);
    if (!dice) return;
    const auto& values = match_.table.botDiceValues;
    // N comes from the pause list; a shorter value list is read modulo its own length
    // rather than past its end.
    const std::size_t index = rules::BotListIndex(botCounter, match_.table.botDelays.size()) % values.size();
    dice->RollDiceBot(values[index]);
}

void LudoGameController::MovePawn(LudoPawnController& pawn, bool delay) {
    if (!delay) {
        pawn.MakeMovePC();
        return;
    }
    const float pause = BotDelay();
    // The pawn is held by reference across the pause, which works because the board creates its
    // pawns once and keeps them in place.
    Later(pause, [this, &pawn] {
        ++botCounter;
        pawn.MakeMovePC();
    });
}

// A table marked as refereed still plays by the ordinary rules when there is no event sender.
bool LudoGameController::Refereed() const { return match_.table.refereed && ports_.events != nullptr; }

void LudoGameController::AbandonAwaitedRoll() {
    for (auto& d : dice_) d->AbandonRoll();
}

void LudoGameController::OnServicesDiceRoll(std::string_view content) {
    if (!Refereed()) return;
    const auto event = DecodeDiceRoll(content);
    const PlayerObject* current = CurrentPlayer();
    if (!event || !current || current->isBot) return;
    // The seat must be the current one for the GUI and also hold the current player, so a roll
    // that comes late for a previous seat is dropped.
    if (event->seat != gui_.GetCurrentPlayerIndex() || match_.Seat(event->seat) != current) return;
    GameDiceController* dice = SeatDice(event->seat);
    if (!dice) return;
    if (ports_.log) ports_.log->Write("LudoGameController: the services rolled " + std::to_string(event->value));
    if (dice->isMyDice) {
        // Only the value this client asked for is played here.
        if (!dice->AwaitingValue()) return;
        turn.steps = event->value;
        dice->ReceiveValue(event->value);
        return;
    }
    gui_.PauseTimers();
    turn.steps = event->value;
    dice->RollDiceStart(event->value);
}

// Accepts an event only if its sender is the current player and the seat it names is that player's
// and the current one; a member cannot play for another seat or out of turn.
bool LudoGameController::FromCurrentHuman(int seat, std::string_view senderid) const {
    const PlayerObject* current = CurrentPlayer();
    if (!current || current->isBot) return false;  // bots send nothing
    if (current->id != senderid) return false;
    if (seat != gui_.GetCurrentPlayerIndex()) return false;
    return match_.Seat(seat) == current;
}

void LudoGameController::OnEvent(int eventcode, std::string_view content, std::string_view senderid) {
    // Other event codes leave before the log line, so they are not recorded here.
    if (eventcode != static_cast<int>(EnumGame::DiceRoll) && eventcode != static_cast<int>(EnumGame::PawnMove) &&
        eventcode != static_cast<int>(EnumGame::PawnRemove)) {
        return;
    }
    if (ports_.log) ports_.log->Write("LudoGameController OnEvent: " + std::to_string(eventcode));
    if (eventcode == static_cast<int>(EnumGame::DiceRoll)) {
        if (Refereed()) return;
        const auto event = DecodeDiceRoll(content);
        if (!event || !FromCurrentHuman(event->seat, senderid)) return;
        GameDiceController* dice = SeatDice(event->seat);
        if (!dice) return;
        gui_.PauseTimers();
        // Unlike HighlightPawnsToMove, this path does not go through ApplyRoll, so the count of
        // sixes stays as it was.
        turn.steps = event->value;
        dice->RollDiceStart(event->value);
        return;
    }
    if (eventcode == static_cast<int>(EnumGame::PawnMove)) {
        const auto event = DecodePawnMove(content);
        if (!event || !FromCurrentHuman(event->seat, senderid)) return;
        // The match controller holds received events until the board has settled; a move
        // that still arrives while one is hopping would move a pawn listed nowhere, and the
        // sender's client never does that, so it is not a move of this game.
        if (movesInFlight_ > 0) return;
        LudoPawnController* pawn = SeatPawn(event->seat, event->index);
        // The move is tested against this client's own board, so a step count the rules do not
        // allow for that pawn changes nothing.
        if (!pawn || !pawn->CanMove(event->steps)) return;
        // The event carries the full roll even for a joint; MakeMovePC does the halving, so it
        // must not be done here.
        turn.steps = event->steps;
        pawn->MakeMovePC();
        return;
    }
    // PawnRemove: no client sends it, and acting on it would send a pawn home on this
    // client only (it stays listed on its square, and no other board changes), so it is
    // read and ignored.
}

}  // namespace tavorin
