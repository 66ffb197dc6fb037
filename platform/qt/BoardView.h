#pragma once
// The match board as a widget: draws the board picture and every visible picture of the
// scene (pawns, square markers, dice, anything a later screen places on the board) at its
// position and scale in board units, in draw order.
//
// Board units map to pixels so that the board's width fills the view's shorter side, the
// board square and centred. At the frame the board was started in, that is exactly the
// board picture's fitted scale; at any other size the whole scene scales with the view,
// so a resize needs nothing from the game (starting the board again would reset it).
//
// Pictures can be attached to another picture (a pawn's top, joint marker and highlight):
// the game never moves them, so they are drawn at their owner's position and scale, just
// above it, whenever both are visible.
//
// Pictures have no tap action of their own. A tap target binds a picture to a button: a
// mouse press hits the topmost visible target picture whose drawn area holds the point and
// clicks its button, which does something only while the button is interactable.
//
// A rolling face shows cycling die faces while its animation plays.
//
// Element changes only mark the view dirty; it repaints at most once per frame, on the
// scheduler's frame step, so anything that moves is drawn every frame.

#include "platform/Scheduler.h"
#include "platform/Screen.h"
#include "platform/qt/PicturePainter.h"

#include <QRectF>
#include <QWidget>

#include <vector>

class QMouseEvent;

namespace tavorin {

class BoardView final : public QWidget {
public:
    // Die faces shown per second by a rolling face.
    static constexpr double kRollingFacesPerSecond = 20;

    explicit BoardView(Scheduler& scheduler, QWidget* parent = nullptr);
    ~BoardView() override;

    // The picture drawn first, under everything, over the whole board square.
    void SetBoardPicture(PictureElement& board);
    // A picture of the scene, drawn centred on its position. The view becomes the
    // element's observer. Elements must outlive the view.
    void AddPicture(PictureElement& picture);
    // A picture drawn with `owner` (added before), at the owner's position and scale, just
    // above it; attachments of one owner in the order they were attached.
    void Attach(PictureElement& attached, const PictureElement& owner);
    // Presses on `area` (a picture of the scene) click `button`.
    void AddTapTarget(const PictureElement& area, ButtonElement& button);
    // While `animation` plays (and is visible), `face` (a picture of the scene) is shown
    // with a die face that changes several times a second; otherwise it is hidden. The view
    // becomes the animation's observer.
    void AddRollingFace(AnimationElement& animation, PictureElement& face);

    void MarkDirty() { dirty_ = true; }
    bool IsDirty() const { return dirty_; }

    // Where a point in board units is drawn, in the widget's pixels, and back.
    QPointF ToPixels(Vec2 boardUnits) const;
    Vec2 ToBoardUnits(QPointF pixels) const;
    double PixelsPerUnit() const;
    // The area a picture covers when drawn, in board units; empty when it draws nothing.
    QRectF DrawnArea(const PictureElement& picture) const;
    // The button a press at `pixels` would click (interactable or not); null when the
    // press hits no target.
    ButtonElement* TargetAt(QPointF pixels) const;

    QSize sizeHint() const override { return {480, 480}; }
    QSize minimumSizeHint() const override { return {240, 240}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Attachment {
        PictureElement* picture;
        const PictureElement* owner;
    };
    struct TapTarget {
        const PictureElement* area;
        ButtonElement* button;
    };
    struct RollingFace {
        AnimationElement* animation;
        PictureElement* face;
        int number;  // its place among the rolling faces, so dice rolling together differ
    };

    QPointF BoardOrigin() const;
    void Watch(Element& element);
    // The visible pictures of the scene (attachments apart), bottom first.
    std::vector<const PictureElement*> DrawingOrder() const;
    QRectF AreaAt(const PictureElement& picture, Vec2 position, Vec2 scale) const;
    void PaintAt(QPainter& painter, const PictureElement& picture, Vec2 position, Vec2 scale);
    void UpdateRollingFace(const RollingFace& rolling) const;

    Scheduler& scheduler_;
    Scheduler::Handle frameTask_ = 0;
    PictureElement* board_ = nullptr;
    std::vector<PictureElement*> pictures_;  // in the order they were added
    std::vector<Attachment> attachments_;
    std::vector<TapTarget> targets_;
    std::vector<RollingFace> rollingFaces_;
    mutable PicturePainter painter_;  // its cache fills on a size question too
    bool dirty_ = true;
};

}  // namespace tavorin
