/*
 * Plays a match by answering the Ludo controller's calls. StartTurn points the shared match state
 * at a seat and prompts its bot or the local player; the controller then reports rolls, moves and
 * arrivals through the observer methods, which update the record. SendFinishTurn passes the turn
 * on, while FinishedGame first books the seat as finished and either ends the match or schedules
 * the hand-over. A match ends through End, whether it was won, failed a check or ran into the turn
 * cap.
 */
#include "harness/TableDriver.h"

#include "ludo/GameDiceController.h"
#include "ludo/LudoPawnController.h"

namespace tavorin::sim {

TableDriver::TableDriver(TableSetup setup, TablePorts ports, TableWatcher* watcher)
    : setup_(std::move(setup)), ports_(ports), watcher_(watcher), finished_(setup_.seats, false) {
    match_.table.mode = setup_.mode;
    match_.needToKillOpponentToEnterHome = setup_.mode != MyGameMode::Classic;
    match_.table.botDiceValues = setup_.botDiceValues;
    match_.table.botDelays = setup_.botDelays;
    match_.table.offlineMode = true;
    // Without a local seat, seat 0 is the one the screen positions are worked out from.
    const int bottom = setup_.localSeat >= 0 ? setup_.localSeat : 0;
    match_.myIndex = bottom;

    ElementSet& screen = ports_.screen;
    board_ = std::make_unique<LudoBoard>(screen, match_);
    board_->Start(ports_.referenceWidth);
    game_ = std::make_unique<LudoGameController>(
        match_, *board_, *this,
        LudoPorts{ports_.scheduler, ports_.tweener, screen, ports_.dice, ports_.preferences, nullptr, nullptr, {}});
    for (int seat = 0; seat < setup_.seats; ++seat) {
        const bool local = seat == setup_.localSeat;
        std::string id = local ? "LOCAL" : "Bot" + std::to_string(seat) + "_BOT";
        auto player =
            PlayerObject::Create("Seat " + std::to_string(seat), std::move(id), Picture{}, ports_.statistics, nullptr);
        const int position = PositionOfSeat(seat, setup_.seats, bottom);
        // Pawns are looked up by screen position but carry the seat number, which OnArrival later
        // reads back as the seat to report.
        for (int i = 0; i < board::kPawnsPerSeat; ++i) board_->Pawn(position, i).SetPlayerIndex(seat);
        player->position = position;
        match_.playerObjects.push_back(std::move(player));
        game_->HomeLock(seat)->SetVisible(match_.needToKillOpponentToEnterHome);
    }
    // Positions no seat took (the two sides at a two-seat table) show no home lock.
    for (int position = 0; position < board::kPositions; ++position) {
        bool taken = false;
        for (int seat = 0; seat < setup_.seats; ++seat) taken = taken || PositionOfSeat(seat, setup_.seats, bottom) == position;
        if (!taken) screen.Image("HomeLock" + std::to_string(position)).SetVisible(false);
    }
    game_->SetObserver(this);
    game_->Start();
}

TableDriver::~TableDriver() {
    ElementSet& screen = ports_.screen;
    // The screen may outlive the table: nothing on it may call into the dead controllers.
    for (int position = 0; position < board::kPositions; ++position) {
        const std::string dice = "Dice" + std::to_string(position);
        // The roll clip's end callback holds the dice controller's address, so a clip left running
        // could call it after the controller is gone.
        screen.Animation(dice + "Anim").Stop();
        screen.Button(dice).SetOnClick({});
        for (int i = 0; i < board::kPawnsPerSeat; ++i) {
            screen.Button(LudoBoard::PawnElementName(position, i) + "Button").SetOnClick({});
        }
    }
    // Members die in reverse order of declaration, so without this the finished seats and the
    // record would be gone before the controller that holds a reference to this driver.
    game_.reset();
}

// The remainder keeps the seat on the table: a firstSeat of 5 with four seats starts seat 1.
void TableDriver::Start() { StartTurn(setup_.firstSeat % setup_.seats); }

void TableDriver::End() {
    if (ended_) return;
    // Set before the callback, so that a further End from inside it returns at once and the
    // callback runs only once.
    ended_ = true;
    if (onEnded_) onEnded_();
}

void TableDriver::Fail(std::string message) {
    // A problem found after the match has ended is still recorded if it is the first, though
    // onEnded_ does not run again.
    if (record_.error.empty()) record_.error = std::move(message);
    End();
}

void TableDriver::Check(const char* when) {
    // The board is examined only at rest, so calls made while a pawn is still moving check
    // nothing.
    if (!setup_.checkInvariants || game_->MovesInFlight() > 0) return;
    if (std::string problem = CheckBoard(board_->State()); !problem.empty()) {
        Fail(std::string(when) + ": " + problem);
    }
}

void TableDriver::StartTurn(int seat) {
    if (finished_[seat]) Fail("the turn went to finished seat " + std::to_string(seat));
    // The count goes up before the comparison: with a cap of 500, turn 500 is played and the 501st
    // call ends the match, leaving turns at 501 and no error message.
    if (++record_.turns > setup_.turnCap) {
        record_.turnCapReached = true;
        End();
        return;
    }
    // The seat is stored before either prompt below, because the dice ask for it through
    // GetCurrentPlayerIndex.
    current_ = seat;
    match_.currentPlayerIndex = seat;
    match_.isMyTurn = seat == setup_.localSeat;
    for (int s = 0; s < setup_.seats; ++s) {
        if (s == seat) {
            game_->SeatDice(s)->DisableDiceShadow();
        } else {
            game_->SeatDice(s)->EnableDiceShadow();
        }
    }
    if (watcher_) watcher_->OnTurn(seat);
    if (match_.CurrentPlayer()->isBot) {
        game_->BotTurn(true);
    } else {
        game_->SetMyTurn();
    }
}

void TableDriver::SendFinishTurn() {
    if (ended_) return;
    Check("turn hand-over");
    if (current_ == setup_.localSeat) game_->SetOpponentTurn();
    StartTurn(NextSeat(current_, setup_.seats, finished_));
}

void TableDriver::FinishedGame() {
    // RecordFinish is what marks the seat in finished_, which NextSeat reads at the next
    // hand-over.
    const bool over = RecordFinish(record_, finished_, current_, setup_.seats);
    if (watcher_) watcher_->OnFinished(current_);
    if (over) {
        Check("match end");
        // The local player can no longer roll or pick.
        if (setup_.localSeat >= 0) game_->SetOpponentTurn();
        End();
        return;
    }
    game_->Later(LudoGameController::kTurnEndDelay, [this] { SendFinishTurn(); });
}

void TableDriver::OnRollPlayed(int seat, int value, rules::RollVerdict verdict, int movableCount) {
    ++record_.rolls;
    // Seat and value share one number without overlap while values stay below 16: seat 2 rolling 5
    // mixes in 37.
    record_.Mix(static_cast<std::uint64_t>(seat * 16 + value));
    Check("roll");
    if (watcher_) watcher_->OnRoll(seat, value, verdict == rules::RollVerdict::Play, movableCount);
}

void TableDriver::OnMoveStarted(int seat, int pawnIndex, int steps) {
    if (seat >= 0 && seat < setup_.seats && finished_[seat]) Fail("finished seat " + std::to_string(seat) + " moved");
    ++record_.moves;
    // The 0x100 offset keeps moves apart from rolls, which reach only 54 for seat 3 rolling 6.
    // Seat 2 moving pawn 3 by 4 steps gives 256 + 128 + 24 + 4 = 412.
    record_.Mix(static_cast<std::uint64_t>(0x100 + seat * 64 + pawnIndex * 8 + steps));
}

void TableDriver::OnArrival(const LudoPawnController& pawn, const rules::ArrivalOutcome& outcome) {
    record_.captures += outcome.captureCount;
    if (outcome.formedJointWith >= 0) ++record_.jointsFormed;
    // The totals above count every arrival, but the watcher hears only of those marked
    // responsible.
    if (watcher_ && outcome.responsible) {
        watcher_->OnMoved(pawn.playerIndex(), pawn.index(), game_->turn.steps, board_->State());
        if (game_->turn.nextShotPossible) watcher_->OnExtraRoll(pawn.playerIndex());
    }
}

}  // namespace tavorin::sim
