/*
 * Keeps at most one delayed tap in flight. Step decides from the match whether the dice or pawns
 * can be tapped and schedules Tap; pending_ then holds Step back until Tap clears it. Tap fetches
 * the match again, because it may have ended during the wait.
 */
#include "harness/AutoPlayer.h"

#include "ludo/LudoBoard.h"
#include "match/GameGUIController.h"
#include "platform/Screen.h"

#include <algorithm>
#include <vector>

namespace tavorin {

AutoPlayer::AutoPlayer(Scheduler& scheduler, Random& random, Thinking thinking, std::function<Match()> match)
    : scheduler_(scheduler), random_(random), thinking_(thinking), match_(std::move(match)) {}

AutoPlayer::~AutoPlayer() {
    // The scheduled callback captures this, so it must not outlive the player.
    if (pending_) scheduler_.Cancel(tap_);
}

bool AutoPlayer::Live(const Match& match) { return match.gui && match.screen && !match.gui->HasLeft(); }

void AutoPlayer::Step() {
    if (idle_ || pending_) return;
    const Match match = match_();
    if (!Live(match) || match.gui->FinishWindowActive) return;
    GameGUIController& gui = *match.gui;
    if (gui.state().currentPlayerIndex != gui.state().myIndex || !gui.state().isMyTurn) return;
    ButtonElement& dice = match.screen->Button("Dice0");
    std::vector<int> highlighted;
    for (int i = 0; i < board::kPawnsPerSeat; ++i) {
        if (gui.board().Pawn(0, i).IsHighlighted()) highlighted.push_back(i);
    }
    const bool canRoll = dice.IsVisible() && dice.IsInteractable();
    if (!canRoll && highlighted.empty()) return;
    // Bounds 0.2 and 3.2 with a Unit() of 0.5 give 1.7 s; reversed bounds give the shortest.
    const double think =
        thinking_.shortest + random_.Unit() * std::max(0.0, thinking_.longest - thinking_.shortest);
    pending_ = true;
    tap_ = scheduler_.After(think, [this, canRoll, highlighted] { Tap(canRoll, highlighted); });
}

void AutoPlayer::Tap(bool roll, std::vector<int> highlighted) {
    pending_ = false;
    const Match match = match_();
    if (!Live(match) || idle_) return;
    if (roll) {
        match.screen->Button("Dice0").Click();
        return;
    }
    // Not empty here: without a roll, Step plans only when a pawn is highlighted.
    const int pick = highlighted[random_.Range(0, static_cast<int>(highlighted.size()) - 1)];
    // If the highlight went out during the wait, nothing is tapped and a later Step plans anew.
    if (match.gui->board().Pawn(0, pick).IsHighlighted()) {
        match.screen->Button(LudoBoard::PawnElementName(0, pick) + "Button").Click();
    }
}

}  // namespace tavorin
