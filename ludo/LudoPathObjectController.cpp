/*
 * Adds and removes pawn ids in the board state's list for one square; the pictures stay untouched.
 */
#include "ludo/LudoPathObjectController.h"

#include "ludo/LudoPawnController.h"

namespace tavorin {

void LudoPathObjectController::AddPawn(const LudoPawnController& pawn) { state_->squares[id_].Add(pawn.Id()); }

void LudoPathObjectController::RemovePawn(const LudoPawnController& pawn) { state_->squares[id_].Remove(pawn.Id()); }

}  // namespace tavorin
