#pragma once
// The state of a board in plain values: which pawns stand on each square in arrival
// order, where each pawn is, and its joint link. The square and pawn controllers are views
// over one BoardState, and the rule functions read and change it directly, so the rules
// exist once whether a match is played on screen or simulated at full speed.

#include "platform/Assert.h"
#include "rules/BoardData.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tavorin {

// The pawns standing on one square, oldest first. The same pawn may be listed twice (the
// rules never do that); removal takes the first occurrence. Defined here: every move of
// the fast path adds and removes a pawn. Beside the list it keeps the set of pawns listed,
// one bit per pawn, so the rules ask "is any pawn of these here" with one test instead of a
// walk of the list.
class SquarePawns {
public:
    static constexpr int kCapacity = 2 * board::kPawnCount;
    using PawnSet = std::uint16_t;  // bit p: pawn p
    static_assert(board::kPawnCount <= 16, "one bit per pawn");

    int Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    // The pawns listed, whatever their order and however often.
    PawnSet Listed() const { return listed_; }
    board::PawnId operator[](int i) const {
        TAVORIN_ASSERT(i >= 0 && i < count_);
        return pawns_[i];
    }
    const board::PawnId* begin() const { return pawns_.data(); }
    const board::PawnId* end() const { return pawns_.data() + count_; }

    // Appends `pawn`; false (and nothing changes) when the square is full.
    bool Add(board::PawnId pawn) {
        TAVORIN_ASSERT(pawn >= 0 && pawn < board::kPawnCount);
        if (count_ >= kCapacity) return false;
        pawns_[count_++] = pawn;
        listed_ |= Bit(pawn);
        return true;
    }
    // Removes the first occurrence of `pawn`; false when it is not listed.
    bool Remove(board::PawnId pawn) {
        if ((listed_ & Bit(pawn)) == 0) return false;
        int i = 0;
        while (pawns_[i] != pawn) ++i;
        bool again = false;  // listed a second time, further on
        for (int j = i + 1; j < count_; ++j) {
            pawns_[j - 1] = pawns_[j];
            again |= pawns_[j] == pawn;
        }
        --count_;
        if (!again) listed_ &= static_cast<PawnSet>(~Bit(pawn));
        return true;
    }
    bool Contains(board::PawnId pawn) const { return (listed_ & Bit(pawn)) != 0; }

    // The bit of a pawn of the board; none for anything else.
    static constexpr PawnSet Bit(board::PawnId pawn) {
        return static_cast<unsigned>(pawn) < board::kPawnCount ? static_cast<PawnSet>(1u << pawn) : PawnSet{0};
    }

private:
    std::array<board::PawnId, kCapacity> pawns_{};
    PawnSet listed_ = 0;
    std::uint8_t count_ = 0;
};

struct PawnState {
    std::int8_t position = -1;       // -1 in the base, else an index into its path
    std::int8_t seat = -1;           // the owning seat index; -1 while the pawn is not in play
    board::PawnId partner = -1;      // the joint partner, -1 when single
    bool mainInJoint = false;        // the member that arrived second and formed the joint
    bool isOnBoard = false;          // from the start of its first move until sent home
};

// What a seat has achieved in the match: the home lock opened by a capture, and its pawns
// that reached home. Indexed by seat index, not screen position.
struct SeatProgress {
    bool canEnterHome = false;
    std::int8_t finishedPawns = 0;
};

struct BoardState {
    std::array<SquarePawns, board::kSquareCount> squares{};
    std::array<PawnState, board::kPawnCount> pawns{};
    std::array<SeatProgress, board::kPositions> seats{};

    // The square a pawn on the board stands on (or is moving to); -1 in the base.
    board::SquareId SquareOf(board::PawnId pawn) const {
        TAVORIN_ASSERT(pawn >= 0 && pawn < board::kPawnCount);
        const int position = pawns[pawn].position;
        return position < 0 ? board::SquareId{-1} : board::PathSquare(board::PositionOf(pawn), position);
    }
    bool InJoint(board::PawnId pawn) const { return pawns[pawn].partner >= 0; }
};

// What in `state` breaks the board's invariants, or none when it holds them all: a pawn is
// listed on at most one square, only on the square of its own position, and never while it
// waits in its base (a moving pawn is listed nowhere until it arrives); a joint is a pair of
// pawns of one seat that name each other, exactly one of them the main member, both on one
// square once both have arrived; a seat's finished pawns number at most four.
std::optional<std::string> BoardInconsistency(const BoardState& state);

// How the first `count` pawns listed on a square are laid out: the drawing order (other
// seats' pawns first, in reverse list order, then the local seat's in list order), each
// pawn's horizontal offset from the square's centre, and the scale factor for all of them.
struct SquareLayout {
    int count = 0;
    std::array<board::PawnId, SquarePawns::kCapacity> order{};
    std::array<float, SquarePawns::kCapacity> offsetX{};
    float scale = 1.0f;
};

SquareLayout LayoutSquare(const BoardState& state, board::SquareId square, int count, int localSeat);

}  // namespace tavorin
