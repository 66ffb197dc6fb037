#pragma once
// The whole board as one text, by seat index and by the shared squares (as SharedBoardText
// names them), so that the services can hand their board to a client whose board went out
// of step, and that client can lay it on its own screen positions.
//
//   text   := "B1" ("|" seat){seats} ("|" square)*
//   seat   := lock finished ":" pawn "," pawn "," pawn "," pawn
//   lock   := "O" (the home lock is open) | "L"
//   pawn   := path index ("-1" in the base, else 0..56) ["j" partner's pawn index] ["*" main]
//   square := ("C" two digits 00..51 | "H" seat "." 0..5) "=" member ("," member)*
//   member := seat "." pawn index
//
// A square lists its pawns in arrival order; every pawn on the board is listed once, on the
// square of its path index. Received text is outside input: the decoder takes exactly this
// shape and refuses a board that breaks the board's invariants (BoardInconsistency) or is
// otherwise inconsistent (a listing that misses a pawn, more finished pawns than pawns home).

#include "rules/BoardState.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavorin {

// The screen position each seat index takes on the receiving client (entries past the seat
// count are not read).
using SeatPositions = std::array<int, board::kPositions>;

// `state` is a settled board (no pawn in flight) with `seats` seats placed.
std::string EncodeBoardTransfer(const BoardState& state, int seats);

// The board of `text` on a client that places seat s at `positionOf[s]`: the pawns of the
// positions without a seat stay unplaced in their base. Nothing when the text is longer than
// kMaxBoardText, malformed, for another seat count, or not a consistent board, or when
// `positionOf` does not give each seat its own position.
std::optional<BoardState> DecodeBoardTransfer(std::string_view text, int seats, const SeatPositions& positionOf);

}  // namespace tavorin
