#include "rules/BoardData.h"

namespace tavorin::board {
namespace {

struct Cell {
    int col, row;
};

// Turns a cell by 90° clockwise on screen about the centre cell (7, 7), `times` times.
constexpr Cell Turn(Cell c, int times) {
    for (int i = 0; i < times; ++i) c = Cell{14 - c.row, c.col};
    return c;
}

// The shared loop, starting at the bottom position's start square and running clockwise.
constexpr std::array<Cell, kCommonSquares> MakeLoop() {
    std::array<Cell, kCommonSquares> loop{};
    int n = 0;
    // One quarter of the loop: up the bottom arm, left along the left arm, and the
    // left arm's far end; the other three quarters are its turns.
    constexpr std::array<Cell, kStartSpacing> quarter{{{6, 13}, {6, 12}, {6, 11}, {6, 10}, {6, 9},
                                                       {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8},
                                                       {0, 8}, {0, 7}, {0, 6}}};
    for (int q = 0; q < kPositions; ++q) {
        for (const Cell c : quarter) loop[n++] = Turn(c, q);
    }
    return loop;
}

constexpr auto kLoop = MakeLoop();

// The bottom position's home column: up the middle of the bottom arm, home in the centre.
constexpr std::array<Cell, kHomeColumn> kHomeColumnCells{{{7, 13}, {7, 12}, {7, 11}, {7, 10}, {7, 9}, {7, 8}}};

}  // namespace

std::array<int, 2> SquareCell(SquareId square) {
    if (!IsHomeColumn(square)) return {kLoop[square].col, kLoop[square].row};
    const int position = (square - kCommonSquares) / kHomeColumn;
    const Cell c = Turn(kHomeColumnCells[(square - kCommonSquares) % kHomeColumn], position);
    return {c.col, c.row};
}

Vec2 SquareCenter(SquareId square) {
    const auto cell = SquareCell(square);
    return {(cell[0] + 0.5f) * kCell, (cell[1] + 0.5f) * kCell};
}

Vec2 BoardCenter() { return {7.5f * kCell, 7.5f * kCell}; }

namespace {
Vec2 TurnPoint(Vec2 p, int times) {
    const Vec2 c = BoardCenter();
    for (int i = 0; i < times; ++i) {
        const Vec2 d = p - c;
        p = Vec2{c.x - d.y, c.y + d.x};
    }
    return p;
}
}  // namespace

Vec2 BaseCenter(int position) {
    // The bottom position's base is the bottom-left 6 × 6 corner.
    return TurnPoint(Vec2{3.0f * kCell, 12.0f * kCell}, position);
}

Vec2 BasePlace(int position, int index) {
    const Vec2 offset{(index % 2 == 0 ? -1.0f : 1.0f) * kCell, (index < 2 ? -1.0f : 1.0f) * kCell};
    return TurnPoint(Vec2{3.0f * kCell, 12.0f * kCell} + offset, position);
}

}  // namespace tavorin::board
