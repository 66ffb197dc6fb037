#include "platform/qt/MatchLayout.h"

#include "ludo/LudoBoard.h"
#include "ludo/LudoPawnController.h"
#include "platform/qt/BoardView.h"
#include "platform/qt/QtScreen.h"
#include "rules/BoardData.h"

#include <QBoxLayout>
#include <QVBoxLayout>

namespace tavorin {

namespace {

using board::kCell;

// An offset from the bottom base's centre, turned with the board to `position` (quarter
// turns clockwise on screen, as the board data turns).
Vec2 Turned(Vec2 offset, int position) {
    for (int i = 0; i < position; ++i) offset = Vec2{-offset.y, offset.x};
    return offset;
}

// The die sits in the middle of its base's outer edge (the bottom edge of the bottom base),
// clear of the base circles (one cell out from the base's centre, 0.7 cells wide) and of
// the base's corners; the arrow beside it on the same edge points at it.
constexpr Vec2 kDiceOffset{0, 2.3f * kCell};
constexpr Vec2 kArrowOffset{1.6f * kCell, 2.35f * kCell};
constexpr int kArrowDirection = 2;  // left, on the bottom base

void DeclarePawns(QtScreen& screen, BoardView& view) {
    for (int position = 0; position < board::kPositions; ++position) {
        for (int index = 0; index < board::kPawnsPerSeat; ++index) {
            const std::string name = LudoBoard::PawnElementName(position, index);
            PictureElement& pawn = screen.DeclareInScene(name, view);
            screen.DeclareAttached(name + "Top", view, pawn).SetImage(Picture{"pawntop", nullptr});
            PictureElement& joint = screen.DeclareAttached(name + "TopMultiple", view, pawn);
            joint.SetImage(Picture{"pawntop/joint", nullptr});
            joint.SetVisible(false);
            PictureElement& highlight = screen.DeclareAttached(name + "Highlight", view, pawn);
            highlight.SetImage(Picture{"ring", nullptr});
            highlight.SetVisible(false);
            screen.DeclareSceneButton(name + "Button", view, pawn).SetInteractable(false);
        }
    }
}

void DeclareDice(QtScreen& screen, BoardView& view, bool backgrounds) {
    const Vec2 scale{MatchLayout::kDiceScale, MatchLayout::kDiceScale};
    for (int position = 0; position < board::kPositions; ++position) {
        const std::string name = MatchLayout::DiceName(position);
        const Vec2 place = MatchLayout::DicePlace(position);
        if (backgrounds) {
            // Under the plate, a little larger, in the position's colour (the match
            // controller tints it).
            PictureElement& back = screen.DeclareInScene("DiceBackground" + std::to_string(position), view);
            back.SetImage(Picture{"dice/back", nullptr});
            back.SetPosition(place);
            back.SetScale(Vec2{MatchLayout::kDiceScale * 1.3f, MatchLayout::kDiceScale * 1.3f});
        }
        auto scenePicture = [&](const std::string& pictureName, const char* image) -> PictureElement& {
            PictureElement& picture = screen.DeclareInScene(pictureName, view);
            picture.SetImage(Picture{image, nullptr});
            picture.SetPosition(place);
            picture.SetScale(scale);
            return picture;
        };
        // Bottom to top at equal draw order: plate, face, rolling face, shadow.
        PictureElement& plate = scenePicture(MatchLayout::DicePlateName(position), "dice/blank");
        scenePicture(name + "Value", "").SetVisible(false);
        PictureElement& rolling = scenePicture(MatchLayout::DiceRollingName(position), "dice/1");
        scenePicture(name + "Shadow", "dice/shade");

        PictureElement& arrow = screen.DeclareInScene(name + "Arrow", view);
        arrow.SetImage(Picture{"arrow/" + std::to_string((kArrowDirection + position) % 4), nullptr});
        arrow.SetPosition(board::BaseCenter(position) + Turned(kArrowOffset, position));
        arrow.SetVisible(false);

        screen.DeclareSceneButton(name, view, plate).SetInteractable(false);
        auto& animation = screen.Declare<AnimationElement>(name + "Anim", nullptr);
        view.AddRollingFace(animation, rolling);
    }
}

void DeclareHomeLocks(QtScreen& screen, BoardView& view) {
    for (int position = 0; position < board::kPositions; ++position) {
        PictureElement& lock = screen.DeclareInScene("HomeLock" + std::to_string(position), view);
        lock.SetImage(Picture{"lock", nullptr});
        lock.SetPosition(board::BaseCenter(position));
        lock.SetVisible(false);
    }
}

void DeclareSounds(QtScreen& screen) {
    screen.Declare<SoundElement>("DiceRoll", nullptr);
    for (int i = 0; i < LudoPawnController::kStepSounds; ++i) {
        screen.Declare<SoundElement>("PawnStep" + std::to_string(i), nullptr);
    }
    screen.Declare<SoundElement>("PawnKilled", nullptr);
    screen.Declare<SoundElement>("PawnInHome", nullptr);
}

}  // namespace

std::string MatchLayout::DiceName(int position) { return "Dice" + std::to_string(position); }

Vec2 MatchLayout::DicePlace(int position) {
    return board::BaseCenter(position) + Turned(kDiceOffset, position);
}

BoardView& MatchLayout::Build(QtScreen& screen) {
    screen.PageLayout()->setContentsMargins(0, 0, 0, 0);
    return BuildInto(screen, *screen.PageLayout(), false);
}

BoardView& MatchLayout::BuildInto(QtScreen& screen, QBoxLayout& place, bool diceBackgrounds) {
    QWidget* parent = place.parentWidget() != nullptr ? place.parentWidget() : screen.Page();
    auto* view = new BoardView(screen.Elements().Clock(), parent);
    view->setObjectName("BoardView");
    place.addWidget(view, 1);

    screen.DeclareBoard(LudoBoard::kBoardElement, *view).SetImage(Picture{kBoardPicture, nullptr});
    // Markers first, so pawns added later draw above them at equal draw order.
    for (int id = 0; id < board::kSquareCount; ++id) {
        const auto square = static_cast<board::SquareId>(id);
        PictureElement& marker = screen.DeclareInScene(LudoBoard::SquareElementName(square), *view);
        marker.SetImage(Picture{kMarkerPicture, nullptr});
        marker.SetPosition(board::SquareCenter(square));
    }
    DeclareHomeLocks(screen, *view);
    DeclareDice(screen, *view, diceBackgrounds);
    DeclarePawns(screen, *view);
    DeclareSounds(screen);
    return *view;
}

}  // namespace tavorin
