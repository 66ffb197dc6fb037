// Dead boards and their standing, the shared board digest, and the codecs of the events a
// refereed room adds.
#include "rules/BoardDigest.h"
#include "rules/GameEvents.h"
#include "rules/MatchEnd.h"

#include <gtest/gtest.h>

namespace tavorin::rules {
namespace {

using board::MakePawnId;
using board::PathSquare;

// A board with `seats` seats on positions 0, 1, … (seat s on position (s + shift) % 4),
// pawns placed by path index.
struct Board {
    // Pawns at positions without a seat keep the default seat of a fresh BoardState.
    explicit Board(MyGameMode mode, int seats = 4, int shift = 0) : rules(RuleSet::ForMode(mode)), shift(shift) {
        for (int s = 0; s < seats; ++s) {
            for (int i = 0; i < board::kPawnsPerSeat; ++i) state.pawns[MakePawnId(Position(s), i)].seat = static_cast<std::int8_t>(s);
        }
    }
    // With a shift of 2, seat 3 sits at (3 + 2) % 4 = 1.
    int Position(int seat) const { return (seat + shift) % board::kPositions; }
    // Meant for a pawn still in its base: an earlier square would keep its entry.
    void Put(int seat, int index, int pathIndex) {
        const PawnId id = MakePawnId(Position(seat), index);
        state.pawns[id].position = static_cast<std::int8_t>(pathIndex);
        state.pawns[id].isOnBoard = true;
        state.squares[PathSquare(Position(seat), pathIndex)].Add(id);
    }
    BoardState state;
    RuleSet rules;
    int shift;
};

// Seats 0 and 1 are in play; pawns of other seats do not count for the dead board test.
constexpr SeatsPlaying kTwo{true, true, false, false};

// Both seats' pawns wait at the closed home lock (index 50) or stand home: no value moves any.
Board DeadQuickBoard() {
    Board b(MyGameMode::Quick, 2);
    // From index 50 even a 1 leads to 51, past the last shared square, which a closed lock
    // forbids.
    for (int i = 0; i < 4; ++i) b.Put(0, i, kLastSharedIndex);
    for (int i = 0; i < 3; ++i) b.Put(1, i, kLastSharedIndex);
    // From 40 even a 6 only reaches 46, so the lock is not in the way of this pawn.
    b.Put(1, 3, 40);  // seat 1's last pawn can still walk up to the lock
    return b;
}

TEST(DeadBoard, AlivesAndDeadsAsTheMoveTestSays) {
    Board alive = DeadQuickBoard();
    EXPECT_FALSE(BoardIsDead(alive.state, alive.rules, kTwo)) << "seat 1 can still move up to the lock";
    EXPECT_TRUE(BoardIsDead(alive.state, alive.rules, SeatsPlaying{true, false, false, false}))
        << "with seat 1 out of play only seat 0 counts, and it cannot move";

    Board dead(MyGameMode::Quick, 2);
    for (int i = 0; i < 4; ++i) dead.Put(0, i, kLastSharedIndex);
    for (int i = 0; i < 4; ++i) dead.Put(1, i, kLastSharedIndex);
    EXPECT_TRUE(BoardIsDead(dead.state, dead.rules, kTwo));
    // One seat with a possible move is enough to keep the board alive, though seat 0 is still
    // stuck.
    dead.state.seats[1].canEnterHome = true;
    EXPECT_FALSE(BoardIsDead(dead.state, dead.rules, kTwo)) << "an open lock lets seat 1 move on";

    Board base(MyGameMode::Quick, 2);
    for (int i = 0; i < 4; ++i) base.Put(0, i, kLastSharedIndex);
    // The fourth pawn is not placed and so remains in its base.
    for (int i = 0; i < 3; ++i) base.Put(1, i, kLastSharedIndex);
    EXPECT_FALSE(BoardIsDead(base.state, base.rules, kTwo)) << "a pawn in its base leaves on a 6";
    EXPECT_FALSE(BoardIsDead(base.state, base.rules, SeatsPlaying{})) << "no seat playing is no dead board";

    Board classic(MyGameMode::Classic, 2);
    for (int i = 0; i < 4; ++i) classic.Put(0, i, kLastSharedIndex);
    for (int i = 0; i < 4; ++i) classic.Put(1, i, kLastSharedIndex);
    EXPECT_FALSE(BoardIsDead(classic.state, classic.rules, kTwo)) << "without a lock the home column is open";
}

// In Master, a joint one square before the closed home lock moves only by half a 2: the bots,
// whose list never shows a 2, can never move it, a person can.
TEST(DeadBoard, ABoardOnlyATwoMovesIsDeadWhenOnlyBotsPlayOnIt) {
    // Both joints stand at index 49. A 2 moves them one square to 50, but a 4 would reach 51 and a
    // 6 would reach 52, both behind the lock, and odd values never move a joint. The pawns at home
    // cannot move at all.
    Board b(MyGameMode::Master, 2);
    for (int seat = 0; seat < 2; ++seat) {
        b.Put(seat, 0, kLastSharedIndex - 1);
        b.Put(seat, 1, kLastSharedIndex - 1);
        b.Put(seat, 2, kHome);
        b.Put(seat, 3, kHome);
        const PawnId main = MakePawnId(b.Position(seat), 1);
        const PawnId other = MakePawnId(b.Position(seat), 0);
        b.state.pawns[main].partner = other;
        b.state.pawns[main].mainInJoint = true;
        b.state.pawns[other].partner = main;
    }
    ASSERT_TRUE(CanMove(b.state, b.rules, MakePawnId(0, 0), 2));
    // The second argument is how many entries of the list are read. The result has bit v set for
    // each value v among them, so the repeated 3 and 6 add nothing.
    const unsigned bots = BotDiceValues({1, 3, 4, 5, 6, 6, 3}, 7);
    EXPECT_EQ(bots, (1u << 1) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6));
    EXPECT_EQ(BotDiceValues({2, 6}, 1), 1u << 2) << "only the read positions count";

    struct Case {
        const char* what;
        SeatDice dice;
        bool dead;
    };
    // Each entry gives one seat its possible values. The board is dead only if no playing seat has
    // a value that moves it, so one person who can roll a 2 keeps it alive. Seats 2 and 3 are out
    // of play and their zeros have no effect.
    const Case cases[] = {
        {"every value for both", {kEveryValue, kEveryValue, 0, 0}, false},
        {"two bots", {bots, bots, 0, 0}, true},
        {"a person and a bot", {kEveryValue, bots, 0, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(BoardIsDead(b.state, b.rules, kTwo, c.dice), c.dead) << c.what;
    // Without a dice argument the answer is the same as when each seat can roll every value.
    EXPECT_FALSE(BoardIsDead(b.state, b.rules, kTwo));

    // Bots whose list holds no 6 never leave their bases either.
    Board base(MyGameMode::Classic, 2);
    // All pawns are in their bases here, so the outcome depends only on whether a 6 is in the
    // lists.
    EXPECT_FALSE(BoardIsDead(base.state, base.rules, kTwo, {bots, bots, 0, 0}));
    const unsigned noSix = BotDiceValues({1, 3, 4}, 3);
    EXPECT_TRUE(BoardIsDead(base.state, base.rules, kTwo, {noSix, noSix, 0, 0}));
}

TEST(DeadBoard, StandingByPawnsHomeThenSquaresTravelledThenSeat) {
    Board b(MyGameMode::Master, 4);
    // seat 0: one pawn home; seat 1: none home, far along; seat 2: none home, behind seat 1;
    // seat 3: the same as seat 2.
    b.Put(0, 0, kHome);
    b.Put(1, 0, 50);
    b.Put(1, 1, 50);
    b.Put(2, 0, 30);
    b.Put(3, 0, 30);
    const Standing all = DeadBoardStanding(b.state, SeatsPlaying{true, true, true, true});
    ASSERT_EQ(all.count, 4);
    // Seat 0 leads through its pawn at home, which counts before distance. Seats 2 and 3 are level
    // in both respects, so the lower seat number comes first.
    EXPECT_EQ((std::vector<int>(all.seats.begin(), all.seats.end())), (std::vector<int>{0, 1, 2, 3}));
    // Travel counts the step out of the base too: index 50 is worth 51, and two such pawns make
    // 102. Pawns in the base add nothing.
    EXPECT_EQ(TravelOf(b.state, 1).squaresTravelled, 102);
    EXPECT_EQ(TravelOf(b.state, 0).pawnsHome, 1);

    // Seats out of play are left out and the others move up, so only the first `count` entries
    // have a meaning.
    const Standing some = DeadBoardStanding(b.state, SeatsPlaying{false, true, false, true});
    ASSERT_EQ(some.count, 2);
    EXPECT_EQ(some.seats[0], 1);
    EXPECT_EQ(some.seats[1], 3);
}

TEST(SharedBoard, TwoClientsPlacingTheSeatsDifferentlyShareTextAndDigest) {
    // The same board seen from seat 0's client and from seat 1's (seats shifted round).
    Board mine(MyGameMode::Master, 4, 0);
    Board theirs(MyGameMode::Master, 4, 1);
    // The calls name seats, so both boards describe the same situation with different pawn ids and
    // squares.
    for (Board* b : {&mine, &theirs}) {
        b->Put(0, 1, 12);
        b->Put(1, 0, 3);
        b->Put(2, 3, kHome);
        b->state.seats[2].canEnterHome = true;
    }
    EXPECT_EQ(SharedBoardText(mine.state, 4), SharedBoardText(theirs.state, 4));
    EXPECT_EQ(SharedBoardDigest(mine.state, 4), SharedBoardDigest(theirs.state, 4));

    struct Change {
        const char* what;
        void (*apply)(Board&);
    };
    // These changes cover a pawn's position, a seat's lock and the main flag. The flag is set on a
    // pawn without a partner, so the text and the digest have to take it in by itself.
    const Change changes[] = {
        {"a pawn one square on", [](Board& b) { b.Put(3, 0, 0); }},
        {"a lock opened", [](Board& b) { b.state.seats[1].canEnterHome = true; }},
        {"a main member marked", [](Board& b) {
             b.state.pawns[MakePawnId(b.Position(1), 0)].mainInJoint = true;
         }},
    };
    for (const Change& change : changes) {
        Board other(MyGameMode::Master, 4, 2);
        other.Put(0, 1, 12);
        other.Put(1, 0, 3);
        other.Put(2, 3, kHome);
        other.state.seats[2].canEnterHome = true;
        // Equality before the change proves that the differences checked below come from the
        // change alone, not from the third placement.
        EXPECT_EQ(SharedBoardDigest(other.state, 4), SharedBoardDigest(mine.state, 4));
        change.apply(other);
        EXPECT_NE(SharedBoardText(other.state, 4), SharedBoardText(mine.state, 4)) << change.what;
        EXPECT_NE(SharedBoardDigest(other.state, 4), SharedBoardDigest(mine.state, 4)) << change.what;
    }
}

TEST(RefereedEvents, RoundTripAndStrictDecoding) {
    EXPECT_EQ(DecodeRollDice(EncodeRollDice({3}))->seat, 3);
    const BoardDigestEvent digest{42, 0x0123456789abcdefull};
    // The digest is written as sixteen lower-case hexadecimal digits, with the leading zero kept.
    EXPECT_EQ(EncodeBoardDigest(digest), "42;0123456789abcdef");
    const auto back = DecodeBoardDigest(EncodeBoardDigest(digest));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->turn, 42);
    EXPECT_EQ(back->digest, digest.digest);
    // The board text contains the separator itself, so only the first semicolon may split the
    // event.
    const auto mismatch = DecodeBoardMismatch(EncodeBoardMismatch({7, "a;b"}));
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->turn, 7);
    EXPECT_EQ(mismatch->board, "a;b");

    for (const char* bad : {"", "4", "-1", "1;2", " 1"}) EXPECT_FALSE(DecodeRollDice(bad)) << bad;
    // Turns start at 1 and have no leading zero. The digest must have exactly sixteen digits, in
    // lower case, with nothing after them, so each digest has a single spelling.
    for (const char* bad : {"", "1", "0;0123456789abcdef", "01;0123456789abcdef", "1;0123456789ABCDEF",
                            "1;0123456789abcde", "1;0123456789abcdef;", "1;0123456789abcdeg"}) {
        EXPECT_FALSE(DecodeBoardDigest(bad)) << bad;
    }
    // An empty board is refused as well as a missing one.
    for (const char* bad : {"", "1", "1;", "x;board"}) EXPECT_FALSE(DecodeBoardMismatch(bad)) << bad;
    // One character over the limit is enough for a refusal.
    EXPECT_FALSE(DecodeBoardMismatch("1;" + std::string(kMaxBoardText + 1, 'a')));
}

}  // namespace
}  // namespace tavorin::rules
