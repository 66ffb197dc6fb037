#pragma once
// The dice of one screen position: the roll (tap for the local player, a given value for
// bots and for rolls received from other clients), the roll animation and the face.
//
// In a room the services referee, the local player's tap asks the services for the value
// (RollDice) and starts the roll animation at once; the animation goes round until the
// services' value arrives (ReceiveValue), and the roll is then played with it. The turn
// clock runs on meanwhile, so a value that never comes ends the turn by its time-out.
//
// Screen elements of the dice at screen position <p>:
//   "Dice<p>"        button     the dice itself; a tap rolls (local player's dice only)
//   "Dice<p>Value"   picture    the face of the last roll, pictures "dice/1".."dice/6"
//   "Dice<p>Anim"    animation  the roll, clip "roll"; its end shows the face
//   "Dice<p>Arrow"   picture    invites the local player to roll
//   "Dice<p>Shadow"  picture    dims a dice that is not active
// Shared: sound "DiceRoll".

#include "platform/Screen.h"

#include <array>

namespace tavorin {

class LudoGameController;

class GameDiceController {
public:
    static constexpr double kRollSeconds = 0.5;

    GameDiceController(LudoGameController& controller, ElementSet& screen, int screenPosition);

    void EnableShot();
    void DisableShot();
    void EnableDiceShadow();
    void DisableDiceShadow();
    // The local player's roll, on a tap.
    void RollDice();
    void RollDiceBot(int value);
    void RollDiceStart(int value);
    // The services' value for the roll this dice asked for.
    void ReceiveValue(int value);
    // The turn moved on before the services' value came: the waiting roll stops, unplayed.
    void AbandonRoll();
    // The roll animation has ended.
    void SetDiceValue();
    // The roll animation is running with its value known: the roll has not been played yet.
    bool Rolling() const;
    // A tap asked the services for a value that has not come yet: nothing is being played.
    bool AwaitingValue() const { return awaiting_; }

    bool isMyDice = false;
    int steps = 0;
    int player = 1;
    int ScreenPosition() const { return position_; }
    ButtonElement& button() const { return *button_; }

private:
    void PlayRoll();
    void RollEnded();

    LudoGameController& controller_;
    int position_;
    ButtonElement* button_;
    PictureElement* diceValueObject_;
    AnimationElement* diceAnim_;
    PictureElement* arrowObject_;
    PictureElement* notInteractable_;
    SoundElement* rollSound_;
    bool awaiting_ = false;
};

}  // namespace tavorin
