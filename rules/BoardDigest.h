#pragma once
// The board in terms every client of a match shares. Each client places the seats on the
// screen positions around its own player, so two clients' BoardStates name the same pawn
// differently; these describe the board by seat index and by the shared squares counted
// from seat 0's start square, so two clients (and the services) hold the same board exactly
// when their texts, or their digests, are equal.

#include "rules/BoardState.h"

#include <cstdint>
#include <string>

namespace tavorin {

// For each seat, its pawns' path indices; for each occupied square, its pawns in list order
// with the main member of a joint marked; for each seat, whether its home lock is open. The
// finished-pawn count is left out: only the client that made a move keeps it.
std::string SharedBoardText(const BoardState& state, int seats);

// A 64-bit digest of the content SharedBoardText describes, built without the text: equal
// texts give equal digests. Cheap enough for every turn of every match on a service node.
std::uint64_t SharedBoardDigest(const BoardState& state, int seats);

}  // namespace tavorin
