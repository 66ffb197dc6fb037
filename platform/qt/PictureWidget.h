#pragma once
// A picture element outside a scene (an avatar, an icon, a panel): the picture fitted into
// the widget with its aspect kept, in its tint, at the element's scale about the widget's
// centre. Backgrounds that stretch (PicturePainter::Stretches) fill the whole widget.
//
// A layout may put other widgets inside a picture widget (a panel holding its avatar and
// name); the element's scale then shrinks those too, by widening the inner margins.

#include "platform/Screen.h"
#include "platform/qt/PicturePainter.h"

#include <QWidget>

namespace tavorin {

class PictureWidget final : public QWidget {
public:
    PictureWidget(const PictureElement& element, QWidget* parent);

    QSize sizeHint() const override;
    // Follows the element's scale with the inner layout's margins.
    void FollowScale();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const PictureElement& element_;
    mutable PicturePainter painter_;  // its cache fills on the first size question too
    QMargins baseMargins_;
    bool marginsKnown_ = false;
};

}  // namespace tavorin
