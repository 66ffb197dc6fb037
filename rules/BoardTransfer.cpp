/*
 * Writes a settled board as a line of text and reads it back on a client that may seat the players
 * at other screen positions. The text names pawns by seat and index and counts shared squares from
 * seat 0's start, so EncodeBoardTransfer translates out of the sender's positions and
 * DecodeBoardTransfer into the receiver's. It holds the version, one section per seat, then the
 * occupied squares. Decoding goes strictly left to right through Cursor, gives up at the first
 * mismatch, and returns a board only after the member count and BoardInconsistency agree with it.
 */
#include "rules/BoardTransfer.h"

#include "rules/GameEvents.h"
#include "rules/LudoRules.h"

namespace tavorin {
namespace {

// Leads every text, and the decoder refuses a text that starts with anything else.
constexpr std::string_view kVersion = "B1";

// Reads the text left to right; every Take fails on anything but what it expects.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool AtEnd() const { return at_ == text_.size(); }
    bool Peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
    // A failed Take leaves the cursor where it was, so callers can try alternatives in turn, such
    // as 'O' and then 'L'.
    bool Take(char c) {
        if (!Peek(c)) return false;
        ++at_;
        return true;
    }
    bool Take(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }
    // One decimal digit within [low, high].
    std::optional<int> Digit(int low, int high) {
        if (at_ >= text_.size() || text_[at_] < '0' || text_[at_] > '9') return std::nullopt;
        const int value = text_[at_] - '0';
        if (value < low || value > high) return std::nullopt;
        ++at_;
        return value;
    }
    // "-1", or 0..high in decimal without a leading zero.
    std::optional<int> PathIndex(int high) {
        if (Take("-1")) return -1;
        if (at_ >= text_.size() || text_[at_] < '0' || text_[at_] > '9') return std::nullopt;
        // A zero ends the number at once: "07" yields 0 and leaves the 7, on which the caller's
        // next Take fails.
        if (text_[at_] == '0') {
            ++at_;
            return 0;
        }
        int value = 0;
        int digits = 0;
        // Stopping after three digits keeps the value at 999 or less, so long digit runs cannot
        // overflow. With high 56, "5600" is read as 560 and refused.
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9' && digits < 3) {
            value = value * 10 + (text_[at_++] - '0');
            ++digits;
        }
        if (value > high) return std::nullopt;
        return value;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

struct SeatMap {
    std::array<int, board::kPositions> seatAt{};      // -1: no seat at that position
    std::array<int, board::kPositions> positionOf{};  // -1: the seat is not placed
};

// Takes the seat from pawn 0 of each position, so a position's four pawns must share one seat.
SeatMap MapSeats(const BoardState& state) {
    SeatMap map;
    map.positionOf.fill(-1);
    for (int p = 0; p < board::kPositions; ++p) {
        const int seat = state.pawns[board::MakePawnId(p, 0)].seat;
        map.seatAt[p] = seat;
        if (seat >= 0 && seat < board::kPositions) map.positionOf[seat] = p;
    }
    return map;
}

// Turns a square counted from seat 0's start into a square of this screen. With seat 0 at position
// 2, shared square 39 is (39 + 26) % 52 = 13.
board::SquareId CommonSquare(int shared, int zeroPosition) {
    return static_cast<board::SquareId>((shared + zeroPosition * board::kStartSpacing) % board::kCommonSquares);
}

board::SquareId HomeSquare(int position, int step) {
    return static_cast<board::SquareId>(board::kCommonSquares + position * board::kHomeColumn + step);
}

// Empty squares are left out of the text. Pawns are written in list order, which the decoder
// restores by adding them in the same order.
void AppendSquare(std::string& out, const BoardState& state, board::SquareId square, const std::string& key) {
    const SquarePawns& list = state.squares[square];
    if (list.Empty()) return;
    out += "|" + key + "=";
    for (int i = 0; i < list.Count(); ++i) {
        if (i > 0) out += ",";
        out += std::to_string(state.pawns[list[i]].seat) + "." + std::to_string(board::IndexOf(list[i]));
    }
}

}  // namespace

// A seat section such as "|O1:56,12j2*,12j1,-1" means: lock open, one pawn finished, pawn 0 at
// path index 56, pawns 1 and 2 joined at index 12 with pawn 1 the main member, pawn 3 in its base.
// The board should be settled, because a pawn in flight has a position but no square listing, and
// the decoder refuses such a text.
std::string EncodeBoardTransfer(const BoardState& state, int seats) {
    const SeatMap map = MapSeats(state);
    std::string out(kVersion);
    for (int s = 0; s < seats && s < board::kPositions; ++s) {
        const int p = map.positionOf[s];
        out += "|";
        out += state.seats[s].canEnterHome ? "O" : "L";
        out += std::to_string(state.seats[s].finishedPawns) + ":";
        for (int i = 0; i < board::kPawnsPerSeat; ++i) {
            if (i > 0) out += ",";
            // An unplaced seat is written as four pawns at -1; position 0 only keeps the index
            // valid here, and nothing of that pawn is output.
            const PawnState& pawn = state.pawns[board::MakePawnId(p < 0 ? 0 : p, i)];
            out += std::to_string(p < 0 ? -1 : pawn.position);
            if (p < 0) continue;
            // The index alone identifies the partner, since both members of a joint belong to one
            // seat and so to one position.
            if (pawn.partner >= 0) out += "j" + std::to_string(board::IndexOf(pawn.partner));
            if (pawn.mainInJoint) out += "*";
        }
    }
    const int zero = map.positionOf[0] < 0 ? 0 : map.positionOf[0];
    for (int shared = 0; shared < board::kCommonSquares; ++shared) {
        AppendSquare(out, state, CommonSquare(shared, zero),
                     std::string("C") + (shared < 10 ? "0" : "") + std::to_string(shared));
    }
    for (int s = 0; s < seats && s < board::kPositions; ++s) {
        if (map.positionOf[s] < 0) continue;
        for (int h = 0; h < board::kHomeColumn; ++h) {
            AppendSquare(out, state, HomeSquare(map.positionOf[s], h),
                         "H" + std::to_string(s) + "." + std::to_string(h));
        }
    }
    return out;
}

std::optional<BoardState> DecodeBoardTransfer(std::string_view text, int seats, const SeatPositions& positionOf) {
    if (text.size() > kMaxBoardText || seats < 1 || seats > board::kPositions) return std::nullopt;
    std::array<bool, board::kPositions> taken{};
    for (int s = 0; s < seats; ++s) {
        const int p = positionOf[s];
        // Two seats on one position would claim the same four pawn ids, so each seat needs its
        // own.
        if (p < 0 || p >= board::kPositions || taken[p]) return std::nullopt;
        taken[p] = true;
    }
    BoardState state;
    for (int s = 0; s < seats; ++s) {
        for (int i = 0; i < board::kPawnsPerSeat; ++i) {
            state.pawns[board::MakePawnId(positionOf[s], i)].seat = static_cast<std::int8_t>(s);
        }
    }

    Cursor in(text);
    if (!in.Take(kVersion)) return std::nullopt;
    for (int s = 0; s < seats; ++s) {
        if (!in.Take('|')) return std::nullopt;
        const bool open = in.Take('O');
        if (!open && !in.Take('L')) return std::nullopt;
        const auto finished = in.Digit(0, board::kPawnsPerSeat);
        if (!finished || !in.Take(':')) return std::nullopt;
        state.seats[s].canEnterHome = open;
        state.seats[s].finishedPawns = static_cast<std::int8_t>(*finished);
        int home = 0;
        for (int i = 0; i < board::kPawnsPerSeat; ++i) {
            if (i > 0 && !in.Take(',')) return std::nullopt;
            const auto position = in.PathIndex(board::kPathLength - 1);
            if (!position) return std::nullopt;
            PawnState& pawn = state.pawns[board::MakePawnId(positionOf[s], i)];
            pawn.position = static_cast<std::int8_t>(*position);
            pawn.isOnBoard = *position >= 0;
            if (*position == rules::kHome) ++home;
            if (in.Take('j')) {
                const auto partner = in.Digit(0, board::kPawnsPerSeat - 1);
                // A pawn cannot be its own partner, and a pawn in its base cannot be in a joint.
                // Whether the partner names this pawn back is only known once all pawns are read,
                // so BoardInconsistency checks that at the end.
                if (!partner || *partner == i || *position < 0) return std::nullopt;
                pawn.partner = board::MakePawnId(positionOf[s], *partner);
            }
            pawn.mainInJoint = in.Take('*');
        }
        // The finished count may be lower than the number of pawns standing at home, but never
        // higher.
        if (*finished > home) return std::nullopt;
    }

    // The squares: each listed once, each member a placed pawn on the board.
    std::array<bool, board::kSquareCount> listed{};
    int members = 0;
    while (!in.AtEnd()) {
        if (!in.Take('|')) return std::nullopt;
        board::SquareId square = -1;
        if (in.Take('C')) {
            const auto tens = in.Digit(0, 5);
            const auto ones = tens ? in.Digit(0, 9) : std::nullopt;
            // The two digits alone would allow up to 59, so 52..59 are refused here.
            if (!ones || *tens * 10 + *ones >= board::kCommonSquares) return std::nullopt;
            square = CommonSquare(*tens * 10 + *ones, positionOf[0]);
        } else if (in.Take('H')) {
            const auto seat = in.Digit(0, seats - 1);
            const auto step = seat && in.Take('.') ? in.Digit(0, board::kHomeColumn - 1) : std::nullopt;
            if (!step) return std::nullopt;
            square = HomeSquare(positionOf[*seat], *step);
        } else {
            return std::nullopt;
        }
        // A repeated square is refused, as its second list would otherwise be appended to the
        // first.
        if (listed[square] || !in.Take('=')) return std::nullopt;
        listed[square] = true;
        // At least one member is required, matching the encoder, which never writes an empty
        // square.
        do {
            const auto seat = in.Digit(0, seats - 1);
            const auto index = seat && in.Take('.') ? in.Digit(0, board::kPawnsPerSeat - 1) : std::nullopt;
            if (!index) return std::nullopt;
            const board::PawnId pawn = board::MakePawnId(positionOf[*seat], *index);
            // A pawn listed twice still gets through here and is caught by BoardInconsistency.
            if (state.pawns[pawn].position < 0 || !state.squares[square].Add(pawn)) return std::nullopt;
            ++members;
        } while (in.Take(','));
    }
    // Every pawn on the board is listed (a settled board has none in flight), and only once
    // on the square of its own position: BoardInconsistency checks the rest.
    int onBoard = 0;
    for (const PawnState& pawn : state.pawns) onBoard += pawn.position >= 0 ? 1 : 0;
    // The count is needed as well because BoardInconsistency accepts a pawn that is listed
    // nowhere. Equal totals with no pawn listed twice mean that every pawn on the board has
    // exactly one listing.
    if (members != onBoard || BoardInconsistency(state)) return std::nullopt;
    return state;
}

}  // namespace tavorin
