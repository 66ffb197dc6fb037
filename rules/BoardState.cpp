#include "rules/BoardState.h"

namespace tavorin {

SquareLayout LayoutSquare(const BoardState& state, board::SquareId square, int count, int localSeat) {
    SquareLayout layout;
    const SquarePawns& pawns = state.squares[square];
    if (count > pawns.Count()) count = pawns.Count();
    if (count <= 0) return layout;
    layout.count = count;

    // Local pawns are appended, others inserted at the front.
    int front = 0;
    std::array<board::PawnId, SquarePawns::kCapacity> others{};
    std::array<board::PawnId, SquarePawns::kCapacity> locals{};
    int localCount = 0;
    for (int i = 0; i < count; ++i) {
        const board::PawnId pawn = pawns[i];
        if (state.pawns[pawn].seat == localSeat) {
            locals[localCount++] = pawn;
        } else {
            others[front++] = pawn;
        }
    }
    int k = 0;
    for (int i = front - 1; i >= 0; --i) layout.order[k++] = others[i];
    for (int i = 0; i < localCount; ++i) layout.order[k++] = locals[i];

    const float n = static_cast<float>(count);
    const float spacing = 20.0f / n;
    for (int i = 0; i < count; ++i) {
        layout.offsetX[i] = spacing * static_cast<float>(i) + spacing / 2 - n * spacing / 2;
    }
    // 1.05 - 0.05·n, written so that one pawn gets exactly its full scale.
    layout.scale = (21.0f - n) / 20.0f;
    return layout;
}

}  // namespace tavorin
