/*
 * Carries one pawn through a move and shows the result. MakeMove and MakeMovePC both lead to
 * StartMovement, which changes the board state through BeginMove and schedules the hops; the last
 * hop calls MoveFinished, where the rules resolve captures, joints and the turn's follow-up. Seat,
 * position and partner are read from the board state, so the pawn itself keeps just its screen
 * elements, resting values and the myTurn flag. Bind must come before a move, as it supplies the
 * controller with its tweener.
 */
#include "ludo/LudoPawnController.h"

#include "ludo/GameDiceController.h"
#include "ludo/IGameGUIController.h"
#include "ludo/LudoBoard.h"
#include "ludo/LudoGameController.h"
#include "ludo/MatchState.h"
#include "rules/LudoRules.h"

namespace tavorin {

LudoPawnController::LudoPawnController(LudoBoard& board, board::PawnId id, PictureElement& picture)
    : board_(&board), id_(id), picture_(&picture) {}

int LudoPawnController::playerIndex() const { return board_->State().pawns[id_].seat; }

void LudoPawnController::SetPlayerIndex(int seat) { board_->State().pawns[id_].seat = static_cast<std::int8_t>(seat); }

int LudoPawnController::currentPosition() const { return board_->State().pawns[id_].position; }

bool LudoPawnController::isOnBoard() const { return board_->State().pawns[id_].isOnBoard; }

// The index counts along the path of this pawn's screen position, so equal indexes of pawns from
// different positions can mean different squares.
LudoPathObjectController& LudoPawnController::Path(int pathIndex) const {
    return board_->Square(board::PathSquare(ScreenPosition(), pathIndex));
}

LudoPawnController* LudoPawnController::pawnInJoint() const {
    const board::PawnId partner = board_->State().pawns[id_].partner;
    return partner < 0 ? nullptr : &board_->Pawn(partner);
}

bool LudoPawnController::mainInJoint() const { return board_->State().pawns[id_].mainInJoint; }

bool LudoPawnController::CanMakeJoint() const { return controller_ && controller_->Rules().joints; }

void LudoPawnController::RepositionPawns(int otherCount, int currentPosition) const {
    // A pawn in its base has a negative position and therefore no square to lay out.
    if (otherCount <= 0 || currentPosition < 0) return;
    const LudoPathObjectController& square = Path(currentPosition);
    const SquareLayout layout = LayoutSquare(board_->State(), square.Id(), otherCount, board_->LocalSeat());
    // This pawn's resting scale is applied to the whole row, whichever pawn made the call.
    const Vec2 scale = initScale * layout.scale;
    for (int k = 0; k < layout.count; ++k) {
        PictureElement& picture = board_->Pawn(layout.order[k]).picture();
        picture.SetPosition(Vec2{square.position.x + layout.offsetX[k], square.position.y});
        picture.SetScale(scale);
        // Raising the pictures in layout order leaves the last one in the order on top.
        picture.BringToFront();
    }
}

void LudoPawnController::Bind(LudoGameController& controller, ElementSet& screen) {
    controller_ = &controller;
    screen_ = &screen;
    const std::string name = LudoBoard::PawnElementName(ScreenPosition(), index());
    top_ = &screen.Image(name + "Top");
    topMultiple_ = &screen.Image(name + "TopMultiple");
    highlight_ = &screen.Image(name + "Highlight");
    button_ = &screen.Button(name + "Button");
    // The handler keeps this pawn's address, so pawns must not be moved or copied elsewhere after
    // binding.
    button_->SetOnClick([this] { MakeMove(); });
    ShowJointTop(false);
    Highlight(false);
}

bool LudoPawnController::CanMove(int steps) const {
    return controller_ && rules::CanMove(board_->State(), controller_->Rules(), id_, steps);
}

bool LudoPawnController::CheckIfCanMove(int steps) {
    if (!CanMove(steps)) return false;
    Highlight(true);
    return true;
}

void LudoPawnController::Highlight(bool active) {
    if (!button_) return;
    // During a bot's turn no pawn becomes tappable, even when a caller asks for it.
    const bool show = active && !controller_->CurrentIsBot();
    button_->SetInteractable(show);
    highlight_->SetVisible(show);
}

// The button's state is the only record of the highlight, and an unbound pawn counts as not
// highlighted.
bool LudoPawnController::IsHighlighted() const { return button_ && button_->IsInteractable(); }

int LudoPawnController::GetMoveScore(int steps) const {
    return rules::MoveScore(board_->State(), controller_->Rules(), id_, steps);
}

void LudoPawnController::MakeMove() {
    if (!controller_) return;
    LudoGameController& game = *controller_;
    // The event goes out before the halving below, because the receiving client halves the steps
    // itself. For a joint with a roll of 4, the event says 4 and both pawns hop 2 squares.
    if (game.ports().events) {
        const PawnMoveEvent event{index(), game.gui().GetCurrentPlayerIndex(), game.turn.steps};
        game.ports().events->RaiseEvent(static_cast<int>(EnumGame::PawnMove), EncodePawnMove(event));
    }
    LudoPawnController* partner = pawnInJoint();
    if (partner) game.turn.steps /= 2;
    // MoveFinished lets this client decide the turn after its own move only while this flag is
    // set.
    game.match().diceShot = true;
    myTurn = true;
    if (partner) partner->myTurn = true;  // the freed partner may take the follow-up
    game.gui().PauseTimers();
    // Turning the buttons off now leaves no pawn tappable while this one hops.
    game.Unhighlight();
    StartMovement();
}

// Plays a bot's move or one received from another client, so nothing is announced. With myTurn
// cleared, MoveFinished leaves the turn's outcome to the client that made the move, unless the
// current player is a bot.
void LudoPawnController::MakeMovePC() {
    if (!controller_) return;
    LudoGameController& game = *controller_;
    LudoPawnController* partner = pawnInJoint();
    if (partner) game.turn.steps /= 2;
    myTurn = false;
    if (partner) partner->myTurn = false;
    game.gui().PauseTimers();
    StartMovement();
}

void LudoPawnController::StartMovement() {
    LudoGameController& game = *controller_;
    // For a joint the steps are already halved here, so the observer hears the squares each member
    // hops.
    if (LudoObserver* observer = game.observer()) observer->OnMoveStarted(playerIndex(), index(), game.turn.steps);
    if (currentPosition() < 0) {
        GoToStartPosition();
        return;
    }
    LudoPawnController* partner = pawnInJoint();
    if (!partner) {
        MoveBySteps(game.turn.steps);
        return;
    }
    // Both members hop with identical timings, so their arrivals end in the order their
    // hops were scheduled: the rules' move order.
    const std::array<board::PawnId, 2> order = rules::MoveOrder(board_->State(), id_);
    // The order and the steps are fixed before either pawn starts, since the first MoveBySteps
    // already changes the board state.
    const int squares = game.turn.steps;
    board_->Pawn(order[0]).MoveBySteps(squares);
    board_->Pawn(order[1]).MoveBySteps(squares);
}

void LudoPawnController::GoToStartPosition() {
    LudoGameController& game = *controller_;
    // A pawn sent home may still be gliding there; two animations would otherwise set the same
    // picture's position.
    if (returnGlide_) game.ports().tweener.Cancel(returnGlide_);
    returnGlide_ = 0;
    picture_->BringToFront();
    rules::BeginMove(board_->State(), id_, 0);
    game.MovementStarted();
    // The hop starts from the base place even if the glide home was cut short. As a single hop it
    // is also the last, so it ends in MoveFinished.
    Hop(initPosition, Path(0).position, MoveToStartPositionSpeed, 0, true, true);
}

// Needs at least one step: without a hop MoveFinished would not run, the move would stay counted
// as in flight, and the board would not become settled again.
void LudoPawnController::MoveBySteps(int steps) {
    LudoGameController& game = *controller_;
    // From here on the state holds the target position, while the picture has yet to travel; the
    // returned index is the square being left.
    const int from = rules::BeginMove(board_->State(), id_, steps);
    // Closes the gap among the pawns that stay behind; with none left the call does nothing.
    RepositionPawns(Path(from).pawns().Count(), from);
    picture_->BringToFront();
    game.MovementStarted();
    for (int k = 0; k < steps; ++k) {
        // From index 10 with 3 steps, the hops run 10 to 11, 11 to 12 and 12 to 13, delayed by 0,
        // 1 and 2 times singlePathSpeed, and the third one finishes the move.
        Hop(Path(from + k).position, Path(from + k + 1).position, singlePathSpeed, k * double{singlePathSpeed},
            k == steps - 1, true);
    }
}

void LudoPawnController::Hop(Vec2 from, Vec2 to, double duration, double delay, bool last, bool sound) {
    // The pawn is drawn a fifth larger while it travels, until MoveFinished restores the resting
    // scale.
    picture_->SetScale(initScale * 1.2f);
    bool started = false;
    controller_->ports().tweener.Glide(
        from, to, duration, delay,
        [this, started, sound](Vec2 point) mutable {
            // The flag belongs to this one hop, so its sound plays once, at the first position
            // update rather than when the hop is scheduled.
            if (!started && sound) PlayStepSound();
            started = true;
            picture_->SetPosition(point);
        },
        last ? Tweener::Done([this] { MoveFinished(); }) : Tweener::Done());
}

void LudoPawnController::PlayStepSound() {
    // The counter runs on and the remainder picks the clip, so steps cycle through the kStepSounds
    // sounds in order.
    screen_->Sound("PawnStep" + std::to_string(currentAudioSource % kStepSounds)).Play();
    ++currentAudioSource;
}

void LudoPawnController::ShowJointTop(bool joint) {
    top_->SetVisible(!joint);
    topMultiple_->SetVisible(joint);
}

void LudoPawnController::MoveFinished() {
    LudoGameController& game = *controller_;
    // Each MovementStarted needs exactly one matching call, so it comes before the early returns
    // below.
    game.MovementEnded();
    picture_->SetScale(initScale);
    // The pawn can have been sent home while it was hopping; then there is no arrival to resolve.
    if (currentPosition() < 0) return;

    BoardState& state = board_->State();
    // Must be read before ResolveArrival, which can dissolve the joint and with it the link to the
    // partner, whose top still has to change below.
    const board::PawnId formerPartner = state.pawns[id_].partner;
    const rules::ArrivalOutcome outcome = rules::ResolveArrival(state, game.Rules(), id_, game.turn);
    if (!outcome.handled) return;

    // The rules have already put the captured pawns back in their bases; this just moves their
    // pictures.
    for (int i = 0; i < outcome.captureCount; ++i) board_->Pawn(outcome.captured[i]).AnimateSentHome();
    if (outcome.captureCount > 0) {
        if (PictureElement* lock = game.HomeLock(game.match().currentPlayerIndex)) lock->SetVisible(false);
    }
    if (outcome.formedJointWith >= 0) {
        ShowJointTop(true);
        board_->Pawn(outcome.formedJointWith).ShowJointTop(true);
    }
    if (outcome.dissolvedJoint) {
        ShowJointTop(false);
        board_->Pawn(formerPartner).ShowJointTop(false);
    }
    // A pawn still in a joint skips the row layout and stays where its last hop put it.
    if (!pawnInJoint()) RepositionPawns(Path(currentPosition()).pawns().Count(), currentPosition());
    if (outcome.reachedHome) screen_->Sound("PawnInHome").Play();
    if (LudoObserver* observer = game.observer()) observer->OnArrival(*this, outcome);

    // This client counts a home arrival of its own move or a bot's, and decides the turn
    // after its own move once the dice were shot, or after a bot's.
    const bool bot = game.CurrentIsBot();
    switch (rules::FollowUpAfterArrival(state, game.Rules(), outcome, playerIndex(), myTurn || bot,
                                        (myTurn && game.match().diceShot) || bot, game.turn)) {
        case rules::FollowUp::SeatFinished:
            game.gui().FinishedGame();
            break;
        case rules::FollowUp::Wait:
            game.gui().RestartTimer();
            break;
        case rules::FollowUp::RollAgain: {
            // This is the dice of the seat whose turn it is, which need not be the one at screen
            // position 0.
            if (GameDiceController* dice = game.SeatDice(game.match().currentPlayerIndex)) dice->EnableShot();
            game.gui().RestartTimer();
            break;
        }
        case rules::FollowUp::FinishTurn:
            // Capturing the controller by reference works because Later's tasks are cancelled when
            // it is destroyed.
            game.Later(LudoGameController::kTurnEndDelay, [&game] { game.SendFinishTurnWithDelay(); });
            break;
    }
}

void LudoPawnController::ShowAtRest() {
    // A glide left running would go on moving the picture after it has been placed.
    if (returnGlide_ && controller_) controller_->ports().tweener.Cancel(returnGlide_);
    returnGlide_ = 0;
    picture_->SetScale(initScale);
    // Pawns on the board get their place from LudoBoard::LayOutPawns, which lays out the rows
    // after this call.
    if (currentPosition() < 0) picture_->SetPosition(initPosition);
    if (top_) ShowJointTop(pawnInJoint() != nullptr);
    Highlight(false);
}

// The state changes first and the pictures follow. SendHome returns the joint partner, or a
// negative id without one, because both members go home together.
void LudoPawnController::GoToInitPosition(bool /*callEnd*/) {
    const board::PawnId partner = rules::SendHome(board_->State(), id_);
    AnimateSentHome();
    if (partner >= 0) board_->Pawn(partner).AnimateSentHome();
}

void LudoPawnController::AnimateSentHome() {
    if (screen_) screen_->Sound("PawnKilled").Play();
    picture_->BringToFront();
    if (top_) ShowJointTop(false);
    // Without a controller there is no tweener, so the picture jumps straight to its base.
    if (!controller_) {
        picture_->SetPosition(initPosition);
        return;
    }
    Tweener& tweener = controller_->ports().tweener;
    if (returnGlide_) tweener.Cancel(returnGlide_);
    // The glide starts from wherever the picture stands now, which may be off centre in a shared
    // row or partway through a hop.
    returnGlide_ = tweener.Glide(
        picture_->Position(), initPosition, MoveToStartPositionSpeed, 0,
        [this](Vec2 point) { picture_->SetPosition(point); },
        [this] {
            // Clearing the handle marks the glide as over, so later moves do not try to cancel it.
            // The scale is reset at the end because a shared square may have changed it.
            returnGlide_ = 0;
            picture_->SetScale(initScale);
        });
}

}  // namespace tavorin
