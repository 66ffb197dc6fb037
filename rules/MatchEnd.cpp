/*
 * Detects a board on which no playing seat can move, and ranks the seats left on it. The
 * dead-board test asks CanMove about pawns of playing seats, trying only the values in a seat's
 * mask; BotDiceValues builds such a mask from a roll list, and MovingValues reports one for the
 * whole board. DeadBoardStanding orders the playing seats by the totals TravelOf adds up. No state
 * is kept between calls.
 */
#include "rules/MatchEnd.h"

#include <algorithm>

namespace tavorin::rules {

// Only positions below both `pauses` and the list's size count, and repeats set the same bit: {6,
// 3, 6} with 2 pauses gives bits 6 and 3, 0x48.
unsigned BotDiceValues(const std::vector<int>& diceValues, std::size_t pauses) {
    unsigned values = 0;
    if (diceValues.empty()) return values;
    for (std::size_t i = 0; i < pauses && i < diceValues.size(); ++i) {
        const int value = diceValues[i];
        if (value >= 1 && value <= 6) values |= 1u << value;
    }
    return values;
}

bool BoardIsDead(const BoardState& state, const RuleSet& rules, const SeatsPlaying& playing, const SeatDice& dice) {
    bool anyPlaying = false;
    // A pawn in its base leaves on a 6, so a board with one is alive for a seat that can roll
    // one: looked at first, it settles most boards without a move test.
    for (board::PawnId pawn = 0; pawn < board::kPawnCount; ++pawn) {
        const PawnState& p = state.pawns[pawn];
        if (p.seat < 0 || p.seat >= board::kPositions || !playing[p.seat]) continue;
        anyPlaying = true;
        if (p.position < 0 && (dice[p.seat] & (1u << 6)) != 0) return false;
    }
    // Without this, a board with no playing seat would pass through the second loop untouched and
    // count as dead.
    if (!anyPlaying) return false;
    for (board::PawnId pawn = 0; pawn < board::kPawnCount; ++pawn) {
        const PawnState& p = state.pawns[pawn];
        // The range test on the seat must come first, because the seat then indexes `playing` and
        // `dice`.
        if (p.seat < 0 || p.seat >= board::kPositions || !playing[p.seat] || p.position == kHome) continue;
        for (int value = 1; value <= 6; ++value) {
            if ((dice[p.seat] & (1u << value)) != 0 && CanMove(state, rules, pawn, value)) return false;
        }
    }
    return true;
}

bool BoardIsDead(const BoardState& state, const RuleSet& rules, const SeatsPlaying& playing) {
    SeatDice every{};
    every.fill(kEveryValue);
    return BoardIsDead(state, rules, playing, every);
}

unsigned MovingValues(const BoardState& state, const RuleSet& rules, const SeatsPlaying& playing) {
    unsigned values = 0;
    for (board::PawnId pawn = 0; pawn < board::kPawnCount; ++pawn) {
        const PawnState& p = state.pawns[pawn];
        if (p.seat < 0 || p.seat >= board::kPositions || !playing[p.seat]) continue;
        for (int value = 1; value <= 6; ++value) {
            if (CanMove(state, rules, pawn, value)) values |= 1u << value;
        }
    }
    return values;
}

SeatTravel TravelOf(const BoardState& state, int seat) {
    SeatTravel travel;
    for (board::PawnId pawn = 0; pawn < board::kPawnCount; ++pawn) {
        const PawnState& p = state.pawns[pawn];
        if (p.seat != seat || p.position < 0) continue;
        travel.squaresTravelled += p.position + 1;
        if (p.position == kHome) ++travel.pawnsHome;
    }
    return travel;
}

Standing DeadBoardStanding(const BoardState& state, const SeatsPlaying& playing) {
    Standing standing;
    std::array<SeatTravel, board::kPositions> travel{};
    for (int s = 0; s < board::kPositions; ++s) {
        if (!playing[s]) continue;
        travel[s] = TravelOf(state, s);
        standing.seats[standing.count++] = s;
    }
    // Seats were added in ascending order, so the stable sort leaves full ties with the lower seat
    // first. Only the first `count` entries are sorted; the rest are unused zeros.
    std::stable_sort(standing.seats.begin(), standing.seats.begin() + standing.count, [&travel](int a, int b) {
        if (travel[a].pawnsHome != travel[b].pawnsHome) return travel[a].pawnsHome > travel[b].pawnsHome;
        return travel[a].squaresTravelled > travel[b].squaresTravelled;
    });
    return standing;
}

}  // namespace tavorin::rules
