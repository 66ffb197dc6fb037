/*
 * Builds a match record from two sources: observer calls that report rolls, moves and arrivals as
 * they happen, and the controller's state, read by AfterStep() once a scheduler step is done. A
 * move is opened by OnMoveStarted(), marked landed by the responsible arrival and reported by
 * AfterStep() when nothing is in flight. A failure, the turn cap or the finish window sets ended_,
 * after which AfterStep() does nothing.
 */
#include "harness/MatchRecorder.h"

#include "ludo/LudoBoard.h"
#include "ludo/LudoPawnController.h"
#include "ludo/PlayerObject.h"
#include "match/GameGUIController.h"

namespace tavorin::sim {

MatchRecorder::MatchRecorder(GameGUIController& gui, RecorderOptions options, TableWatcher* watcher)
    : gui_(gui), options_(options), watcher_(watcher) {
    gui_.game().SetObserver(this);
}

MatchRecorder::~MatchRecorder() {
    // Another observer may have taken the place since, so only this recorder's own registration is
    // removed.
    if (gui_.game().observer() == this) gui_.game().SetObserver(nullptr);
}

void MatchRecorder::Fail(std::string message) {
    if (record_.error.empty()) record_.error = std::move(message);
    ended_ = true;
}

bool MatchRecorder::SeatFinished(int seat) const {
    return seat >= 0 && seat < static_cast<int>(gui_.state().playerObjects.size()) && gui_.Panel(seat).finished;
}

void MatchRecorder::Check(const char* when) {
    if (!options_.checkInvariants || gui_.game().MovesInFlight() > 0) return;
    if (std::string problem = CheckBoard(gui_.board().State()); !problem.empty()) {
        Fail(std::string(when) + ": " + problem);
    }
}

void MatchRecorder::ReportLandedMove() {
    if (!move_.landed || gui_.game().MovesInFlight() > 0) return;
    const Move move = move_;
    // Cleared before the watcher is told, so a landed move is reported once.
    move_ = Move{};
    if (!watcher_) return;
    watcher_->OnMoved(move.seat, move.pawnIndex, move.steps, gui_.board().State());
    // The arrival's follow-up has been decided: a six, a capture or a pawn home earned the
    // seat another roll, unless the move finished the seat.
    if (gui_.game().turn.nextShotPossible && !SeatFinished(move.seat)) watcher_->OnExtraRoll(move.seat);
}

void MatchRecorder::AfterStep() {
    if (ended_) return;
    ReportLandedMove();
    // Seats that finished, in their order; the last seat of a match that is over takes the
    // last place without finishing.
    // A dead board places the seats still playing without their finishing.
    const auto& finished = gui_.playersFinished;
    const std::size_t seats = gui_.state().playerObjects.size();
    const bool deadBoard = gui_.EndedOnDeadBoard();
    while (finishesSeen_ < finished.size()) {
        const int seat = gui_.GetPlayerPosition(finished[finishesSeen_]->id);
        // Judges the entry before the count goes up. With four seats and a normal end, entry 3 is
        // the seat left over (3 + 1 == 4) and gets no OnFinished(); on a dead board that goes for
        // every entry from DeadBoardPlacesFrom() on.
        const bool left = gui_.FinishWindowActive &&
                          (deadBoard ? finishesSeen_ >= gui_.DeadBoardPlacesFrom() : finishesSeen_ + 1 == seats);
        ++finishesSeen_;
        record_.placings.push_back(seat);
        if (watcher_ && !left) watcher_->OnFinished(seat);
    }
    if (gui_.FinishWindowActive) {
        record_.deadBoard = deadBoard;
        if (watcher_ && deadBoard) watcher_->OnDeadBoard();
        Check("match end");
        ended_ = true;
        return;
    }
    const int turns = gui_.TurnsStarted();
    if (turns == turnsSeen_) return;
    turnsSeen_ = turns;
    record_.turns = turns;
    // With a cap of 5000 the match stops as turn 5001 starts, and the record keeps 5001.
    if (turns > options_.turnCap) {
        record_.turnCapReached = true;
        ended_ = true;
        return;
    }
    const int seat = gui_.state().currentPlayerIndex;
    if (SeatFinished(seat)) Fail("the turn went to finished seat " + std::to_string(seat));
    Check("turn hand-over");
    // A failed check above has set ended_, so the watcher hears of no turn on a broken board.
    if (watcher_ && !ended_) watcher_->OnTurn(seat);
}

void MatchRecorder::OnRollPlayed(int seat, int value, rules::RollVerdict verdict, int movableCount) {
    ++record_.rolls;
    // Seat 3 rolling 6 gives 3 * 16 + 6 = 54, below the 0x100 where move values begin.
    record_.Mix(static_cast<std::uint64_t>(seat * 16 + value));
    Check("roll");
    if (watcher_) watcher_->OnRoll(seat, value, verdict == rules::RollVerdict::Play, movableCount);
}

void MatchRecorder::OnMoveStarted(int seat, int pawnIndex, int steps) {
    if (SeatFinished(seat)) Fail("finished seat " + std::to_string(seat) + " moved");
    ++record_.moves;
    // Seat 2 moving pawn 1 by 6 gives 256 + 128 + 8 + 6 = 398; the offset keeps moves apart from
    // rolls in the digest.
    record_.Mix(static_cast<std::uint64_t>(0x100 + seat * 64 + pawnIndex * 8 + steps));
    move_ = Move{seat, pawnIndex, steps, false};
}

void MatchRecorder::OnArrival(const LudoPawnController& pawn, const rules::ArrivalOutcome& outcome) {
    record_.captures += outcome.captureCount;
    if (outcome.formedJointWith >= 0) ++record_.jointsFormed;
    // The arrival that takes the turn's follow-up; a joint's partner may still be hopping.
    if (outcome.responsible) move_.landed = true;
}

}  // namespace tavorin::sim
