/*
 * Carries a roll from its start to the face shown and the pawns offered for a move. A local tap, a
 * bot's value and a refereed request all run the same clip, and its end leads to SetDiceValue,
 * which reads the value from steps. While awaiting_ is set there is no value yet, so RollEnded
 * repeats the clip until ReceiveValue or AbandonRoll clears the flag. The turn timers are paused
 * once a value is known and restarted when the face appears.
 */
#include "ludo/GameDiceController.h"

#include "config/StaticStrings.h"
#include "ludo/IGameGUIController.h"
#include "ludo/LudoGameController.h"
#include "platform/Preferences.h"
#include "platform/Random.h"

#include <string>

namespace tavorin {

GameDiceController::GameDiceController(LudoGameController& controller, ElementSet& screen, int screenPosition)
    : controller_(controller), position_(screenPosition) {
    const std::string name = "Dice" + std::to_string(screenPosition);
    isMyDice = screenPosition == 0;
    button_ = &screen.Button(name);
    diceValueObject_ = &screen.Image(name + "Value");
    diceAnim_ = &screen.Animation(name + "Anim");
    arrowObject_ = &screen.Image(name + "Arrow");
    notInteractable_ = &screen.Image(name + "Shadow");
    rollSound_ = &screen.Sound("DiceRoll");
    // Every position gets the handler, but RollDice ignores taps unless this is the dice at
    // position 0.
    button_->SetOnClick([this] { RollDice(); });
    button_->SetInteractable(false);
    arrowObject_->SetVisible(false);
    diceAnim_->SetVisible(false);
}

void GameDiceController::EnableShot() {
    if (controller_.CurrentIsBot()) {
        // A bot needs no button or arrow, so its further roll is started directly.
        controller_.BotTurn(false);
        notInteractable_->SetVisible(false);
        return;
    }
    const Preferences* preferences = controller_.ports().preferences;
    // The stored setting is an off switch: non-zero silences the vibration, and without a
    // preferences object it stays on.
    const bool vibrationsOff = preferences && preferences->GetInt(StaticStrings::VibrationsKey) != 0;
    if (!vibrationsOff && controller_.ports().vibrate) controller_.ports().vibrate();
    controller_.gui().PlayMyTurnSound();
    notInteractable_->SetVisible(false);
    button_->SetInteractable(true);
    arrowObject_->SetVisible(true);
}

void GameDiceController::DisableShot() {
    notInteractable_->SetVisible(true);
    button_->SetInteractable(false);
    arrowObject_->SetVisible(false);
}

void GameDiceController::EnableDiceShadow() { notInteractable_->SetVisible(true); }

void GameDiceController::DisableDiceShadow() { notInteractable_->SetVisible(false); }

void GameDiceController::RollDice() {
    // A second tap while a value is awaited must not send another request.
    if (!isMyDice || awaiting_) return;
    // An extra roll earned earlier is used up here; the coming move has to earn its own.
    controller_.turn.nextShotPossible = false;
    button_->SetInteractable(false);
    arrowObject_->SetVisible(false);
    if (controller_.Refereed()) {
        awaiting_ = true;
        controller_.NoteBoardAction();
        rollSound_->Play();
        // Zero stands for no value yet, and SetDiceValue has no face for it.
        steps = 0;
        diceValueObject_->SetVisible(false);
        diceAnim_->SetVisible(true);
        PlayRoll();
        const RollDiceEvent event{controller_.gui().GetCurrentPlayerIndex()};
        controller_.ports().events->RaiseEvent(static_cast<int>(EnumGame::RollDice), EncodeRollDice(event));
        return;
    }
    controller_.gui().PauseTimers();
    const int value = controller_.ports().random.Range(1, 6);
    RollDiceStart(value);
    // Without a sender the roll is played here and announced to nobody.
    if (GameEventSender* events = controller_.ports().events) {
        const DiceRollEvent event{value, controller_.gui().GetCurrentPlayerIndex()};
        events->RaiseEvent(static_cast<int>(EnumGame::DiceRoll), EncodeDiceRoll(event));
    }
}

void GameDiceController::RollDiceBot(int value) {
    controller_.turn.nextShotPossible = false;
    controller_.gui().PauseTimers();
    RollDiceStart(value);
}

void GameDiceController::RollDiceStart(int value) {
    controller_.NoteBoardAction();
    rollSound_->Play();
    // Stored before the clip starts, because SetDiceValue picks it up only when the clip ends.
    steps = value;
    diceValueObject_->SetVisible(false);
    diceAnim_->SetVisible(true);
    PlayRoll();
}

void GameDiceController::PlayRoll() { diceAnim_->Play("roll", kRollSeconds, [this] { RollEnded(); }); }

void GameDiceController::RollEnded() {
    // The value has not come: the dice goes on rolling, visibly waiting for it.
    if (awaiting_) {
        PlayRoll();
        return;
    }
    SetDiceValue();
}

void GameDiceController::ReceiveValue(int value) {
    // A value that comes twice, or after AbandonRoll, is dropped here.
    if (!awaiting_) return;
    awaiting_ = false;
    steps = value;
    // From here the roll is being played, as on the clients that receive it.
    controller_.gui().PauseTimers();
    // A running clip is left to finish and shows the face itself: with clips of 0.5 seconds, a
    // value arriving at 0.7 appears at about 1.0.
    if (!diceAnim_->IsPlaying()) SetDiceValue();
}

void GameDiceController::AbandonRoll() {
    if (!awaiting_) return;
    // Cleared along with the animation, so that a late value cannot revive the roll in a later
    // turn.
    awaiting_ = false;
    steps = 0;
    diceAnim_->Stop();
    diceAnim_->SetVisible(false);
}

bool GameDiceController::Rolling() const { return diceAnim_->IsPlaying() && !awaiting_; }

void GameDiceController::SetDiceValue() {
    // A value outside 1 to 6 leaves the previous picture in place.
    if (steps >= 1 && steps <= 6) diceValueObject_->SetImage(Picture{"dice/" + std::to_string(steps), nullptr});
    diceValueObject_->SetVisible(true);
    diceAnim_->SetVisible(false);
    controller_.gui().RestartTimer();
    // Another person's dice only shows its face here; pawns are offered for the local dice or when
    // the current player is a bot.
    if (isMyDice || controller_.CurrentIsBot()) controller_.HighlightPawnsToMove(player, steps);
}

}  // namespace tavorin
