#pragma once
// The match board as a widget: draws the board picture and every visible picture of the
// scene (pawns, square markers, anything a later screen places on the board) at its
// position and scale in board units, in draw order.
//
// Board units map to pixels so that the board's width fills the view's shorter side, the
// board square and centred. At the frame the board was started in, that is exactly the
// board picture's fitted scale; at any other size the whole scene scales with the view,
// so a resize needs nothing from the game (starting the board again would reset it).
//
// Element changes only mark the view dirty; it repaints at most once per frame, on the
// scheduler's frame step.

#include "platform/Scheduler.h"
#include "platform/Screen.h"
#include "platform/qt/PicturePainter.h"

#include <QWidget>

#include <vector>

namespace tavorin {

class BoardView final : public QWidget {
public:
    explicit BoardView(Scheduler& scheduler, QWidget* parent = nullptr);
    ~BoardView() override;

    // The picture drawn first, under everything, over the whole board square.
    void SetBoardPicture(PictureElement& board);
    // A picture of the scene, drawn centred on its position. The view becomes the
    // element's observer. Elements must outlive the view.
    void AddPicture(PictureElement& picture);

    void MarkDirty() { dirty_ = true; }
    bool IsDirty() const { return dirty_; }

    // Where a point in board units is drawn, in the widget's pixels.
    QPointF ToPixels(Vec2 boardUnits) const;
    double PixelsPerUnit() const;

    QSize sizeHint() const override { return {480, 480}; }
    QSize minimumSizeHint() const override { return {240, 240}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointF BoardOrigin() const;
    void Watch(PictureElement& picture);

    Scheduler& scheduler_;
    Scheduler::Handle frameTask_ = 0;
    PictureElement* board_ = nullptr;
    std::vector<PictureElement*> pictures_;  // in the order they were added
    PicturePainter painter_;
    bool dirty_ = true;
};

}  // namespace tavorin
