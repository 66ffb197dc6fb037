/*
 * Plays one match on a private manual clock by running due calls until the driver reports the end.
 * Whenever nothing is due, the scripted player gets one chance to act, and then the clock is tried
 * again. Its dice values wait in a queue behind the Random port, so a scripted roll reaches the
 * dice the way a drawn one does.
 */
#include "harness/LocalTable.h"

#include "ludo/GameDiceController.h"

namespace tavorin::sim {

std::uint64_t ScriptedRandom::NextU64() {
    // Range(1, 6) turns a draw d into 1 + d mod 6.
    if (values_.empty()) return 0;
    const int value = values_.front();
    values_.pop_front();
    // A queued 6 becomes the draw 5, which Range(1, 6) turns back into 1 + 5 mod 6 = 6.
    return static_cast<std::uint64_t>(value - 1);
}

LocalTable::LocalTable(TableSetup setup, LocalScript* script, TableWatcher* watcher) : script_(script) {
    client_ = std::make_unique<Client>(ClientPorts{clock_, preferences_, log_, dice_, statistics_}, DeploymentSettings{});
    screen_ = std::make_unique<Screen>("GameScene", clock_, ElementSet::Lookup::CreateOnFirstUse);
    tweener_ = std::make_unique<Tweener>(clock_);
    driver_ = std::make_unique<TableDriver>(
        std::move(setup),
        TablePorts{clock_, *screen_, *tweener_, *client_, dice_, statistics_, board::kBoardWidth, &preferences_},
        watcher);
}

LocalTable::~LocalTable() {
    driver_.reset();
    tweener_.reset();
}

bool LocalTable::LocalActs() {
    if (!script_ || !driver_->IsLocalTurn()) return false;
    const int seat = driver_->GetCurrentPlayerIndex();
    LudoGameController& game = driver_->Game();
    GameDiceController& dice = *game.SeatDice(seat);
    if (dice.button().IsInteractable()) {
        const auto value = script_->NextRoll();
        if (!value) return false;
        // Queued before the click, so the value is there when the dice draw.
        dice_.Push(*value);
        return dice.button().Click();
    }
    bool choice = false;
    for (int i = 0; i < board::kPawnsPerSeat; ++i) choice = choice || game.SeatPawn(seat, i)->IsHighlighted();
    if (!choice) return false;
    const auto pick = script_->NextPick();
    if (!pick) return false;
    if (*pick < 0 || *pick >= board::kPawnsPerSeat || !game.SeatPawn(seat, *pick)->IsHighlighted()) {
        driver_->Fail("pick " + std::to_string(*pick) + " is not a movable pawn");
        return false;
    }
    // The pawn's button is found by a name made from its screen position and index, not from its
    // seat.
    screen_->Button(LudoBoard::PawnElementName(game.SeatPawn(seat, *pick)->ScreenPosition(), *pick) + "Button").Click();
    return true;
}

MatchRecord LocalTable::Play() {
    driver_->Start();
    while (!driver_->Ended()) {
        if (clock_.RunNext()) continue;
        if (!LocalActs()) {
            // Fails only without a script: a script that runs out of rolls or picks ends the play
            // and keeps the record so far.
            if (!driver_->Ended() && !script_) driver_->Fail("the match stopped with nothing to do");
            break;
        }
    }
    return driver_->Record();
}

}  // namespace tavorin::sim
