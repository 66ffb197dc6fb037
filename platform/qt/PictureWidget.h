#pragma once
// A picture element outside a scene (an avatar, an icon, a die): the picture fitted into
// the widget with its aspect kept, in its tint.

#include "platform/Screen.h"
#include "platform/qt/PicturePainter.h"

#include <QWidget>

namespace tavorin {

class PictureWidget final : public QWidget {
public:
    PictureWidget(const PictureElement& element, QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const PictureElement& element_;
    mutable PicturePainter painter_;  // its cache fills on the first size question too
};

}  // namespace tavorin
