/*
 * Plays a match by draining the manual clock: Play opens the first turn, runs scheduled work until
 * the clock is idle, then lets the scripted player tap. The Ludo controller calls back into the
 * table to hand the turn over or report a finished seat, and its observer calls feed the counters
 * and running mix of the record. Board checks run at rolls, hand-overs and the match end. Once
 * ended_ is set, by a normal end, the turn cap or a failure, the loop stops.
 */
#include "app/sim/LocalTable.h"

#include "rules/GameDiceController.h"

namespace tavorin::sim {

std::uint64_t ScriptedRandom::NextU64() {
    // Range(1, 6) turns a draw d into 1 + d mod 6.
    if (values_.empty()) return 0;
    // A pushed 5 is returned as 4, which Range(1, 6) turns back into 5. The empty case above
    // returns 0, which is a roll of 1.
    const int value = values_.front();
    values_.pop_front();
    return static_cast<std::uint64_t>(value - 1);
}

LocalTable::LocalTable(TableSetup setup, LocalScript* script, TableWatcher* watcher)
    : setup_(std::move(setup)), script_(script), watcher_(watcher), finished_(setup_.seats, false) {
    client_ = std::make_unique<Client>(ClientPorts{clock_, preferences_, log_, dice_, statistics_}, DeploymentSettings{});
    GameManager& session = client_->gameManager();
    session.mode = setup_.mode;
    session.needToKillOpponentToEnterHome = setup_.mode != MyGameMode::Classic;
    session.botDiceValues = setup_.botDiceValues;
    session.botDelays = setup_.botDelays;
    session.offlineMode = true;
    // With no local player (localSeat below 0), seat 0 takes the bottom of the board.
    const int bottom = setup_.localSeat >= 0 ? setup_.localSeat : 0;
    session.myPlayerIndex = bottom;

    screen_ = std::make_unique<Screen>("GameScene", clock_, ElementSet::Lookup::CreateOnFirstUse);
    board_ = std::make_unique<LudoBoard>(*screen_, session);
    board_->Start(board::kBoardWidth);
    tweener_ = std::make_unique<Tweener>(clock_);
    game_ = std::make_unique<LudoGameController>(session, *board_, *this,
                                                 LudoPorts{clock_, *tweener_, *screen_, dice_, &preferences_,
                                                           nullptr, nullptr, {}});
    for (int seat = 0; seat < setup_.seats; ++seat) {
        const bool local = seat == setup_.localSeat;
        std::string id = local ? "LOCAL" : "Bot" + std::to_string(seat) + "_BOT";
        auto player = PlayerObject::Create("Seat " + std::to_string(seat), std::move(id), Picture{}, statistics_, nullptr);
        // Seats count in turn order and positions are places on the screen. Pawns, dice and home
        // locks are looked up by position, but each pawn is told its seat, because the later
        // callbacks report seats.
        const int position = PositionOfSeat(seat, setup_.seats, bottom);
        for (int i = 0; i < board::kPawnsPerSeat; ++i) {
            LudoPawnController& pawn = board_->Pawn(position, i);
            pawn.setPlayerIndex(seat);
            player->pawns[i] = &pawn;
        }
        player->dice = &game_->dice(position);
        player->homeLockObjects = &screen_->Image("HomeLock" + std::to_string(position));
        player->homeLockObjects->SetVisible(session.needToKillOpponentToEnterHome);
        session.playerObjects.push_back(std::move(player));
    }
    game_->SetObserver(this);
    game_->Start();
}

LocalTable::~LocalTable() {
    // The controller was built on the tweener, board and screen, so it goes before them.
    game_.reset();
    tweener_.reset();
}

void LocalTable::Fail(std::string message) {
    // Only the first message is kept, since later ones may just follow from it.
    if (record_.error.empty()) record_.error = std::move(message);
    ended_ = true;
}

void LocalTable::Check(const char* when) {
    // The board is judged only between moves; a call while a move is in flight does nothing.
    if (!setup_.checkInvariants || game_->MovesInFlight() > 0) return;
    if (std::string problem = CheckBoard(board_->State()); !problem.empty()) {
        Fail(std::string(when) + ": " + problem);
    }
}

void LocalTable::StartTurn(int seat) {
    GameManager& session = client_->gameManager();
    if (finished_[seat]) Fail("the turn went to finished seat " + std::to_string(seat));
    // The turn is counted before the test: with a cap of 500, the 501st turn is recorded but not
    // played. Reaching the cap sets its own flag and leaves error empty.
    if (++record_.turns > setup_.turnCap) {
        record_.turnCapReached = true;
        ended_ = true;
        return;
    }
    current_ = seat;
    // The session must name the new player first, because the shadow loop and the bot test below
    // read it.
    session.currentPlayer = session.playerObjects[seat];
    session.isMyTurn = seat == setup_.localSeat;
    for (const auto& player : session.playerObjects) {
        if (player == session.currentPlayer) {
            player->dice->DisableDiceShadow();
        } else {
            player->dice->EnableDiceShadow();
        }
    }
    if (watcher_) watcher_->OnTurn(seat);
    if (session.currentPlayer->isBot) {
        game_->BotTurn(true);
    } else {
        game_->setMyTurn();
    }
}

void LocalTable::SendFinishTurn() {
    // A hand-over scheduled with Later can still arrive after the match has ended, and must not
    // open another turn.
    if (ended_) return;
    Check("turn hand-over");
    if (current_ == setup_.localSeat) game_->setOpponentTurn();
    StartTurn(NextSeat(current_, setup_.seats, finished_));
}

// Credits the finish to the seat whose turn it is. The last seat left is placed without playing
// on: with four seats, the third finish fills both third and fourth place and ends the match.
void LocalTable::FinishedGame() {
    finished_[current_] = true;
    record_.placings.push_back(current_);
    if (watcher_) watcher_->OnFinished(current_);
    int left = 0;
    int last = -1;
    for (int s = 0; s < setup_.seats; ++s) {
        if (!finished_[s]) {
            ++left;
            last = s;
        }
    }
    if (left <= 1) {
        if (last >= 0) record_.placings.push_back(last);
        Check("match end");
        ended_ = true;
        return;
    }
    game_->Later(LudoGameController::kTurnEndDelay, [this] { SendFinishTurn(); });
}

void LocalTable::OnRollPlayed(int seat, int value, rules::RollVerdict verdict, int movableCount) {
    ++record_.rolls;
    // Packs seat and value into one number: seat 2 rolling 5 mixes in 37. For seats 0 to 3 this
    // stays below the 0x100 at which move codes begin, so a roll and a move cannot look alike.
    record_.Mix(static_cast<std::uint64_t>(seat * 16 + value));
    Check("roll");
    if (watcher_) watcher_->OnRoll(seat, value, verdict == rules::RollVerdict::Play, movableCount);
}

void LocalTable::OnMoveStarted(int seat, int pawnIndex, int steps) {
    if (seat >= 0 && seat < setup_.seats && finished_[seat]) Fail("finished seat " + std::to_string(seat) + " moved");
    ++record_.moves;
    // Seat 1 moving pawn 2 by 6 steps gives 256 + 64 + 16 + 6 = 342. Pawn index and steps must
    // each stay below 8 to keep their fields apart.
    record_.Mix(static_cast<std::uint64_t>(0x100 + seat * 64 + pawnIndex * 8 + steps));
    pendingMoves_ = seat;
    moveAnnounced_ = true;
}

void LocalTable::OnArrival(const LudoPawnController& pawn, const rules::ArrivalOutcome& outcome) {
    // Captures and joints are counted on each arrival, but the watcher hears only of the
    // responsible one.
    record_.captures += outcome.captureCount;
    if (outcome.formedJointWith >= 0) ++record_.jointsFormed;
    if (watcher_ && outcome.responsible) {
        watcher_->OnMoved(pawn.playerIndex(), pawn.index(), game_->turn.steps, board_->State());
        if (game_->turn.nextShotPossible) watcher_->OnExtraRoll(pawn.playerIndex());
    }
}

// Makes at most one tap, a roll if the die can be pressed and otherwise a pick. False means that
// nothing was tapped.
bool LocalTable::LocalActs() {
    if (!script_ || current_ != setup_.localSeat) return false;
    GameManager& session = client_->gameManager();
    const PlayerObject& me = *session.playerObjects[current_];
    if (me.dice->button().IsInteractable()) {
        const auto value = script_->NextRoll();
        if (!value) return false;
        // Queued before the tap, so that the value is waiting when the roll draws from dice_.
        dice_.Push(*value);
        return me.dice->button().Click();
    }
    bool choice = false;
    for (const LudoPawnController* pawn : me.pawns) choice = choice || pawn->IsHighlighted();
    // Leaves before asking the script, so no pick is used up when there is nothing to choose.
    if (!choice) return false;
    const auto pick = script_->NextPick();
    if (!pick) return false;
    // The range tests come first because they guard the index into pawns.
    if (*pick < 0 || *pick >= board::kPawnsPerSeat || !me.pawns[*pick]->IsHighlighted()) {
        Fail("pick " + std::to_string(*pick) + " is not a movable pawn");
        return false;
    }
    screen_->Button(LudoBoard::PawnElementName(me.pawns[*pick]->ScreenPosition(), *pick) + "Button").Click();
    return true;
}

MatchRecord LocalTable::Play() {
    // The remainder keeps the seat in range: firstSeat 5 at a table of four starts seat 1.
    StartTurn(setup_.firstSeat % setup_.seats);
    while (!ended_) {
        if (clock_.RunNext()) continue;
        if (!LocalActs()) {
            // A script that runs out is a normal stop and returns the record so far; a table
            // without a script has no reason to fall idle before its end.
            if (!ended_ && !script_) Fail("the match stopped with nothing to do");
            break;
        }
    }
    return record_;
}

}  // namespace tavorin::sim
