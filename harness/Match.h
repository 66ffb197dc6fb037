#pragma once
// What the simulator's tables share: the set-up of one headless match, its record, the
// turn order, the bot lists a room would carry, and the board checks.

#include "config/GameTypes.h"
#include "rules/BoardState.h"
#include "rules/MatchEnd.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tavorin {
class Random;
}

namespace tavorin::sim {

struct TableSetup {
    MyGameMode mode = MyGameMode::Classic;
    int seats = 4;  // 2 or 4
    std::vector<int> botDiceValues;
    std::vector<float> botDelays;
    int firstSeat = 0;
    int localSeat = -1;  // the scripted local player's seat; -1 when every seat is a bot
    int turnCap = 5000;
    bool checkInvariants = true;
};

struct MatchRecord {
    std::vector<int> placings;  // seats in the order they finished, the last one included
    int turns = 0;
    int rolls = 0;
    int moves = 0;
    int captures = 0;
    int jointsFormed = 0;
    bool turnCapReached = false;
    // The match ended on a board no move could change (rules/MatchEnd.h): the seats still
    // playing took the places left in the dead board's order, none of them by finishing.
    bool deadBoard = false;
    std::string error;  // the first broken invariant or script problem; empty when none
    std::uint64_t digest = 1469598103934665603ull;  // every roll and move, in order

    // FNV-1a over the eight bytes of `value`, low byte first. The values mixed are small:
    // once the remaining bytes are all zero their xors change nothing, so the rest of the
    // multiplications are one multiplication by the prime's power.
    void Mix(std::uint64_t value) {
        // The fast path's rolls take one byte and its moves two.
        if (value < 0x100) {
            digest = (digest ^ value) * kPrimePowers[8];
            return;
        }
        if (value < 0x10000) {
            digest = (digest ^ (value & 0xFF)) * kPrime;
            digest = (digest ^ (value >> 8)) * kPrimePowers[7];
            return;
        }
        int i = 0;
        for (; i < 8 && value != 0; ++i) {
            digest ^= value & 0xFF;
            digest *= kPrime;
            value >>= 8;
        }
        digest *= kPrimePowers[8 - i];
    }
    int Winner() const { return placings.empty() ? -1 : placings.front(); }

private:
    static constexpr std::uint64_t kPrime = 1099511628211ull;
    static constexpr std::array<std::uint64_t, 9> kPrimePowers = [] {
        std::array<std::uint64_t, 9> powers{};
        powers[0] = 1;
        for (int k = 1; k < 9; ++k) powers[k] = powers[k - 1] * kPrime;
        return powers;
    }();
};

// The screen position of a seat: the local seat (or seat 0) at the bottom; with two seats
// the second sits opposite.
int PositionOfSeat(int seat, int seats, int bottomSeat);

// The next seat after `current` that has not finished; `current` itself when it is the
// only one left.
// `finished` is indexed by seat: a std::vector<bool>, or a fixed array on the fast path.
template <class Finished>
int NextSeat(int current, int seats, const Finished& finished) {
    // No division: the turn passes on at every turn of the fast path.
    int seat = current;
    for (int k = 1; k <= seats; ++k) {
        seat = (seat + 1) & -static_cast<int>(seat + 1 < seats);  // seat + 1, or 0 past the last
        if (!finished[seat]) return seat;
    }
    return current;
}

// Seat `seat` has finished: it takes the next place, and when only one seat is left that seat
// takes the last. True when the match is over.
template <class Finished>
bool RecordFinish(MatchRecord& record, Finished& finished, int seat, int seats) {
    finished[seat] = true;
    record.placings.push_back(seat);
    int left = 0;
    int last = -1;
    for (int s = 0; s < seats; ++s) {
        if (!finished[s]) {
            ++left;
            last = s;
        }
    }
    if (left > 1) return false;
    if (last >= 0) record.placings.push_back(last);
    return true;
}

// The board is dead as a turn is about to start: the seats still playing take the places
// left, in rules::DeadBoardStanding order, and the match is over.
template <class Finished>
void RecordDeadBoard(MatchRecord& record, const Finished& finished, const BoardState& state, int seats) {
    rules::SeatsPlaying playing{};
    for (int s = 0; s < seats; ++s) playing[s] = !finished[s];
    const rules::Standing standing = rules::DeadBoardStanding(state, playing);
    for (int i = 0; i < standing.count; ++i) record.placings.push_back(standing.seats[i]);
    record.deadBoard = true;
}

// Bot lists as a room carries them (generated and decoded as the room's "bt" text): 100 dice
// values that are never 2, and 100 pauses between 2 and 2.5 seconds.
void MakeBotLists(Random& random, std::vector<int>& dice, std::vector<float>& delays);

// Checks the board at a quiet moment (no pawn in flight). Returns the first problem found,
// empty when none: a pawn listed on two squares or twice, a square listing a pawn that
// stands elsewhere, a pawn on the board listed nowhere, a joint link that is not a pair of
// two pawns of one seat on one square, a finished count that disagrees with the pawns home.
std::string CheckBoard(const BoardState& state);

// The board in a stable text form: each seat's four path indices, each occupied square's
// pawn list in order (as seat.index), joints marked with '*' on the main member.
std::string BoardText(const BoardState& state, int seats);

}  // namespace tavorin::sim
