/*
 * Supplies the simulator's tables with seat positions, bot lists and two readings of a BoardState.
 * CheckBoard() holds the two ways the state records a pawn, the square lists and the pawn's own
 * entry, against each other and stops at the first disagreement. BoardText() prints the same data
 * without judging it, and neither changes the state.
 */
#include "harness/Match.h"

#include "ludo/MatchState.h"
#include "rules/BotMoves.h"

#include "platform/Random.h"
#include "rules/LudoRules.h"

namespace tavorin::sim {

// Counts seats round from the bottom one; adding `seats` keeps the remainder from going negative.
// With four seats and seat 1 at the bottom, seat 0 gives (0 - 1 + 4) % 4 = 3. With two, the other
// seat gives 1 * 2 = 2.
int PositionOfSeat(int seat, int seats, int bottomSeat) {
    const int relative = (seat - bottomSeat + seats) % seats;
    return seats == 2 ? relative * 2 : relative;
}

void MakeBotLists(Random& random, std::vector<int>& dice, std::vector<float>& delays) {
    // Through the text a room carries, so a simulated table plays exactly what a real one would.
    BotMoves moves = ExtractBotMoves(GenerateBotMoves(random, MatchTable::playerTime)).value();
    dice = std::move(moves.diceValues);
    delays = std::move(moves.delays);
}

std::string CheckBoard(const BoardState& state) {
    std::array<int, board::kPawnCount> listed{};
    for (int sq = 0; sq < board::kSquareCount; ++sq) {
        for (const board::PawnId pawn : state.squares[sq]) {
            ++listed[pawn];
            if (state.SquareOf(pawn) != sq) {
                return "square " + std::to_string(sq) + " lists pawn " + std::to_string(pawn) + " that is elsewhere";
            }
        }
    }
    std::array<int, board::kPositions> home{};
    for (int p = 0; p < board::kPawnCount; ++p) {
        const PawnState& pawn = state.pawns[p];
        auto name = [p] { return "pawn " + std::to_string(p); };
        // A pawn on two different squares has already failed above, since SquareOf() can match
        // just one of them, so a count over 1 means one square lists it twice.
        if (listed[p] > 1) return name() + " is listed " + std::to_string(listed[p]) + " times";
        // A negative position means the base, where a pawn may have no square, no board flag and
        // no partner.
        if (pawn.position < 0) {
            if (listed[p] != 0 || pawn.isOnBoard || pawn.partner >= 0) return name() + " is in its base and on the board";
            continue;
        }
        if (listed[p] == 0) return name() + " is on the board and listed on no square";
        if (pawn.seat < 0) return name() + " is not in play but on the board";
        if (pawn.position == rules::kHome) ++home[pawn.seat];
        if (pawn.partner >= 0) {
            const PawnState& other = state.pawns[pawn.partner];
            // Both links must point at each other, and exactly one of the two pawns carries
            // mainInJoint.
            if (other.partner != p || other.seat != pawn.seat ||
                state.SquareOf(pawn.partner) != state.SquareOf(static_cast<board::PawnId>(p)) ||
                other.mainInJoint == pawn.mainInJoint) {
                return name() + " has a joint link that is not a pair on one square";
            }
        } else if (pawn.mainInJoint) {
            return name() + " is marked main member of no joint";
        }
    }
    for (int s = 0; s < board::kPositions; ++s) {
        if (state.seats[s].finishedPawns != home[s]) {
            return "seat " + std::to_string(s) + " counts " + std::to_string(state.seats[s].finishedPawns) +
                   " pawns home, " + std::to_string(home[s]) + " are";
        }
    }
    return {};
}

std::string BoardText(const BoardState& state, int seats) {
    std::array<std::array<int, board::kPawnsPerSeat>, board::kPositions> indices{};
    // Entries that no seated pawn fills stay at -1.
    for (auto& row : indices) row.fill(-1);
    for (int p = 0; p < board::kPawnCount; ++p) {
        const PawnState& pawn = state.pawns[p];
        if (pawn.seat >= 0) indices[pawn.seat][board::IndexOf(static_cast<board::PawnId>(p))] = pawn.position;
    }
    std::string out;
    for (int s = 0; s < seats; ++s) {
        out += "  seat " + std::to_string(s) + ":";
        for (const int i : indices[s]) out += " " + std::to_string(i);
        out += "\n";
    }
    out += "  squares:";
    bool any = false;
    for (int sq = 0; sq < board::kSquareCount; ++sq) {
        if (state.squares[sq].Empty()) continue;
        any = true;
        out += " " + std::to_string(sq) + "[";
        bool first = true;
        for (const board::PawnId pawn : state.squares[sq]) {
            if (!first) out += ",";
            first = false;
            out += std::to_string(state.pawns[pawn].seat) + "." + std::to_string(board::IndexOf(pawn));
            // The main member of a joint, seat 2 and index 1, prints as 2.1*.
            if (state.pawns[pawn].mainInJoint) out += "*";
        }
        out += "]";
    }
    if (!any) out += " none";
    out += "\n";
    return out;
}

}  // namespace tavorin::sim
