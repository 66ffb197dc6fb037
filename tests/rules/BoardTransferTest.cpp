/*
 * Builds one logical board on clients that place the seats at different screen positions, sends it
 * from one to the other as text, and compares the result with the board built directly on the
 * receiving side. The helper board translates seat and pawn index into a pawn id through its
 * placement, so the same calls give different ids and squares on each client. The shared text and
 * digest serve as the measure that does not depend on placement. A second test feeds the decoder
 * texts and placements it has to refuse, after showing that well-formed ones pass.
 */
#include "rules/BoardDigest.h"
#include "rules/BoardTransfer.h"
#include "rules/GameEvents.h"
#include "rules/LudoRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavorin {
namespace {

// One client's board: seat s at screen position positionOf[s].
struct ClientBoard {
    // Indexed by seat. Entries from `seats` onwards are not read by this struct, and the two-seat
    // placements fill them with -1.
    SeatPositions positionOf{};
    int seats = 0;
    BoardState state;

    // Only pawns at occupied positions get a seat number; those at the other positions keep the
    // default of a fresh BoardState.
    ClientBoard(int seatCount, SeatPositions positions) : positionOf(positions), seats(seatCount) {
        for (int s = 0; s < seats; ++s) {
            for (int i = 0; i < board::kPawnsPerSeat; ++i) Pawn(s, i).seat = static_cast<std::int8_t>(s);
        }
    }
    // The placement enters here: pawn 1 of seat 0 is MakePawnId(2, 1) on a client that puts seat 0
    // at position 2, and MakePawnId(0, 1) on one that puts it at position 0.
    board::PawnId Id(int seat, int index) const { return board::MakePawnId(positionOf[seat], index); }
    PawnState& Pawn(int seat, int index) { return state.pawns[Id(seat, index)]; }
    // Puts a pawn at `pathIndex` of its seat's path, listed after what stands there.
    void Put(int seat, int index, int pathIndex) {
        Pawn(seat, index).position = static_cast<std::int8_t>(pathIndex);
        Pawn(seat, index).isOnBoard = true;
        state.squares[board::PathSquare(positionOf[seat], pathIndex)].Add(Id(seat, index));
    }
    // Takes two pawn indices of a single seat, so a joint across seats cannot be built with it.
    // The pawns must be put on one square separately.
    void Joint(int seat, int main, int other) {
        Pawn(seat, main).partner = Id(seat, other);
        Pawn(seat, main).mainInJoint = true;
        Pawn(seat, other).partner = Id(seat, main);
    }
};

// The same board, built on a client of the given placement: a joint, a square two seats
// share in a known order, a pawn in a home column and one home, an open lock.
ClientBoard BusyBoard(int seats, SeatPositions positions) {
    ClientBoard b(seats, positions);
    b.Put(0, 0, 10);
    b.Put(0, 1, 20);
    b.Put(0, 2, 20);
    // The main member is pawn 2, although pawn 1 was put on the square first. List order and the
    // main role therefore differ, and the transfer has to carry both.
    b.Joint(0, 2, 1);
    b.Put(1, 0, 3);
    b.Put(1, 1, 52);
    b.Put(1, 2, rules::kHome);
    b.state.seats[1].canEnterHome = true;
    // The count has to match the one pawn put home above: the decoder refuses a text whose
    // finished pawns are not at home.
    b.state.seats[1].finishedPawns = 1;
    // Seat 1's path index 3 lies 13·k squares from seat 0's start: a shared square. Put a
    // pawn of the last seat on the square seat 0's pawn 0 stands on, after it.
    const int last = seats - 1;
    // Quarter turns from seat 0 to the last seat. The remainder can be negative in C++, hence the
    // added 4: with positions 2 and 0, -2 % 4 is -2, which becomes 2.
    const int quarters = ((b.positionOf[last] - b.positionOf[0]) % 4 + 4) % 4;
    // Path index of the last seat that meets index 10 of seat 0. Two quarters give (10 - 26 + 208)
    // % 52 = 36, three give 23; the added four loops keep the dividend positive. Pawn 3 is used
    // because in a two-seat game the last seat is seat 1, whose other three pawns are already
    // placed.
    b.Put(last, 3, (10 - quarters * board::kStartSpacing + 4 * board::kCommonSquares) % board::kCommonSquares);
    return b;
}

TEST(BoardTransfer, ABoardLaidOnAnotherClientsPlacementIsThatClientsEqualBoard) {
    struct Case {
        const char* label;
        int seats;
        SeatPositions from;
        SeatPositions to;
    };
    const std::vector<Case> cases = {
        {"two seats opposite", 2, {0, 2, -1, -1}, {2, 0, -1, -1}},
        {"four seats, turned by one", 4, {0, 1, 2, 3}, {3, 0, 1, 2}},
        {"three seats, the other way", 3, {1, 2, 3, 0}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        const ClientBoard from = BusyBoard(c.seats, c.from);
        const ClientBoard to = BusyBoard(c.seats, c.to);
        // The message is built only when the assertion fails, so the optional is read only when it
        // holds a text.
        ASSERT_FALSE(BoardInconsistency(from.state)) << c.label << ": " << *BoardInconsistency(from.state);
        const std::string text = EncodeBoardTransfer(from.state, c.seats);
        EXPECT_LE(text.size(), kMaxBoardText) << c.label;
        // Decoding is given the receiver's placement, not the sender's, so the text has to name
        // pawns by seat.
        const auto decoded = DecodeBoardTransfer(text, c.seats, c.to);
        ASSERT_TRUE(decoded) << c.label << ": " << text;
        EXPECT_EQ(SharedBoardText(*decoded, c.seats), SharedBoardText(to.state, c.seats)) << c.label;
        EXPECT_EQ(SharedBoardText(*decoded, c.seats), SharedBoardText(from.state, c.seats)) << c.label;
        EXPECT_EQ(SharedBoardDigest(*decoded, c.seats), SharedBoardDigest(from.state, c.seats)) << c.label;
        // What the shared text leaves out travels too, and a second trip changes nothing.
        for (int s = 0; s < c.seats; ++s) {
            EXPECT_EQ(decoded->seats[s].finishedPawns, from.state.seats[s].finishedPawns) << c.label;
        }
        for (int id = 0; id < board::kPawnCount; ++id) {
            EXPECT_EQ(decoded->pawns[id].isOnBoard, to.state.pawns[id].isOnBoard) << c.label << " pawn " << id;
            // Pawn ids depend on the placement, so the comparison is with the board built on the
            // receiving side. The loop also covers the positions where nobody sits.
            EXPECT_EQ(decoded->pawns[id].seat, to.state.pawns[id].seat) << c.label << " pawn " << id;
        }
        // Equal text also means that the order of the pawns on a shared square survived the trip.
        EXPECT_EQ(EncodeBoardTransfer(*decoded, c.seats), text) << c.label;
    }
}

TEST(BoardTransfer, MalformedOrInconsistentTextsAreRefused) {
    const SeatPositions two{0, 2, -1, -1};
    const std::string single = "B1|L0:0,-1,-1,-1|L0:-1,-1,-1,-1|C00=0.0";
    // In `5j2` the pawn stands at index 5 and names pawn 2 as its partner; the star marks the main
    // member. Pawns 1 and 2 name each other and the square lists both.
    const std::string joint = "B1|L0:-1,5j2,5j1*,-1|L0:-1,-1,-1,-1|C05=0.1,0.2";
    ASSERT_TRUE(DecodeBoardTransfer(single, 2, two));
    ASSERT_TRUE(DecodeBoardTransfer(joint, 2, two));
    // Index 56 is home and is listed in seat 0's own column as H0.5, counted from index 51: 56 -
    // 51 = 5.
    ASSERT_TRUE(DecodeBoardTransfer("B1|O1:56,-1,-1,-1|L0:-1,-1,-1,-1|H0.5=0.0", 2, two));

    // Most entries are small variations of the accepted texts above, which shows that the general
    // form is not what gets them refused. Only the refusal is checked, not its reason.
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"another version", "B2|L0:0,-1,-1,-1|L0:-1,-1,-1,-1|C00=0.0"},
        {"a seat missing", "B1|L0:0,-1,-1,-1|C00=0.0"},
        {"an unknown lock", "B1|X0:0,-1,-1,-1|L0:-1,-1,-1,-1|C00=0.0"},
        {"finished pawns not home", "B1|L1:0,-1,-1,-1|L0:-1,-1,-1,-1|C00=0.0"},
        {"three pawns", "B1|L0:0,-1,-1|L0:-1,-1,-1,-1|C00=0.0"},
        {"past home", "B1|L0:57,-1,-1,-1|L0:-1,-1,-1,-1"},
        {"a leading zero", "B1|L0:00,-1,-1,-1|L0:-1,-1,-1,-1|C00=0.0"},
        {"a sign", "B1|L0:+0,-1,-1,-1|L0:-1,-1,-1,-1|C00=0.0"},
        {"its own partner", "B1|L0:-1,5j1,5j1*,-1|L0:-1,-1,-1,-1|C05=0.1,0.2"},
        {"a partner that names another", "B1|L0:-1,5j2,5j3*,5|L0:-1,-1,-1,-1|C05=0.1,0.2,0.3"},
        {"two main members", "B1|L0:-1,5j2*,5j1*,-1|L0:-1,-1,-1,-1|C05=0.1,0.2"},
        {"a joint in the base", "B1|L0:-1j1,-1j0*,-1,-1|L0:-1,-1,-1,-1"},
        {"a joint over two squares", "B1|L0:-1,5j2,6j1*,-1|L0:-1,-1,-1,-1|C05=0.1|C06=0.2"},
        {"listed twice", "B1|L0:0,-1,-1,-1|L0:-1,-1,-1,-1|C00=0.0,0.0"},
        {"listed on another square", "B1|L0:0,-1,-1,-1|L0:-1,-1,-1,-1|C01=0.0"},
        {"on the board, listed nowhere", "B1|L0:0,-1,-1,-1|L0:-1,-1,-1,-1"},
        {"in its base, listed", "B1|L0:0,-1,-1,-1|L0:-1,-1,-1,-1|C00=0.0,0.1"},
        {"a square given twice", "B1|L0:-1,5j2,5j1*,-1|L0:-1,-1,-1,-1|C05=0.1|C05=0.2"},
        {"a square past the loop", "B1|L0:0,-1,-1,-1|L0:-1,-1,-1,-1|C52=0.0"},
        {"a home column of no seat", "B1|O1:56,-1,-1,-1|L0:-1,-1,-1,-1|H2.5=0.0"},
        {"a member of no seat", "B1|L0:0,-1,-1,-1|L0:-1,-1,-1,-1|C00=2.0"},
        {"an empty square", "B1|L0:0,-1,-1,-1|L0:-1,-1,-1,-1|C00=0.0|C01="},
        {"a trailing separator", single + "|"},
        {"a trailing field", single + ";1"},
        {"nothing", ""},
        {"too long", single + std::string(kMaxBoardText, ',')},
    };
    for (const auto& [label, text] : refused) EXPECT_FALSE(DecodeBoardTransfer(text, 2, two)) << label;

    // The text is valid for two seats, so the caller's seat count has to match the number of seat
    // fields.
    EXPECT_FALSE(DecodeBoardTransfer(single, 3, {0, 1, 2, -1})) << "another seat count";
    // The placement is checked as well as the text. With two seats on one position, their pawns
    // would share the same ids.
    EXPECT_FALSE(DecodeBoardTransfer(single, 2, {0, 0, -1, -1})) << "two seats on one position";
    EXPECT_FALSE(DecodeBoardTransfer(single, 2, {0, 4, -1, -1})) << "a position off the board";
    EXPECT_FALSE(DecodeBoardTransfer(single, 0, two)) << "no seats";
}

}  // namespace
}  // namespace tavorin
