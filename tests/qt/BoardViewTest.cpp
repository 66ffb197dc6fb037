/*
 * Draws the match board offscreen through its real Qt view and reads back single pixels to check
 * what a player would see. The tests move, hide, scale or restack picture elements found by name,
 * and the view is expected to follow. Points are given in board units and converted by the view
 * itself, so the checks hold at other widget sizes too. The later tests cover repainting on the
 * clock's frames, finding the button under a press, and pictures decoded from PNG bytes.
 */
#include "ludo/LudoBoard.h"
#include "ludo/MatchState.h"
#include "ludo/SeatColors.h"
#include "platform/qt/BoardView.h"
#include "platform/qt/MatchLayout.h"
#include "platform/qt/QtConvert.h"
#include "platform/qt/QtScreen.h"
#include "platform/sim/ManualClock.h"
#include "rules/BoardData.h"
#include "tests/qt/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>

#include <cmath>
#include <memory>

namespace tavorin {
namespace {

using namespace board;

// Square like the board, so the board fills it without margins.
constexpr int kSide = 480;

// The match screen as the client builds it, started in a square frame of kSide pixels.
class QtBoardView : public ::testing::Test {
protected:
    // The members below are already built when this runs. The page gets its size before the board
    // starts, and tinting with turn 0 gives the pawns the colours the tests expect.
    QtBoardView() {
        Resize(kSide, kSide);
        board_.Start(kSide);
        board_.TintPositions(SeatColorsForTurn(0));
    }

    // Shows the page (offscreen) at a size, so its layout places the view as in a window.
    void Resize(int width, int height) {
        screen_.Page()->resize(width, height);
        screen_.Page()->show();
    }
    // grab() paints the widget at once into a pixmap, so the result shows the current elements
    // without waiting for a frame of the clock. Only a QImage gives access to single pixels.
    QImage Render() { return view_->grab().toImage(); }
    // The colour drawn at a point in board units, as "#rrggbb".
    QString ColorAt(const QImage& image, Vec2 boardUnits) const {
        // A point at x = 12.7 lies in pixel 12, hence rounding down and not to the nearest.
        const QPointF p = view_->ToPixels(boardUnits);
        return image.pixelColor(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))).name();
    }
    // Brings an expected colour into the same text form as ColorAt, so a failure prints both
    // readably.
    static QString Name(Color c) { return ToQColor(c).name(); }
    // Gives the element itself and not a copy: what a test sets on it is what the view draws.
    PictureElement& PawnPicture(int position, int index) {
        return screen_.Elements().Image(LudoBoard::PawnElementName(position, index));
    }

    // Members are built in order of declaration and destroyed in reverse. Qt needs its application
    // object before the first widget, and it has to outlive the last one, so this stays on top.
    testing::ApplicationFirst application_;
    ManualClock clock_;
    QtScreen screen_{MatchLayout::kScreenName, clock_};
    // Build must run after screen_ exists and before board_ is handed the screen's elements, so
    // the order of these members matters. The pointer does not own the view.
    BoardView* view_ = &MatchLayout::Build(screen_);
    MatchState match_;
    LudoBoard board_{screen_.Elements(), match_};
};

// A pawn has its position's own colour, so the centre of each base place must show the same colour
// as the rim of the base.
TEST_F(QtBoardView, EachBaseShowsItsPositionsColourAndEachPawnStandsOnItsBasePlace) {
    const QImage image = Render();
    const auto colors = SeatColorsForTurn(0);
    for (int p = 0; p < kPositions; ++p) {
        // A point of the base's coloured rim, half a cell in from its outer corner.
        const Vec2 rim = BaseCenter(p) + Vec2{2.5f * kCell, -2.5f * kCell};
        EXPECT_EQ(ColorAt(image, rim), Name(colors[p])) << "base of position " << p;
        for (int i = 0; i < kPawnsPerSeat; ++i) {
            EXPECT_EQ(ColorAt(image, BasePlace(p, i)), Name(colors[p])) << "pawn " << p << "_" << i;
        }
    }
}

TEST_F(QtBoardView, StartSquaresHomeColumnsAndCentreTrianglesWearTheirPositionsColour) {
    const QImage image = Render();
    const auto colors = SeatColorsForTurn(0);
    const Vec2 centre = BoardCenter();
    // Board y grows downwards, which is why the bottom position is {0, 1}.
    const std::array<Vec2, kPositions> towards{{{0, 1}, {-1, 0}, {0, -1}, {1, 0}}};  // bottom, left, top, right
    for (int p = 0; p < kPositions; ++p) {
        const SquareId start = PathSquare(p, 0);
        ASSERT_TRUE(IsProtected(start));
        EXPECT_EQ(ColorAt(image, SquareCenter(start)), Name(colors[p])) << "start square of " << p;
        // The step before the last one on a position's path is still in its home column, next to
        // the centre.
        EXPECT_EQ(ColorAt(image, SquareCenter(PathSquare(p, kPathLength - 2))), Name(colors[p])) << "home column of " << p;
        EXPECT_EQ(ColorAt(image, centre + towards[p] * kCell), Name(colors[p])) << "centre triangle of " << p;
    }
}

TEST_F(QtBoardView, StarSquaresCarryAMarkAndPlainSquaresStayWhite) {
    const QImage image = Render();
    const QString white = QColor(Qt::white).name();
    for (int p = 0; p < kPositions; ++p) {
        const SquareId star = PathSquare(p, kStarOffset);
        ASSERT_TRUE(IsProtected(star));
        // Only requires that something is drawn over the white; the colour of the mark is left
        // open.
        EXPECT_NE(ColorAt(image, SquareCenter(star)), white) << "star square of " << p;
        // One step after the start is neither protected nor coloured, which shows that the marks
        // are not simply on each square.
        EXPECT_EQ(ColorAt(image, SquareCenter(PathSquare(p, 1))), white) << "plain square after start " << p;
    }
}

TEST_F(QtBoardView, TheBoardPictureNameTurnsTheColoursOfTheBases) {
    for (int turn = 0; turn < kPositions; ++turn) {
        // The picture has a name and no bytes, so the number after the slash is what turns the
        // colours. The pawns are not tinted again here, so the check reads the rim of the base,
        // clear of them.
        screen_.Elements().Image(LudoBoard::kBoardElement).SetImage(Picture{"board/" + std::to_string(turn), nullptr});
        const QImage image = Render();
        const auto colors = SeatColorsForTurn(turn);
        for (int p = 0; p < kPositions; ++p) {
            EXPECT_EQ(ColorAt(image, BaseCenter(p) + Vec2{-2.5f * kCell, 2.5f * kCell}), Name(colors[p]))
                << "turn " << turn << ", base of " << p;
        }
    }
}

TEST_F(QtBoardView, AMovedPawnIsDrawnOnItsNewSquareAndLeavesItsBasePlace) {
    const Vec2 square = SquareCenter(PathSquare(0, 1));
    const QImage before = Render();
    const QString white = QColor(Qt::white).name();
    // Without this the yellow found later might have been there before the pawn came.
    ASSERT_EQ(ColorAt(before, square), white);

    PawnPicture(0, 0).SetPosition(square);
    const QImage after = Render();
    EXPECT_EQ(ColorAt(after, square), Name(kYellow));
    EXPECT_NE(ColorAt(after, BasePlace(0, 0)), Name(kYellow)) << "the base circle shows again";
}

// Both pawns have the same centre, so the pixel there shows whichever is drawn last. Calling
// BringToFront on the other one must change it although nothing moves.
TEST_F(QtBoardView, TheLastPawnBroughtToFrontCoversTheOthersOnASharedSquare) {
    const Vec2 square = SquareCenter(PathSquare(0, 1));
    PawnPicture(0, 0).SetPosition(square);
    PawnPicture(1, 0).SetPosition(square);
    PawnPicture(0, 0).BringToFront();
    EXPECT_EQ(ColorAt(Render(), square), Name(SeatColorsForTurn(0)[0]));
    PawnPicture(1, 0).BringToFront();
    EXPECT_EQ(ColorAt(Render(), square), Name(SeatColorsForTurn(0)[1]));
}

// With the pawn hidden its place shows the base circle beneath, which is not in the seat's colour.
TEST_F(QtBoardView, HiddenPicturesAreNotDrawn) {
    PawnPicture(2, 3).SetVisible(false);
    EXPECT_NE(ColorAt(Render(), BasePlace(2, 3)), Name(SeatColorsForTurn(0)[2]));
}

TEST_F(QtBoardView, AWidgetOfAnotherShapeShowsTheWholeBoardSquareAndCentred) {
    Resize(300, 500);
    const QImage image = Render();
    // The shorter side sets the scale, 300 pixels for the board's width. The 200 pixels left over
    // in height are shared equally, so the board's top left corner lies at y = 100.
    EXPECT_DOUBLE_EQ(view_->PixelsPerUnit(), 300.0 / kBoardWidth);
    EXPECT_EQ(view_->ToPixels(Vec2{0, 0}), QPointF(0, 100));
    EXPECT_EQ(ColorAt(image, BasePlace(3, 1)), Name(SeatColorsForTurn(0)[3]));
    // Above and below the board the page's background shows.
    const QString background = image.pixelColor(150, 50).name();
    EXPECT_NE(background, QColor(Qt::white).name());
    // The board covers y from 100 to 400, so rows 50 and 450 lie in the two margins.
    EXPECT_EQ(image.pixelColor(150, 450).name(), background);
}

TEST_F(QtBoardView, ChangesMarkTheViewDirtyAndTheNextFrameRepaintsIt) {
    // Lets the repaint left over from setting up the board happen first, so that the view starts
    // out clean.
    clock_.Advance(0.1);
    ASSERT_FALSE(view_->IsDirty());
    // Two changes within one frame: the view is only marked, and a single frame later must have
    // dealt with both.
    PawnPicture(0, 0).SetPosition(SquareCenter(0));
    PawnPicture(0, 0).SetScale(Vec2{0.9f, 0.9f});
    EXPECT_TRUE(view_->IsDirty());
    clock_.Advance(clock_.FrameInterval());
    EXPECT_FALSE(view_->IsDirty());
}

TEST_F(QtBoardView, AttachedPicturesAreDrawnAtTheirPawnsPlaceAndScaleAndOnlyWithIt) {
    Screen& elements = screen_.Elements();
    PictureElement& pawn = PawnPicture(0, 0);
    // The badge is an element of its own, tied to the pawn by its name. The test never gives it a
    // position or scale, so where it appears comes from the pawn alone.
    PictureElement& joint = elements.Image(LudoBoard::PawnElementName(0, 0) + "TopMultiple");
    const Vec2 square = SquareCenter(PathSquare(0, 3));
    pawn.SetPosition(square);
    // Keeps the other pictures from covering the points that are read.
    pawn.BringToFront();
    // The joint badge sits on the pawn's shoulder, in gold (above its two pips).
    const Vec2 badge = square + Vec2{5.5f, -11.0f};
    const QColor gold(255, 200, 40);
    EXPECT_NE(ColorAt(Render(), badge), gold.name()) << "hidden until a joint forms";
    joint.SetVisible(true);
    EXPECT_EQ(ColorAt(Render(), badge), gold.name());
    // Scaled with the pawn: at half size the badge moves in by half.
    pawn.SetScale(Vec2{0.5f, 0.5f});
    const Vec2 halfBadge = square + Vec2{2.75f, -5.5f};
    EXPECT_EQ(ColorAt(Render(), halfBadge), gold.name());
    EXPECT_NE(ColorAt(Render(), badge), gold.name());
    // The badge itself is still set visible here; hiding the pawn must be enough to remove it.
    pawn.SetVisible(false);
    EXPECT_NE(ColorAt(Render(), halfBadge), gold.name()) << "not without its pawn";
}

TEST_F(QtBoardView, APressClicksTheButtonOfTheTopmostTargetOnlyWhileItIsInteractable) {
    Screen& elements = screen_.Elements();
    const Vec2 square = SquareCenter(PathSquare(0, 5));
    int clicks[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        // The pawns stand 4 units apart, close enough to overlap, and the second is raised last,
        // so it lies on top.
        PawnPicture(0, i).SetPosition(square + Vec2{i * 4.0f, 0});
        PawnPicture(0, i).BringToFront();
        elements.Button(LudoBoard::PawnElementName(0, i) + "Button").SetOnClick([&clicks, i] { ++clicks[i]; });
    }
    ButtonElement& first = elements.Button(LudoBoard::PawnElementName(0, 0) + "Button");
    ButtonElement& second = elements.Button(LudoBoard::PawnElementName(0, 1) + "Button");
    const QPointF shared = view_->ToPixels(square + Vec2{2, 0});
    // Both pawns cover the point; the one drawn last is hit, and its button alone counts.
    EXPECT_EQ(view_->TargetAt(shared), &second);
    // Only the covered pawn can be clicked at this moment. The press must stop at the one on top
    // and not fall through to it, so both counts stay 0.
    first.SetInteractable(true);
    QMouseEvent press(QEvent::MouseButtonPress, shared, view_->mapToGlobal(shared), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers before it returns, so the counts can be read right away and the same
    // event can be sent a second time below.
    QApplication::sendEvent(view_, &press);
    EXPECT_EQ(clicks[0], 0);
    EXPECT_EQ(clicks[1], 0);
    second.SetInteractable(true);
    QApplication::sendEvent(view_, &press);
    EXPECT_EQ(clicks[1], 1);
    // Where only the first pawn is drawn, the first one is hit.
    EXPECT_EQ(view_->TargetAt(view_->ToPixels(square + Vec2{-7, 0})), &first);
    // 30 units below the square there is no button, and the answer is null.
    EXPECT_EQ(view_->TargetAt(view_->ToPixels(square + Vec2{0, 30})), nullptr);
    // The dice's button answers presses on its plate.
    EXPECT_EQ(view_->TargetAt(view_->ToPixels(MatchLayout::DicePlace(2))), &elements.Button("Dice2"));
}

// A picture made of PNG bytes, as a downloaded avatar arrives.
std::shared_ptr<const std::string> PngOf(const QColor& color, int width, int height) {
    // The format has no transparency, so the decoded picture covers what lies under it completely.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    // The buffer writes straight into bytes, which therefore has to be declared before it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The size is passed because PNG data contains zero bytes, where a string made from the
    // pointer alone would end.
    return std::make_shared<const std::string>(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

TEST_F(QtBoardView, EncodedPicturesAreDecodedAndDrawnAtTheirPlaceAndScale) {
    // Adds a picture the match layout does not have to the view's scene, to be drawn like the
    // others.
    PictureElement& avatar = screen_.DeclareInScene("Avatar", *view_);
    avatar.SetImage(Picture{"", PngOf(QColor(200, 0, 200), 10, 10)});
    avatar.SetPosition(SquareCenter(PathSquare(0, 2)));
    avatar.SetScale(Vec2{2, 2});
    avatar.BringToFront();
    const QImage image = Render();
    EXPECT_EQ(ColorAt(image, avatar.Position()), QColor(200, 0, 200).name());
    // 10 units at scale 2 reach 10 units out from the centre: 9 in is covered, 11 out not.
    EXPECT_EQ(ColorAt(image, avatar.Position() + Vec2{9, 0}), QColor(200, 0, 200).name());
    EXPECT_NE(ColorAt(image, avatar.Position() + Vec2{11, 0}), QColor(200, 0, 200).name());
}

TEST_F(QtBoardView, UndecodableBytesDrawNothing) {
    const Vec2 square = SquareCenter(PathSquare(0, 2));
    PictureElement& avatar = screen_.DeclareInScene("Avatar", *view_);
    // Starts with the real PNG signature, so the data looks like a picture and fails only when it
    // is decoded. The square must then stay as white as if no avatar were there.
    avatar.SetImage(Picture{"", std::make_shared<const std::string>("\x89PNG\r\n\x1a\n garbage")});
    avatar.SetPosition(square);
    avatar.BringToFront();
    EXPECT_EQ(ColorAt(Render(), square), QColor(Qt::white).name());
}

}  // namespace
}  // namespace tavorin
