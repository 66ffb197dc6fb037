/*
 * Plays a practice match without a display by alternating two sources of progress: taps of the
 * scripted local player, and the next call due on a manual clock. Play tries LocalActs first and
 * runs the clock only when no tap was made. The recorder looks at the match after each such step,
 * and its record decides when play ends. A scripted roll reaches the dice through random_, where
 * it is queued just before the tap.
 */
#include "harness/HeadlessMatch.h"

#include "config/ScreenNames.h"
#include "ludo/GameDiceController.h"
#include "ludo/LudoBoard.h"
#include "ludo/LudoPawnController.h"

namespace tavorin::sim {

std::uint64_t ScriptedRandom::NextU64() {
    // Range(1, 6) turns a draw d into 1 + d mod 6.
    if (values_.empty()) return 0;
    const int value = values_.front();
    values_.pop_front();
    // Undoes the mapping above: a queued 6 is drawn as 5, and 1 + 5 mod 6 is 6 again. Queued
    // values must be at least 1, since a 0 would wrap to a huge number.
    return static_cast<std::uint64_t>(value - 1);
}

OfflineTable OfflineTableFor(const TableSetup& setup) {
    OfflineTable table;
    table.mode = setup.mode;
    table.type = MyGameType::Practice;
    table.firstSeat = setup.firstSeat % setup.seats;
    table.botDiceValues = setup.botDiceValues;
    table.botDelays = setup.botDelays;
    // Without a local player seat 0 still fills the table's local entry, but its id ends in _BOT
    // because the test below compares with localSeat, not with own.
    const int own = setup.localSeat >= 0 ? setup.localSeat : 0;
    for (int seat = 0; seat < setup.seats; ++seat) {
        const std::string prefix = "S" + std::to_string(seat);
        OfflineSeat entry{prefix + (seat == setup.localSeat ? "-LOCAL" : "_BOT"), "Seat " + std::to_string(seat), {}};
        if (seat == own) {
            table.local = std::move(entry);
        } else {
            table.opponents.push_back(std::move(entry));
        }
    }
    return table;
}

// A script given without a local seat is dropped, so LocalActs then returns false at once.
HeadlessMatch::HeadlessMatch(TableSetup setup, LocalScript* script, TableWatcher* watcher)
    : setup_(std::move(setup)), script_(setup_.localSeat >= 0 ? script : nullptr) {
    screen_ = std::make_unique<Screen>(screen::kMatch, clock_, ElementSet::Lookup::CreateOnFirstUse);
    game_ = std::make_unique<PracticeGame>(
        PracticeGamePorts{session_, clock_, *screen_, preferences_, log_, random_, {}, {}, {}}, OfflineTableFor(setup_));
    recorder_ = std::make_unique<MatchRecorder>(game_->Controller(),
                                                RecorderOptions{setup_.checkInvariants, setup_.turnCap}, watcher);
}

// Taken down in reverse of construction: the recorder was given the game's controller, and the
// game was given the screen, the clock and the other ports.
HeadlessMatch::~HeadlessMatch() {
    recorder_.reset();
    game_.reset();
}

const BoardState& HeadlessMatch::State() const { return game_->Controller().board().State(); }

bool HeadlessMatch::LocalActs() {
    if (!script_ || scriptEnded_ || !game_->LocalTurn()) return false;
    GameGUIController& gui = game_->Controller();
    // Waits until the moves under way have ended, so that the script is not asked for a value
    // while pawns still travel.
    if (gui.game().MovesInFlight() > 0) return false;
    ButtonElement& dice = screen_->Button("Dice0");
    if (dice.IsVisible() && dice.IsInteractable()) {
        const auto value = script_->NextRoll();
        if (!value) {
            scriptEnded_ = true;
            return false;
        }
        // Queued before the tap, so that a draw made during the click already finds it.
        random_.Push(*value);
        return dice.Click();
    }
    const int me = gui.state().myIndex;
    bool choice = false;
    // A highlighted pawn means a choice is open; without one the script is not asked, and no pick
    // is used up.
    for (int i = 0; i < board::kPawnsPerSeat; ++i) choice = choice || gui.game().SeatPawn(me, i)->IsHighlighted();
    if (!choice) return false;
    const auto pick = script_->NextPick();
    if (!pick) {
        scriptEnded_ = true;
        return false;
    }
    if (*pick < 0 || *pick >= board::kPawnsPerSeat || !gui.game().SeatPawn(me, *pick)->IsHighlighted()) {
        recorder_->Fail("pick " + std::to_string(*pick) + " is not a movable pawn");
        return false;
    }
    return screen_->Button(LudoBoard::PawnElementName(gui.game().SeatPawn(me, *pick)->ScreenPosition(), *pick) + "Button").Click();
}

MatchRecord HeadlessMatch::Play() {
    game_->Start();
    double lastProgress = clock_.Now();
    int turns = 0;
    int moves = 0;
    while (!recorder_->Ended()) {
        if (LocalActs()) {
            recorder_->AfterStep();
            continue;
        }
        // LocalActs does not report a script's end as a failure, so play stops here before the
        // clock runs on.
        if (scriptEnded_ || recorder_->Ended()) break;
        if (!clock_.RunNext()) {
            recorder_->Fail("the match stopped with nothing to do");
            break;
        }
        recorder_->AfterStep();
        const MatchRecord& record = recorder_->Record();
        if (record.turns != turns || record.moves != moves) {
            turns = record.turns;
            moves = record.moves;
            // The stall time counts from the last change in turns or moves. With progress at 100
            // s, a step at 700 s still passes and one at 701 s fails.
            lastProgress = clock_.Now();
        } else if (clock_.Now() - lastProgress > kStallSeconds) {
            recorder_->Fail("the match stopped: no turn and no move for " +
                            std::to_string(static_cast<int>(kStallSeconds)) + " s");
        }
    }
    return recorder_->Record();
}

}  // namespace tavorin::sim
