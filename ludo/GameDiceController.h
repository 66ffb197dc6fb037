#pragma once
// The dice of one screen position: the roll (tap for the local player, a given value for
// bots and for rolls received from other clients), the roll animation and the face.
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
    // The roll animation has ended.
    void SetDiceValue();
    // The roll animation is running: the roll has not been played yet.
    bool Rolling() const;

    bool isMyDice = false;
    int steps = 0;
    int player = 1;
    int ScreenPosition() const { return position_; }
    ButtonElement& button() const { return *button_; }

private:
    LudoGameController& controller_;
    int position_;
    ButtonElement* button_;
    PictureElement* diceValueObject_;
    AnimationElement* diceAnim_;
    PictureElement* arrowObject_;
    PictureElement* notInteractable_;
    SoundElement* rollSound_;
};

}  // namespace tavorin
