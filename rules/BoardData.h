#pragma once
// The board data of the conventional cross-shaped board, drawn on a 15 × 15 grid: a loop
// of 52 shared squares, and per screen position a 57-entry path that runs 51 of them from
// the position's start square and then its own six home-column entries, the last of which
// is home. The four start squares and the four star squares are protected, and so is each
// home column: only its owner's pawns ever enter it, and no joint may form there (a joint
// on the home square would bar the seat's remaining pawns from finishing).
//
// Screen position 0 is the bottom; the turn travels clockwise on screen, so positions
// 1, 2, 3 are left, top and right. Each position's squares are the bottom's turned by
// 90° per position about the board's centre.

#include "platform/Assert.h"
#include "platform/Geometry.h"

#include <array>
#include <cstdint>

namespace tavorin::board {

constexpr int kPositions = 4;        // screen positions, also the most seats
constexpr int kPawnsPerSeat = 4;
constexpr int kPawnCount = kPositions * kPawnsPerSeat;
constexpr int kCommonSquares = 52;
constexpr int kHomeColumn = 6;       // the last six path entries, home included
constexpr int kPathLength = 57;      // 51 shared squares and the home column
constexpr int kSquareCount = kCommonSquares + kPositions * kHomeColumn;
constexpr int kStartSpacing = 13;    // shared squares between two start squares
constexpr int kStarOffset = 8;       // a star square lies this far past each start square

constexpr float kCell = 24.0f;             // board units per grid cell
constexpr float kBoardWidth = 15 * kCell;  // the board's own width, for fitting

using SquareId = std::int8_t;  // 0..51 shared loop, then each position's home column
using PawnId = std::int8_t;    // screen position × 4 + pawn index

constexpr int PositionOf(PawnId pawn) { return pawn / kPawnsPerSeat; }
constexpr int IndexOf(PawnId pawn) { return pawn % kPawnsPerSeat; }
constexpr PawnId MakePawnId(int position, int index) {
    return static_cast<PawnId>(position * kPawnsPerSeat + index);
}

// The square at `pathIndex` (0..56) of the path of screen position `position`.
constexpr SquareId PathSquare(int position, int pathIndex) {
    TAVORIN_ASSERT(position >= 0 && position < kPositions);
    TAVORIN_ASSERT(pathIndex >= 0 && pathIndex < kPathLength);
    constexpr int shared = kPathLength - kHomeColumn;  // 51
    if (pathIndex < shared) {
        return static_cast<SquareId>((position * kStartSpacing + pathIndex) % kCommonSquares);
    }
    return static_cast<SquareId>(kCommonSquares + position * kHomeColumn + (pathIndex - shared));
}
constexpr bool IsHomeColumn(SquareId square) { return square >= kCommonSquares; }
constexpr bool IsProtected(SquareId square) {
    if (IsHomeColumn(square)) return true;
    const int offset = square % kStartSpacing;  // start squares and star squares
    return offset == 0 || offset == kStarOffset;
}

// PathSquare and IsProtected as tables, for the rule functions' inner loops: a lookup instead
// of a division per square. Built from the functions above, so the board is described once.
static_assert(kPawnsPerSeat == 4, "PathOf divides by a shift");
struct PathTable {
    std::array<std::array<SquareId, kPathLength>, kPositions> squares{};
    std::array<bool, kSquareCount> isProtected{};
};
constexpr PathTable MakePathTable() {
    PathTable table;
    for (int position = 0; position < kPositions; ++position) {
        for (int i = 0; i < kPathLength; ++i) table.squares[position][i] = PathSquare(position, i);
    }
    for (int square = 0; square < kSquareCount; ++square) table.isProtected[square] = IsProtected(static_cast<SquareId>(square));
    return table;
}
inline constexpr PathTable kPathTable = MakePathTable();

// The path of a pawn's screen position: entry i is PathSquare(PositionOf(pawn), i).
// `pawn` is a pawn of the board (0..15), so its position is a shift, not a signed division.
constexpr const std::array<SquareId, kPathLength>& PathOf(PawnId pawn) {
    TAVORIN_ASSERT(pawn >= 0 && pawn < kPawnCount);
    return kPathTable.squares[static_cast<std::uint8_t>(pawn) >> 2];
}
constexpr bool IsProtectedSquare(SquareId square) {
    TAVORIN_ASSERT(square >= 0 && square < kSquareCount);
    return kPathTable.isProtected[square];
}

// The square's centre in board units (origin top-left, y down).
Vec2 SquareCenter(SquareId square);
// Grid cell (column, row) of a square, for drawing the board picture.
std::array<int, 2> SquareCell(SquareId square);
// Where pawn `index` of `position` waits in its base.
Vec2 BasePlace(int position, int index);
// The centre of the base area of `position`, and of the board.
Vec2 BaseCenter(int position);
Vec2 BoardCenter();

// Uniform scale that makes the board as wide as the reference frame.
constexpr float FitScale(float referenceWidth, float boardWidth = kBoardWidth) {
    return boardWidth > 0 ? referenceWidth / boardWidth : 1.0f;
}

}  // namespace tavorin::board
