/*
 * Checks the board's geometry and how pawns that share a square are spread, scaled and stacked.
 * The first tests read the path, cell and centre functions directly, while the fixture builds a
 * LudoBoard on a headless screen. Its tests put pawns on a square, call RepositionPawns with the
 * number standing there, and read the pictures back. Which pawns count as local depends on
 * match.myIndex at the time of that call.
 */
#include "ludo/LudoBoard.h"
#include "ludo/MatchState.h"
#include "platform/sim/ManualClock.h"
#include "rules/BoardData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace tavorin {
namespace {

using namespace board;

TEST(BoardData, EveryPathRunsFiftyOneSharedSquaresThenItsOwnHomeColumn) {
    std::set<int> shared;
    for (int p = 0; p < kPositions; ++p) {
        std::set<int> inPath;
        for (int i = 0; i < kPathLength; ++i) {
            const SquareId s = PathSquare(p, i);
            ASSERT_GE(s, 0);
            ASSERT_LT(s, kSquareCount);
            inPath.insert(s);
            // The last kHomeColumn entries of a path are the position's own column; the entries
            // before them lie on the shared track.
            if (i < kPathLength - kHomeColumn) {
                EXPECT_FALSE(IsHomeColumn(s)) << p << "/" << i;
                shared.insert(s);
            } else {
                EXPECT_TRUE(IsHomeColumn(s)) << p << "/" << i;
            }
        }
        EXPECT_EQ(inPath.size(), static_cast<std::size_t>(kPathLength)) << "a path visits a square twice";
    }
    // No single path has to visit every common square, but the four together must.
    EXPECT_EQ(shared.size(), static_cast<std::size_t>(kCommonSquares));
}

TEST(BoardData, SharedSquaresAreTheSameObjectsAtDifferentIndices) {
    // The left position's start square is the bottom position's 14th square.
    EXPECT_EQ(PathSquare(1, 0), PathSquare(0, kStartSpacing));
    // Closes the ring: position 3 reaches the start of position 0 after the same spacing.
    EXPECT_EQ(PathSquare(0, 0), PathSquare(3, kStartSpacing));
    // No two positions share a home-column square.
    for (int i = kPathLength - kHomeColumn; i < kPathLength; ++i) {
        EXPECT_NE(PathSquare(0, i), PathSquare(2, i));
    }
}

TEST(BoardData, NeighbouringPathEntriesAreNeighbouringCells) {
    for (int p = 0; p < kPositions; ++p) {
        for (int i = 1; i < kPathLength - 1; ++i) {
            const auto a = SquareCell(PathSquare(p, i - 1));
            const auto b = SquareCell(PathSquare(p, i));
            // The larger of the two differences counts a diagonal move as one step: cells (6, 5)
            // and (5, 6) give 1. A repeated cell would give 0 and a gap 2 or more.
            const int step = std::max(std::abs(a[0] - b[0]), std::abs(a[1] - b[1]));
            EXPECT_EQ(step, 1) << "position " << p << " index " << i;
        }
    }
}

TEST(BoardData, EachPositionIsTheBottomTurnedByQuarterTurns) {
    const Vec2 c = BoardCenter();
    for (int i = 0; i < kPathLength; ++i) {
        Vec2 expected = SquareCenter(PathSquare(0, i));
        for (int p = 1; p < kPositions; ++p) {
            const Vec2 d = expected - c;
            // A quarter turn about the centre maps the offset (10, 0) to (0, 10). The result is
            // carried into the next round, so position 3 is compared with three turns of the
            // bottom position and not with its neighbour's measured value.
            expected = Vec2{c.x - d.y, c.y + d.x};
            const Vec2 got = SquareCenter(PathSquare(p, i));
            EXPECT_NEAR(got.x, expected.x, 1e-3) << p << "/" << i;
            EXPECT_NEAR(got.y, expected.y, 1e-3) << p << "/" << i;
        }
    }
}

TEST(BoardData, StartAndStarSquaresAndHomeColumnsAreProtected) {
    int protectedShared = 0;
    // Adds each bool as 0 or 1. The eight are one start and one star square for each of the four
    // positions.
    for (int s = 0; s < kCommonSquares; ++s) protectedShared += IsProtected(static_cast<SquareId>(s));
    EXPECT_EQ(protectedShared, 8);
    for (int p = 0; p < kPositions; ++p) {
        EXPECT_TRUE(IsProtected(PathSquare(p, 0))) << "start of " << p;
        EXPECT_TRUE(IsProtected(PathSquare(p, kStarOffset))) << "star of " << p;
        EXPECT_FALSE(IsProtected(PathSquare(p, 1)));
        EXPECT_TRUE(IsProtected(PathSquare(p, kPathLength - 1))) << "home of " << p;
    }
}

TEST(BoardData, SquaresAndBasePlacesNeverOverlap) {
    std::set<std::array<int, 2>> cells;
    for (int s = 0; s < kSquareCount; ++s) cells.insert(SquareCell(static_cast<SquareId>(s)));
    // Squares that shared a cell would merge in the set and make it smaller than kSquareCount.
    EXPECT_EQ(cells.size(), static_cast<std::size_t>(kSquareCount));
    for (int p = 0; p < kPositions; ++p) {
        for (int i = 0; i < kPawnsPerSeat; ++i) {
            const Vec2 place = BasePlace(p, i);
            // Dividing by the cell size and cutting off the fraction gives the cell that contains
            // the point, in the same form as SquareCell.
            const std::array<int, 2> cell{static_cast<int>(place.x / kCell), static_cast<int>(place.y / kCell)};
            EXPECT_EQ(cells.count(cell), 0u) << "base place " << p << "/" << i << " lies on the track";
        }
    }
}

TEST(BoardData, FittingScalesByTheReferenceWidth) {
    // The default reference width is 360: 720 / 360 = 2 and 180 / 360 = 0.5. A reference of 0
    // gives the neutral scale 1 instead of a division by zero.
    EXPECT_FLOAT_EQ(FitScale(720.0f), 2.0f);
    EXPECT_FLOAT_EQ(FitScale(180.0f), 0.5f);
    EXPECT_FLOAT_EQ(FitScale(100.0f, 0.0f), 1.0f);
}

TEST(Square, KeepsArrivalOrderAndRemovesTheFirstOccurrence) {
    BoardState state;
    SquarePawns& square = state.squares[5];
    square.Add(3);
    square.Add(7);
    square.Add(3);
    EXPECT_EQ(square.Count(), 3);
    // From 3, 7, 3 the earlier 3 goes and 7, 3 remains. Removing a pawn that is not there returns
    // false and changes nothing.
    EXPECT_TRUE(square.Remove(3));
    ASSERT_EQ(square.Count(), 2);
    EXPECT_EQ(square[0], 7);
    EXPECT_EQ(square[1], 3);
    EXPECT_FALSE(square.Remove(12));
    EXPECT_EQ(square.Count(), 2);
}

// A board over a headless screen, with seat s owning screen position s.
class BoardFixture : public testing::Test {
protected:
    BoardFixture() : screen("GameScene", clock, ElementSet::Lookup::CreateOnFirstUse), ludo(screen, match) {
        for (int p = 0; p < kPositions; ++p) {
            for (int i = 0; i < kPawnsPerSeat; ++i) ludo.Pawn(p, i).SetPlayerIndex(p);
        }
        // Starting at the board's own width keeps the scale at 1, so the offsets in the tests need
        // no conversion.
        ludo.Start(kBoardWidth);
    }

    // Puts pawns on the square at `pathIndex` of position 0's path, in the order given.
    void Stand(int pathIndex, std::initializer_list<PawnId> pawns) {
        for (const PawnId id : pawns) {
            LudoPawnController& pawn = ludo.Pawn(id);
            const int index = PathIndexFor(pawn.ScreenPosition(), PathSquare(0, pathIndex));
            ludo.State().pawns[id].position = static_cast<std::int8_t>(index);
            pawn.Path(index).AddPawn(pawn);
        }
    }
    static int PathIndexFor(int position, SquareId square) {
        for (int i = 0; i < kPathLength; ++i) {
            if (PathSquare(position, i) == square) return i;
        }
        return -1;
    }
    Vec2 Where(PawnId id) { return ludo.Pawn(id).picture().Position(); }

    ManualClock clock;
    MatchState match;
    Screen screen;
    LudoBoard ludo;
};

TEST_F(BoardFixture, StartHidesTheMarkersAndTakesEachPawnsBasePlace) {
    EXPECT_FALSE(screen.Image("Square0").IsVisible());
    EXPECT_FALSE(screen.Image("Square75").IsVisible());
    for (PawnId id = 0; id < kPawnCount; ++id) {
        const LudoPawnController& pawn = ludo.Pawn(id);
        EXPECT_EQ(pawn.initPosition, BasePlace(pawn.ScreenPosition(), pawn.index()));
        // -1 stands for a pawn that is still in its base.
        EXPECT_EQ(pawn.currentPosition(), -1);
        EXPECT_FALSE(pawn.isOnBoard());
    }
    EXPECT_FLOAT_EQ(screen.Image("Board").Scale().x, 1.0f);
}

TEST_F(BoardFixture, SharedSquareLayoutSpacingAndScaleForOneToFourPawns) {
    struct Case {
        int count;
        std::vector<float> offsets;
        float scale;
    };
    // The spacing is 20 divided by the number of pawns, centred on 0: four pawns stand 5 apart,
    // from -7.5 to 7.5. Each pawn after the first takes 0.05 off the scale.
    const Case cases[] = {
        {1, {0.0f}, 1.0f},
        {2, {-5.0f, 5.0f}, 0.95f},
        {3, {-20.0f / 3, 0.0f, 20.0f / 3}, 0.9f},
        {4, {-7.5f, -2.5f, 2.5f, 7.5f}, 0.85f},
    };
    const int pathIndex = 20;  // an unprotected shared square
    for (const auto& c : cases) {
        BoardState fresh;
        for (int i = 0; i < c.count; ++i) {
            fresh.pawns[i].seat = 0;
            fresh.squares[PathSquare(0, pathIndex)].Add(static_cast<PawnId>(i));
        }
        const SquareLayout layout = LayoutSquare(fresh, PathSquare(0, pathIndex), c.count, 0);
        ASSERT_EQ(layout.count, c.count);
        for (int k = 0; k < c.count; ++k) EXPECT_NEAR(layout.offsetX[k], c.offsets[k], 1e-4) << c.count << "/" << k;
        EXPECT_NEAR(layout.scale, c.scale, 1e-6) << c.count;
    }
}

TEST_F(BoardFixture, LocalPawnsAreDrawnLastAndOthersInReverseArrival) {
    match.myIndex = 0;
    // Arrival order: other 4, local 0, other 8, local 1.
    Stand(20, {4, 0, 8, 1});
    ludo.Pawn(0).RepositionPawns(4, ludo.Pawn(0).currentPosition());
    const Vec2 center = ludo.Square(PathSquare(0, 20)).position;
    // Seat 0 is local and owns pawns 0 to 3. The others come first in reverse arrival, 8 then 4,
    // followed by the local 0 and 1 in arrival order. The same sequence sets both the place from
    // left to right and the draw order.
    EXPECT_NEAR(Where(8).x - center.x, -7.5f, 1e-4);
    EXPECT_NEAR(Where(4).x - center.x, -2.5f, 1e-4);
    EXPECT_NEAR(Where(0).x - center.x, 2.5f, 1e-4);
    EXPECT_NEAR(Where(1).x - center.x, 7.5f, 1e-4);
    const auto order = [&](PawnId id) { return ludo.Pawn(id).picture().DrawOrder(); };
    EXPECT_LT(order(8), order(4));
    EXPECT_LT(order(4), order(0));
    EXPECT_LT(order(0), order(1));
    EXPECT_FLOAT_EQ(ludo.Pawn(4).picture().Scale().x, 0.85f);
}

TEST_F(BoardFixture, EveryClientPutsItsOwnPawnsOnTop) {
    Stand(20, {0, 4});
    match.myIndex = 1;  // the client of seat 1
    // Changing myIndex moves nothing by itself; the order is worked out again in this call. The
    // result depends on who is looking and not on which pawn arrived last.
    ludo.Pawn(4).RepositionPawns(2, ludo.Pawn(4).currentPosition());
    EXPECT_GT(ludo.Pawn(4).picture().DrawOrder(), ludo.Pawn(0).picture().DrawOrder());
    match.myIndex = 0;  // the client of seat 0
    ludo.Pawn(0).RepositionPawns(2, ludo.Pawn(0).currentPosition());
    EXPECT_GT(ludo.Pawn(0).picture().DrawOrder(), ludo.Pawn(4).picture().DrawOrder());
}

TEST_F(BoardFixture, ALonePawnLeftBehindIsCentredAtFullScale) {
    Stand(20, {0, 4});
    ludo.Pawn(0).RepositionPawns(2, ludo.Pawn(0).currentPosition());
    // The leaving pawn must be off the square before the next call, which is told that one pawn
    // remains. The other pawn then returns to the exact centre and its initial scale, with nothing
    // left over from the layout for two.
    ludo.Pawn(4).Path(ludo.Pawn(4).currentPosition()).RemovePawn(ludo.Pawn(4));
    ludo.Pawn(0).RepositionPawns(1, ludo.Pawn(0).currentPosition());
    EXPECT_EQ(Where(0), ludo.Square(PathSquare(0, 20)).position);
    EXPECT_EQ(ludo.Pawn(0).picture().Scale(), ludo.Pawn(0).initScale);
}

TEST_F(BoardFixture, NothingIsLaidOutForZeroPawns) {
    Stand(20, {0});
    const Vec2 before = Where(0);
    // A count of 0 must leave the picture where it is, even though a pawn still stands on the
    // square.
    ludo.Pawn(0).RepositionPawns(0, ludo.Pawn(0).currentPosition());
    EXPECT_EQ(Where(0), before);
}

}  // namespace
}  // namespace tavorin
