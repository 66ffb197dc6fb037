/*
 * Describes a board independently of which screen position each client gives which seat. MapSeats
 * reads the seating, and both public functions use it to rename squares: shared ones are counted
 * from seat 0's start square, home-column ones go by seat. SharedBoardText spells the result out,
 * while SharedBoardDigest feeds seats, shared squares, home columns and home locks, in that order,
 * into Fnv. A fact added to one function has to be added to the other, or comparing digests no
 * longer stands in for comparing texts.
 */
#include "rules/BoardDigest.h"

#include <array>
#include <map>

namespace tavorin {
namespace {

// The seat of each screen position (-1 for a position without one) and the position of seat 0.
struct SeatMap {
    std::array<int, board::kPositions> seatAt{};
    int zeroPosition = 0;
};

// The seat is read from pawn 0 of each position, so the four pawns of a position must carry the
// same seat. Without a seat 0, zeroPosition stays 0 and shared squares count from the bottom
// position's start.
SeatMap MapSeats(const BoardState& state) {
    SeatMap map;
    for (int p = 0; p < board::kPositions; ++p) {
        map.seatAt[p] = state.pawns[board::MakePawnId(p, 0)].seat;
        if (map.seatAt[p] == 0) map.zeroPosition = p;
    }
    return map;
}

// FNV-1a over small integers.
class Fnv {
public:
    // Eight bytes go in per value, lowest first, so the result does not depend on the host's byte
    // order.
    void Add(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            hash_ ^= (value >> (8 * i)) & 0xFF;
            hash_ *= 1099511628211ull;
        }
    }
    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = 1469598103934665603ull;
};

}  // namespace

std::string SharedBoardText(const BoardState& state, int seats) {
    const SeatMap map = MapSeats(state);
    std::string out;
    for (int s = 0; s < seats; ++s) {
        out += "seat " + std::to_string(s) + ":";
        for (int p = 0; p < board::kPositions; ++p) {
            if (map.seatAt[p] != s) continue;
            for (int i = 0; i < board::kPawnsPerSeat; ++i) {
                out += " " + std::to_string(state.pawns[board::MakePawnId(p, i)].position);
            }
        }
        out += "\n";
    }
    // Sorting by key makes the line order independent of this client's square numbers; the zero
    // padding of the shared keys keeps C02 ahead of C10.
    std::map<std::string, std::string> squares;
    for (int sq = 0; sq < board::kSquareCount; ++sq) {
        if (state.squares[sq].Empty()) continue;
        std::string key;
        if (sq < board::kCommonSquares) {
            // With seat 0 at position 1, square 0 becomes (0 - 13 + 208) % 52 = 39. The added 208
            // keeps the dividend positive, since % of a negative number would give a negative key.
            const int shared =
                (sq - map.zeroPosition * board::kStartSpacing + 4 * board::kCommonSquares) % board::kCommonSquares;
            key = "C" + std::string(shared < 10 ? "0" : "") + std::to_string(shared);
        } else {
            const int position = (sq - board::kCommonSquares) / board::kHomeColumn;
            key = "H" + std::to_string(map.seatAt[position]) + "." +
                  std::to_string((sq - board::kCommonSquares) % board::kHomeColumn);
        }
        std::string list;
        for (const board::PawnId pawn : state.squares[sq]) {
            list += " " + std::to_string(state.pawns[pawn].seat) + "." + std::to_string(board::IndexOf(pawn));
            if (state.pawns[pawn].mainInJoint) list += "*";
        }
        squares[key] = list;
    }
    for (const auto& [key, list] : squares) out += key + ":" + list + "\n";
    for (int s = 0; s < seats; ++s) {
        out += "progress " + std::to_string(s) + ": " + (state.seats[s].canEnterHome ? "open" : "locked") + "\n";
    }
    return out;
}

std::uint64_t SharedBoardDigest(const BoardState& state, int seats) {
    const SeatMap map = MapSeats(state);
    Fnv fnv;
    std::array<int, board::kPositions> positionOf{};
    positionOf.fill(-1);
    for (int p = 0; p < board::kPositions; ++p) {
        if (map.seatAt[p] >= 0 && map.seatAt[p] < board::kPositions) positionOf[map.seatAt[p]] = p;
    }
    const auto addSquare = [&](int key, board::SquareId square) {
        const SquarePawns& list = state.squares[square];
        if (list.Empty()) return;
        // The count goes in ahead of the pawns, so one square's list cannot be read as running
        // into the next. Keys stay below 1024 and never touch the count at bit 16.
        fnv.Add(static_cast<std::uint64_t>(key) | (static_cast<std::uint64_t>(list.Count()) << 16));
        for (const board::PawnId pawn : list) {
            const PawnState& p = state.pawns[pawn];
            fnv.Add(static_cast<std::uint64_t>(p.seat + 1) | static_cast<std::uint64_t>(board::IndexOf(pawn)) << 8 |
                    static_cast<std::uint64_t>(p.mainInJoint) << 16);
        }
    };
    for (int s = 0; s < seats; ++s) {
        fnv.Add(0x5EA7'0000ull + static_cast<std::uint64_t>(s));
        // A seat without a position still leaves its marker in the digest, but no pawns.
        const int p = s < board::kPositions ? positionOf[s] : -1;
        if (p < 0) continue;
        for (int i = 0; i < board::kPawnsPerSeat; ++i) {
            fnv.Add(static_cast<std::uint64_t>(state.pawns[board::MakePawnId(p, i)].position + 1));
        }
    }
    for (int shared = 0; shared < board::kCommonSquares; ++shared) {
        addSquare(shared, static_cast<board::SquareId>((shared + map.zeroPosition * board::kStartSpacing) %
                                                       board::kCommonSquares));
    }
    for (int s = 0; s < seats && s < board::kPositions; ++s) {
        const int p = positionOf[s];
        if (p < 0) continue;
        for (int h = 0; h < board::kHomeColumn; ++h) {
            // Starting at 1000 keeps these keys apart from the shared 0..51. Seat 2's third entry
            // is 1000 + 12 + 2 = 1014, whatever position the seat has on this screen.
            addSquare(1000 + s * board::kHomeColumn + h,
                      static_cast<board::SquareId>(board::kCommonSquares + p * board::kHomeColumn + h));
        }
    }
    for (int s = 0; s < seats && s < board::kPositions; ++s) fnv.Add(state.seats[s].canEnterHome ? 2 : 1);
    return fnv.Value();
}

}  // namespace tavorin
