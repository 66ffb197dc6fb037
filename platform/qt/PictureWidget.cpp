/*
 * Sizes and paints one picture, and passes the element's scale on to widgets laid out inside it.
 * The hint and the painting fit the same natural size, while a widget with a layout takes its hint
 * from that layout. Scale is read afresh at each paint, but the margins move only on a resize or a
 * call to FollowScale.
 */
#include "platform/qt/PictureWidget.h"

#include <QLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavorin {

PictureWidget::PictureWidget(const PictureElement& element, QWidget* parent) : QWidget(parent), element_(element) {}

QSize PictureWidget::sizeHint() const {
    if (layout() != nullptr) return QWidget::sizeHint();
    const QSizeF natural = painter_.NaturalSize(element_.Image());
    if (natural.isEmpty()) return {32, 32};
    // A downloaded picture may be huge; the hint stays within a panel's reach.
    return natural.scaled(std::min(natural.width(), 256.0), std::min(natural.height(), 256.0), Qt::KeepAspectRatio)
        .toSize();
}

void PictureWidget::FollowScale() {
    QLayout* inner = layout();
    if (inner == nullptr) return;
    // Read once, before the first change: a later read would return the widened margins, and the
    // inset would grow with every call.
    if (!marginsKnown_) {
        baseMargins_ = inner->contentsMargins();
        marginsKnown_ = true;
    }
    const Vec2 scale = element_.Scale();
    // Half of the lost width goes to each side: 200 pixels at scale 0.8 give 20 left and 20 right.
    // The clamp keeps a scale above 1 from cutting into the base margins.
    const int dx = static_cast<int>(std::lround(width() * (1 - std::clamp(scale.x, 0.0f, 1.0f)) / 2));
    const int dy = static_cast<int>(std::lround(height() * (1 - std::clamp(scale.y, 0.0f, 1.0f)) / 2));
    const QMargins wanted = baseMargins_ + QMargins(dx, dy, dx, dy);
    if (inner->contentsMargins() != wanted) inner->setContentsMargins(wanted);
}

void PictureWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FollowScale();
}

void PictureWidget::paintEvent(QPaintEvent*) {
    const Picture& picture = element_.Image();
    const Vec2 scale = element_.Scale();
    QSizeF fitted = size();
    if (!PicturePainter::Stretches(picture)) {
        const QSizeF natural = painter_.NaturalSize(picture);
        if (natural.isEmpty()) return;
        fitted = natural.scaled(size(), Qt::KeepAspectRatio);
    }
    // Here a scale above 1 does enlarge the picture past its fitted size; a negative one counts as
    // zero.
    fitted = QSizeF(fitted.width() * std::max(0.0f, scale.x), fitted.height() * std::max(0.0f, scale.y));
    const QRectF box(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    QPainter painter(this);
    painter_.Paint(painter, picture, element_.Tint(), box);
}

}  // namespace tavorin
