/*
 * Checks a BoardState for contradictions and works out how the pawns on one square are drawn.
 * BoardInconsistency walks the square lists first and records where it found each pawn, then uses
 * that record while checking pawns and joints, and ends with the seats. It stops at the first
 * problem and returns it as text. LayoutSquare is independent of that check; both only read the
 * state.
 */
#include "rules/BoardState.h"

namespace tavorin {

std::optional<std::string> BoardInconsistency(const BoardState& state) {
    using board::PawnId;
    // -1 means listed nowhere, which is legal for a pawn in its base or still moving.
    std::array<board::SquareId, board::kPawnCount> listedOn{};
    listedOn.fill(-1);
    for (int square = 0; square < board::kSquareCount; ++square) {
        for (const PawnId pawn : state.squares[square]) {
            const std::string where = "pawn " + std::to_string(pawn) + " on square " + std::to_string(square);
            // Has to come before the pawn number is used as an index below.
            if (pawn < 0 || pawn >= board::kPawnCount) return where + ": no such pawn";
            if (listedOn[pawn] >= 0) return where + ": listed a second time";
            listedOn[pawn] = static_cast<board::SquareId>(square);
            if (state.pawns[pawn].position < 0) return where + ": listed while in its base";
            if (state.SquareOf(pawn) != square) return where + ": its position is square " + std::to_string(state.SquareOf(pawn));
        }
    }
    for (PawnId pawn = 0; pawn < board::kPawnCount; ++pawn) {
        const PawnState& p = state.pawns[pawn];
        const std::string who = "pawn " + std::to_string(pawn);
        if (p.position < -1 || p.position >= board::kPathLength) return who + ": position " + std::to_string(p.position);
        if (p.seat < -1 || p.seat >= board::kPositions) return who + ": seat " + std::to_string(p.seat);
        if (p.partner < 0) {
            if (p.mainInJoint) return who + ": main member of no joint";
            continue;
        }
        if (p.partner >= board::kPawnCount || p.partner == pawn) return who + ": partner " + std::to_string(p.partner);
        const PawnState& q = state.pawns[p.partner];
        if (q.partner != pawn) return who + ": its partner " + std::to_string(p.partner) + " names another";
        if (q.seat != p.seat) return who + ": joint with another seat's pawn";
        if (q.mainInJoint == p.mainInJoint) return who + ": its joint has " + (p.mainInJoint ? "two main members" : "no main member");
        // The squares are compared only when both members are listed, because a member in flight
        // has a position but no listing yet.
        if (listedOn[pawn] >= 0 && listedOn[p.partner] >= 0 && listedOn[pawn] != listedOn[p.partner]) {
            return who + ": joint split over two squares";
        }
    }
    for (int seat = 0; seat < board::kPositions; ++seat) {
        const int finished = state.seats[seat].finishedPawns;
        if (finished < 0 || finished > board::kPawnsPerSeat) {
            return "seat " + std::to_string(seat) + ": " + std::to_string(finished) + " finished pawns";
        }
    }
    return std::nullopt;
}

SquareLayout LayoutSquare(const BoardState& state, board::SquareId square, int count, int localSeat) {
    SquareLayout layout;
    const SquarePawns& pawns = state.squares[square];
    // A smaller count lays out only the oldest pawns; a larger one is cut to the list. Zero or
    // less gives the default layout with no pawns and scale 1.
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
    // With other seats' pawns A and C and local pawns B and D listed as A, B, C, D, the order
    // becomes C, A, B, D.
    int k = 0;
    for (int i = front - 1; i >= 0; --i) layout.order[k++] = others[i];
    for (int i = 0; i < localCount; ++i) layout.order[k++] = locals[i];

    const float n = static_cast<float>(count);
    // The pawns share a width of 20 units centred on the square: one pawn gets offset 0, two get
    // -5 and 5, four get -7.5, -2.5, 2.5 and 7.5.
    const float spacing = 20.0f / n;
    for (int i = 0; i < count; ++i) {
        layout.offsetX[i] = spacing * static_cast<float>(i) + spacing / 2 - n * spacing / 2;
    }
    // 1.05 - 0.05·n, written so that one pawn gets exactly its full scale.
    layout.scale = (21.0f - n) / 20.0f;
    return layout;
}

}  // namespace tavorin
