#pragma once
// One pawn: a view over its entry in the board's state, its pictures on the match screen,
// and its moves: the move test, the hops square by square through the Tweener, and the
// arrival. Every rule decision is a call into rules/LudoRules.h.
//
// Screen elements of pawn <i> of screen position <p> (drawn with the pawn, so only their
// visibility and the tap target's state matter):
//   "Pawn<p>_<i>"             picture  the pawn
//   "Pawn<p>_<i>Top"          picture  top of a single pawn
//   "Pawn<p>_<i>TopMultiple"  picture  top of a joint
//   "Pawn<p>_<i>Highlight"    picture  marker on a pawn the local player may move
//   "Pawn<p>_<i>Button"       button   the tap target; a tap makes the move
// Shared by all pawns: sounds "PawnStep0".."PawnStep2", "PawnKilled", "PawnInHome".

#include "ludo/Tweener.h"
#include "platform/Geometry.h"
#include "platform/Screen.h"
#include "rules/BoardState.h"

#include <array>

namespace tavorin {

class LudoBoard;
class LudoGameController;
class LudoPathObjectController;

class LudoPawnController {
public:
    static constexpr float singlePathSpeed = 0.13f;
    static constexpr float MoveToStartPositionSpeed = 0.25f;
    static constexpr int kStepSounds = 3;

    LudoPawnController(LudoBoard& board, board::PawnId id, PictureElement& picture);

    board::PawnId Id() const { return id_; }
    // The pawn's position 0 to 3 in its seat's pawn array.
    int index() const { return board::IndexOf(id_); }
    int ScreenPosition() const { return board::PositionOf(id_); }
    int playerIndex() const;
    void SetPlayerIndex(int seat);

    int currentPosition() const;
    bool isOnBoard() const;
    static constexpr int pathLength() { return board::kPathLength; }
    LudoPathObjectController& Path(int pathIndex) const;
    LudoPawnController* pawnInJoint() const;
    bool mainInJoint() const;
    bool CanMakeJoint() const;

    // Lays out the first `otherCount` pawns listed on the square at `currentPosition` of
    // this pawn's path: a centred row, smaller the more pawns share it, the local player's
    // pawns drawn last (on top).
    void RepositionPawns(int otherCount, int currentPosition) const;

    // The match screen starts: the pawn finds its move controller and screen elements.
    void Bind(LudoGameController& controller, ElementSet& screen);

    // The move test; a pawn that may move is highlighted.
    bool CheckIfCanMove(int steps);
    // The move test alone, highlighting nothing (for received moves).
    bool CanMove(int steps) const;
    // A move chosen on this client: announced to the others, then made.
    void MakeMove();
    // A move replayed (a bot's, or one received from another client).
    void MakeMovePC();
    void GoToStartPosition();
    void MoveBySteps(int steps);
    // The last hop has ended: the landing rules and the turn follow-up.
    void MoveFinished();
    // Back to the base, with the joint partner. `callEnd` has no effect.
    void GoToInitPosition(bool callEnd);
    // The board's state was replaced: the pawn stops any glide and shows what the state
    // says, unhighlighted: in its base place, or (laid out by the board after this) on its
    // square, with the top of a joint or of a single pawn.
    void ShowAtRest();
    void Highlight(bool active);
    bool IsHighlighted() const;
    int GetMoveScore(int steps) const;

    PictureElement& picture() const { return *picture_; }
    // Taken from the picture when the match screen starts.
    Vec2 initPosition;
    Vec2 initScale{1, 1};
    // The last move of this pawn was started by the local player.
    bool myTurn = false;
    int currentAudioSource = 0;

private:
    void StartMovement();
    void Hop(Vec2 from, Vec2 to, double duration, double delay, bool last, bool sound);
    void PlayStepSound();
    void ShowJointTop(bool joint);
    // The pictures of a pawn that the rules just sent home.
    void AnimateSentHome();

    LudoBoard* board_;
    board::PawnId id_;
    PictureElement* picture_;
    LudoGameController* controller_ = nullptr;
    ElementSet* screen_ = nullptr;
    PictureElement* top_ = nullptr;
    PictureElement* topMultiple_ = nullptr;
    PictureElement* highlight_ = nullptr;
    ButtonElement* button_ = nullptr;
    Tweener::Handle returnGlide_ = 0;
};

}  // namespace tavorin
