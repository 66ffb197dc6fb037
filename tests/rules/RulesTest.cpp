// The rule functions over a board state: move test, landing, six rules, automatic moves,
// bot scores and bot list reads, and the strict decoding of received moves.
#include "rules/GameEvents.h"
#include "rules/LudoRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavorin::rules {
namespace {

using board::MakePawnId;
using board::PathSquare;

// A board where screen position p is seat p, with pawns placed by path index.
class Board {
public:
    explicit Board(MyGameMode mode = MyGameMode::Classic) : rules(RuleSet::ForMode(mode)) {
        for (int p = 0; p < board::kPawnCount; ++p) state.pawns[p].seat = static_cast<std::int8_t>(board::PositionOf(p));
    }
    // Position and square list record the same fact, so both are written here. A pawn's earlier
    // square is not cleared, so call this once per pawn; pawns never Put stay in the base.
    PawnId Put(int seat, int index, int pathIndex) {
        const PawnId id = MakePawnId(seat, index);
        state.pawns[id].position = static_cast<std::int8_t>(pathIndex);
        state.pawns[id].isOnBoard = true;
        state.squares[PathSquare(seat, pathIndex)].Add(id);
        return id;
    }
    // Links both pawns to each other but flags just the main one. Nothing checks that they share a
    // square, so Put both on the same path index first.
    void Joint(PawnId main, PawnId other) {
        state.pawns[main].partner = other;
        state.pawns[main].mainInJoint = true;
        state.pawns[other].partner = main;
    }
    // Moves a pawn as the controllers do and resolves its arrival (a joint: main first).
    ArrivalOutcome Move(PawnId pawn, int steps) {
        // Read before anything moves, because resolving an arrival can dissolve the joint. The
        // value is halved only for a joint: 6 becomes 3 squares for each member.
        const PawnId partner = state.pawns[pawn].partner;
        const int e = partner >= 0 ? steps / 2 : steps;
        if (partner < 0) {
            BeginMove(state, pawn, e);
            return ResolveArrival(state, rules, pawn, turn);
        }
        const PawnId main = state.pawns[pawn].mainInJoint ? pawn : partner;
        const PawnId other = main == pawn ? partner : pawn;
        // Both members begin before either arrival is resolved, so the first resolution sees the
        // pair already under way. The main one goes first in both passes, whichever member the
        // caller named.
        BeginMove(state, main, e);
        BeginMove(state, other, e);
        last = ResolveArrival(state, rules, main, turn);
        // Written only by a joint move, like last; after a single pawn's move both keep their
        // earlier contents, so use the returned outcome there.
        secondArrival = ResolveArrival(state, rules, other, turn);
        return last;
    }
    bool Can(PawnId pawn, int steps) const { return CanMove(state, rules, pawn, steps); }

    BoardState state;
    RuleSet rules;
    TurnState turn;
    ArrivalOutcome last, secondArrival;
};

// Path index of seat `to` that is the same shared square as index `i` of seat `from`.
int Same(int from, int i, int to) { return ((from - to) * 13 + i + 52 * 4) % 52; }

// In these rows index 50 is the last shared square, 51 to 55 are the home column and 56 is home.
// With the lock on, 45 + 5 = 50 is still allowed while 46 + 5 = 51 needs canEnterHome.
TEST(MoveTest, TableOfSinglePawnCases) {
    struct Case {
        const char* name;
        MyGameMode mode;
        int from;  // -1 base
        int steps;
        bool canEnterHome;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"base needs a six", MyGameMode::Classic, -1, 5, false, false},
        {"base leaves on a six", MyGameMode::Classic, -1, 6, false, true},
        {"exact count to home", MyGameMode::Classic, 54, 2, false, true},
        {"one short of home", MyGameMode::Classic, 54, 1, false, true},
        {"no bounce past home", MyGameMode::Classic, 54, 3, false, false},
        {"home never moves", MyGameMode::Classic, 56, 1, false, false},
        {"classic has no home lock", MyGameMode::Classic, 48, 4, false, true},
        {"lock: up to the last shared square", MyGameMode::Master, 45, 5, false, true},
        {"lock: home column closed", MyGameMode::Master, 46, 5, false, false},
        {"lock opened by a capture", MyGameMode::Master, 46, 5, true, true},
        {"quick has the lock too", MyGameMode::Quick, 50, 1, false, false},
    };
    for (const Case& c : cases) {
        Board b(c.mode);
        b.state.seats[0].canEnterHome = c.canEnterHome;
        const PawnId pawn = c.from < 0 ? MakePawnId(0, 0) : b.Put(0, 0, c.from);
        EXPECT_EQ(b.Can(pawn, c.steps), c.expected) << c.name;
    }
}

TEST(MoveTest, SixLeavesTheBaseWhateverStandsOnTheStartSquare) {
    Board b(MyGameMode::Master);
    // This joint stands on index 5, where -1 + 6 would end if leaving the base were counted as
    // ordinary steps. It must not block, since the pawn goes just to index 0.
    const PawnId a = b.Put(0, 1, 5);
    const PawnId c = b.Put(0, 2, 5);
    b.Joint(c, a);
    // Same(0, 0, 1) is (-13 + 0 + 208) % 52 = 39, seat 1's index for seat 0's start square. The
    // two pawns there are not linked as a joint.
    b.Put(1, 0, Same(0, 0, 1));
    b.Put(1, 1, Same(0, 0, 1));
    EXPECT_TRUE(b.Can(MakePawnId(0, 0), 6));
}

TEST(MoveTest, JointsBlockEverySeatAndTakeHalfSteps) {
    Board b(MyGameMode::Master);
    // Seat 1's joint three squares ahead of seat 0's pawns.
    const int at = Same(0, 13, 1);
    // Same(0, 13, 1) is (-13 + 13 + 208) % 52 = 0, so this joint stands on seat 1's index 0, which
    // seat 0 counts as 13.
    const PawnId j1 = b.Put(1, 0, at);
    const PawnId j2 = b.Put(1, 1, at);
    b.Joint(j2, j1);
    const PawnId single = b.Put(0, 0, 10);
    EXPECT_TRUE(b.Can(single, 2)) << "short of the joint";
    EXPECT_FALSE(b.Can(single, 3)) << "onto the joint";
    EXPECT_FALSE(b.Can(single, 5)) << "past the joint";
    // Seat 0's own joint blocks its own pawn too.
    const PawnId o1 = b.Put(0, 1, 20);
    const PawnId o2 = b.Put(0, 2, 20);
    b.Joint(o2, o1);
    const PawnId behind = b.Put(0, 3, 18);
    EXPECT_FALSE(b.Can(behind, 4));
    EXPECT_TRUE(b.Can(behind, 1));
    // A joint moves half the value, never an odd one.
    EXPECT_FALSE(b.Can(o1, 3));
    EXPECT_TRUE(b.Can(o1, 6));
    EXPECT_EQ(EffectiveSteps(b.state, o1, 6), 3);
    // A joint may not land on its own seat's joint, but may land on another seat's, even
    // with a blockade between.
    b.Put(3, 0, Same(0, 22, 3));
    // On seat 0's path this joint is at 22 and the next one at 23. The joint on 20 reaches 22 with
    // a 4 and 23 with a 6, so the second move passes a blockade that would stop a single pawn.
    b.Put(3, 1, Same(0, 22, 3));
    b.Joint(MakePawnId(3, 1), MakePawnId(3, 0));
    EXPECT_TRUE(b.Can(o1, 4)) << "onto seat 3's joint";
    b.Put(2, 0, Same(0, 23, 2));
    b.Put(2, 1, Same(0, 23, 2));
    b.Joint(MakePawnId(2, 1), MakePawnId(2, 0));
    EXPECT_TRUE(b.Can(o1, 6)) << "onto seat 2's joint, past seat 3's";

    // 11 + 6 / 2 = 14 is where the seat's other joint stands. A fresh board keeps the blockades
    // above out of the result.
    Board own(MyGameMode::Master);
    const PawnId x1 = own.Put(0, 0, 11);
    own.Joint(own.Put(0, 1, 11), x1);
    own.Joint(own.Put(0, 2, 14), own.Put(0, 3, 14));
    EXPECT_FALSE(own.Can(x1, 6)) << "onto its own seat's joint";
}

TEST(Landing, JointOnJointCapturesBothAndOpensTheLock) {
    Board b(MyGameMode::Master);
    // a2 is the main member, yet the move is started through a1, which shows that the starting
    // member does not decide the arrival order. Both go from 20 to 23.
    const PawnId a1 = b.Put(0, 0, 20);
    const PawnId a2 = b.Put(0, 1, 20);
    b.Joint(a2, a1);
    const int at = Same(0, 23, 1);
    const PawnId d1 = b.Put(1, 0, at);
    const PawnId d2 = b.Put(1, 1, at);
    b.Joint(d1, d2);
    ASSERT_TRUE(b.Can(a1, 6));
    const ArrivalOutcome out = b.Move(a1, 6);
    EXPECT_EQ(out.captureCount, 2);
    EXPECT_EQ(b.state.pawns[d1].position, -1);
    EXPECT_EQ(b.state.pawns[d2].position, -1);
    // The partner link must go too, or a pawn back in the base would still count as half of a
    // joint.
    EXPECT_EQ(b.state.pawns[d1].partner, -1);
    EXPECT_TRUE(b.turn.nextShotPossible);
    EXPECT_TRUE(b.state.seats[0].canEnterHome);
    const SquarePawns& q = b.state.squares[PathSquare(0, 23)];
    ASSERT_EQ(q.Count(), 2);
    EXPECT_EQ(q[0], a2) << "the main member arrives first";
    EXPECT_EQ(b.state.pawns[a2].partner, a1) << "the joint stays";
    // The main member's arrival settled both captures. The partner's arrival reports nothing
    // handled, so the turn is not decided a second time.
    EXPECT_FALSE(b.secondArrival.handled);
}

TEST(Landing, CapturesByModeAndSquare) {
    struct Case {
        const char* name;
        MyGameMode mode;
        int defenders;  // seat 1 pawns on the landing square
        bool protectedSquare;
        int captured;
    };
    const std::vector<Case> cases = {
        {"classic: a lone pawn is captured", MyGameMode::Classic, 1, false, 1},
        {"classic: two pawns are safe", MyGameMode::Classic, 2, false, 0},
        {"quick: two pawns are safe", MyGameMode::Quick, 2, false, 0},
        {"quick: a lone pawn is captured", MyGameMode::Quick, 1, false, 1},
        {"protected: nobody is captured", MyGameMode::Classic, 1, true, 0},
        {"master protected: nobody is captured", MyGameMode::Master, 1, true, 0},
    };
    for (const Case& c : cases) {
        Board b(c.mode);
        const int target = c.protectedSquare ? 8 : 10;  // index 8 is a star square
        ASSERT_EQ(board::IsProtected(PathSquare(0, target)), c.protectedSquare);
        for (int i = 0; i < c.defenders; ++i) b.Put(1, i, Same(0, target, 1));
        const PawnId mover = b.Put(0, 0, target - 4);
        ASSERT_TRUE(b.Can(mover, 4)) << c.name;
        const ArrivalOutcome out = b.Move(mover, 4);
        EXPECT_EQ(out.captureCount, c.captured) << c.name;
        EXPECT_EQ(b.turn.nextShotPossible, c.captured > 0) << c.name;
        EXPECT_EQ(b.state.seats[0].canEnterHome, c.captured > 0) << c.name;
        // The mover plus the defenders that survive: two safe pawns give 1 + 2 - 0 = 3, a captured
        // lone pawn leaves 1 + 1 - 1 = 1.
        EXPECT_EQ(b.state.squares[PathSquare(0, target)].Count(), 1 + c.defenders - c.captured) << c.name;
    }
}

TEST(Landing, MasterCapturesEveryOpponentAndFormsJoints) {
    Board b(MyGameMode::Master);
    b.Put(1, 0, Same(0, 10, 1));
    b.Put(2, 0, Same(0, 10, 2));
    // This pawn shares the square with opponents from two seats. One landing sends both of them
    // off, while this pawn stays and pairs up with the arriving one, which becomes the main
    // member.
    const PawnId own = b.Put(0, 1, 10);
    const PawnId mover = b.Put(0, 0, 7);
    const ArrivalOutcome out = b.Move(mover, 3);
    EXPECT_EQ(out.captureCount, 2);
    EXPECT_EQ(out.formedJointWith, own);
    EXPECT_TRUE(b.state.pawns[mover].mainInJoint);
    EXPECT_EQ(b.state.pawns[own].partner, mover);
    // No joint in Classic, nor on a protected square.
    Board classic(MyGameMode::Classic);
    classic.Put(0, 1, 10);
    EXPECT_EQ(classic.Move(classic.Put(0, 0, 7), 3).formedJointWith, -1);
    Board star(MyGameMode::Master);
    star.Put(0, 1, 8);
    EXPECT_EQ(star.Move(star.Put(0, 0, 7), 1).formedJointWith, -1);
}

TEST(Landing, APawnNeverJoinsASecondJoint) {
    // A joint that landed on an own single leaves three own pawns on one square; a fourth
    // arriving pairs with the single, not with a joint member.
    Board b(MyGameMode::Master);
    // Waits on 12 so that the joint, moving 9 + 6 / 2 = 12, lands on it and leaves it unpaired.
    const PawnId single = b.Put(0, 0, 12);
    const PawnId j1 = b.Put(0, 1, 9);
    const PawnId j2 = b.Put(0, 2, 9);
    b.Joint(j2, j1);
    b.Move(j1, 6);
    ASSERT_EQ(b.state.squares[PathSquare(0, 12)].Count(), 3);
    const PawnId fourth = b.Put(0, 3, 10);
    ASSERT_TRUE(b.Can(fourth, 2));
    const ArrivalOutcome out = b.Move(fourth, 2);
    EXPECT_EQ(out.formedJointWith, single);
    EXPECT_EQ(b.state.pawns[j1].partner, j2);
    EXPECT_EQ(b.state.pawns[j2].partner, j1);
}

TEST(Landing, JointDissolvesOnAProtectedSquareAndThePartnerTakesTheFollowUp) {
    Board b(MyGameMode::Master);
    const PawnId a = b.Put(0, 0, 5);
    const PawnId c = b.Put(0, 1, 5);
    b.Joint(c, a);
    const ArrivalOutcome first = b.Move(a, 6);  // three squares, onto the star at 8
    EXPECT_TRUE(first.handled);
    EXPECT_TRUE(first.dissolvedJoint);
    // Just one of the two arrivals may be responsible for the follow-up. The main member lands
    // first and leaves that to its partner; otherwise the turn could be decided twice, or before
    // both pawns have landed.
    EXPECT_FALSE(first.responsible);
    EXPECT_TRUE(b.secondArrival.handled);
    EXPECT_TRUE(b.secondArrival.responsible);
    EXPECT_EQ(b.state.pawns[a].partner, -1);
    EXPECT_EQ(b.state.pawns[c].partner, -1);
}

TEST(Landing, HomeCountsAndFinishesByMode) {
    Board master(MyGameMode::Master);
    // Starting from 2, the first arrival makes 3 and returns false, the second makes 4 and
    // finishes the seat. Quick finishes on the first one.
    master.state.seats[0].finishedPawns = 2;
    EXPECT_FALSE(CountHomeArrival(master.state, master.rules, 0));
    EXPECT_TRUE(CountHomeArrival(master.state, master.rules, 0));
    Board quick(MyGameMode::Quick);
    EXPECT_TRUE(CountHomeArrival(quick.state, quick.rules, 0));
}

TEST(SixRules, TableOfRollSequences) {
    struct Case {
        std::vector<int> rolls;
        RollVerdict lastVerdict;
        bool nextShot;
        int count;
    };
    // The count is of sixes in a row: a third one turns the verdict to ThirdSix and takes away the
    // next roll, while the 4 in 6, 6, 4 puts the count back to 0.
    const std::vector<Case> cases = {
        {{6}, RollVerdict::Play, true, 1},
        {{6, 6}, RollVerdict::Play, true, 2},
        {{6, 6, 6}, RollVerdict::ThirdSix, false, 3},
        {{6, 6, 4}, RollVerdict::Play, false, 0},
        {{3}, RollVerdict::Play, false, 0},
    };
    for (const Case& c : cases) {
        // One TurnState carries across the rolls of a row, since the six count lives there; a new
        // one per row keeps rows independent. Only the last verdict is compared.
        TurnState turn;
        RollVerdict verdict = RollVerdict::Play;
        for (const int v : c.rolls) verdict = ApplyRoll(turn, v);
        EXPECT_EQ(verdict, c.lastVerdict);
        EXPECT_EQ(turn.nextShotPossible, c.nextShot);
        EXPECT_EQ(turn.SixStepsCount, c.count);
        EXPECT_EQ(turn.steps, c.rolls.back());
    }
}

TEST(AutomaticMoves, OnePawnOrOneJointMovesWithoutAChoice) {
    Board b(MyGameMode::Master);
    const std::array<PawnId, 4> seat{MakePawnId(0, 0), MakePawnId(0, 1), MakePawnId(0, 2), MakePawnId(0, 3)};
    b.Put(0, 2, 30);
    MovablePawns one = FindMovable(b.state, b.rules, seat, 4);
    ASSERT_EQ(one.count, 1);
    EXPECT_EQ(AutoMovePawn(b.state, one), seat[2]);
    EXPECT_EQ(FindMovable(b.state, b.rules, seat, 3).count, 1) << "base pawns wait for a six";
    // A six: three base pawns and the track pawn can move, so there is a choice.
    EXPECT_EQ(AutoMovePawn(b.state, FindMovable(b.state, b.rules, seat, 6)), -1);

    Board j(MyGameMode::Master);
    // Pawns already home on 56 cannot move, so the joint is the only choice left. Its 4 means two
    // squares, 30 to 32.
    j.Put(0, 0, 56);
    j.Put(0, 3, 56);
    const PawnId m1 = j.Put(0, 1, 30);
    const PawnId m2 = j.Put(0, 2, 30);
    j.Joint(m1, m2);
    const MovablePawns pair = FindMovable(j.state, j.rules, seat, 4);
    ASSERT_EQ(pair.count, 2) << "a joint counts as two movable pawns";
    EXPECT_EQ(AutoMovePawn(j.state, pair), m2) << "the member that is not the main one starts it";
}

TEST(BotScore, RowsInOrder) {
    struct Case {
        const char* name;
        MyGameMode mode;
        bool canEnterHome;
        int from;
        int steps;
        int ownOnDest;    // path index offset: 1 = an own pawn on the destination
        int otherOnDest;  // 1 = another seat's pawn on the destination
        int expected;
    };
    // 52 + 4 = 56 reaches home for 1000, and 4 + 4 = 8 gains a star square for 400. 8 + 5 = 13
    // still gives -100 although 13 is protected, so moving between protected squares earns
    // nothing.
    const std::vector<Case> cases = {
        {"base with a six", MyGameMode::Classic, false, -1, 6, 0, 0, 300},
        {"base otherwise", MyGameMode::Classic, false, -1, 3, 0, 0, 0},
        {"quick after a capture", MyGameMode::Quick, true, 30, 2, 0, 0, 500},
        {"reaches home", MyGameMode::Classic, false, 52, 4, 0, 0, 1000},
        {"unprotected to protected", MyGameMode::Classic, false, 4, 4, 0, 0, 400},
        {"own pawn on destination", MyGameMode::Classic, false, 9, 2, 1, 0, 700},
        {"other seat on destination", MyGameMode::Classic, false, 9, 2, 0, 1, 500},
        {"leaving a protected square", MyGameMode::Classic, false, 8, 2, 0, 0, -100},
        {"protected to protected", MyGameMode::Classic, false, 8, 5, 0, 0, -100},
        {"plain move", MyGameMode::Classic, false, 9, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Board b(c.mode);
        b.state.seats[0].canEnterHome = c.canEnterHome;
        const PawnId pawn = c.from < 0 ? MakePawnId(0, 0) : b.Put(0, 0, c.from);
        // A base pawn's target is index 0, not -1 + 6 = 5.
        const int dest = c.from < 0 ? 0 : c.from + c.steps;
        if (c.ownOnDest) b.Put(0, 1, dest);
        if (c.otherOnDest) b.Put(1, 0, Same(0, dest, 1));
        EXPECT_EQ(MoveScore(b.state, b.rules, pawn, c.steps), c.expected) << c.name;
    }
}

TEST(BotScore, TiesGoToTheEarlierPawnAndCaptureBeatsLeavingTheBase) {
    Board b;
    const std::array<PawnId, 4> seat{MakePawnId(0, 0), MakePawnId(0, 1), MakePawnId(0, 2), MakePawnId(0, 3)};
    b.Put(0, 1, 20);
    b.Put(0, 3, 30);
    MovablePawns tie = FindMovable(b.state, b.rules, seat, 2);
    EXPECT_EQ(ChooseBotPawn(b.state, b.rules, tie, 2), seat[1]);

    // Same(0, 36, 1) is (-13 + 36 + 208) % 52 = 23. Pawn 3 gets there with 30 + 6 and scores 500
    // for the opponent, above the 300 for bringing pawn 0 or 2 out.
    b.Put(1, 0, Same(0, 36, 1));  // a capture for pawn 3 with a six
    const MovablePawns six = FindMovable(b.state, b.rules, seat, 6);
    EXPECT_EQ(ChooseBotPawn(b.state, b.rules, six, 6), seat[3]);

    Board quick(MyGameMode::Quick);
    quick.state.seats[0].canEnterHome = true;
    quick.Put(0, 1, 20);
    quick.Put(0, 2, 54);  // would reach home, but in Quick every board move scores 500
    const MovablePawns q = FindMovable(quick.state, quick.rules, seat, 2);
    EXPECT_EQ(ChooseBotPawn(quick.state, quick.rules, q, 2), seat[1]);
}

TEST(BotLists, ReadPositionStartsTwoAheadAndWraps) {
    // The results follow (counter + 2) % size: 0 gives 2, 98 gives 100 % 100 = 0, and a list of
    // one entry gives 0 for a counter of 5.
    EXPECT_EQ(BotListIndex(0, 100), 2u);  // the first pause
    EXPECT_EQ(BotListIndex(1, 100), 3u);  // the first value, read after one advance
    EXPECT_EQ(BotListIndex(98, 100), 0u);
    EXPECT_EQ(BotListIndex(198, 100), 0u) << "back at the start after 100 advances";
    EXPECT_EQ(BotListIndex(5, 1), 0u);
}

TEST(EventDecoding, StrictFieldsAndRanges) {
    struct Case {
        const char* content;
        bool roll;  // DiceRoll or PawnMove
        bool accepted;
    };
    // A roll is value;seat with value 1 to 6 and seat 0 to 3; a move is index;seat;steps. Leading
    // zeros pass, as in 3;01, but signs, spaces, missing or extra fields, a trailing separator and
    // oversized numbers are refused with an empty optional, not clamped.
    const std::vector<Case> cases = {
        {"6;1", true, true},       {"1;0", true, true},      {"0;1", true, false},    {"7;1", true, false},
        {"3;4", true, false},      {"3", true, false},       {"3;1;2", true, false},  {"3;", true, false},
        {";1", true, false},       {"+3;1", true, false},    {" 3;1", true, false},   {"3;01", true, true},
        {"3;1 ", true, false},     {"", true, false},        {"2;1;6", false, true},  {"2;1;0", false, false},
        {"4;1;6", false, false},   {"2;1", false, false},    {"2;1;6;", false, false}, {"2;1;-6", false, false},
        {"2;1;6x", false, false},  {"99999999999;1;6", false, false},
    };
    for (const Case& c : cases) {
        const bool ok = c.roll ? DecodeDiceRoll(c.content).has_value() : DecodePawnMove(c.content).has_value();
        EXPECT_EQ(ok, c.accepted) << '"' << c.content << '"';
    }
    // Three different numbers, so two fields swapped in just one of the two functions would show
    // up below.
    const auto move = DecodePawnMove(EncodePawnMove({3, 2, 5}));
    ASSERT_TRUE(move);
    EXPECT_EQ(move->index, 3);
    EXPECT_EQ(move->seat, 2);
    EXPECT_EQ(move->steps, 5);
}

}  // namespace
}  // namespace tavorin::rules
