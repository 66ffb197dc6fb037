#include "platform/qt/PictureWidget.h"

#include <QPainter>

#include <algorithm>

namespace tavorin {

PictureWidget::PictureWidget(const PictureElement& element, QWidget* parent) : QWidget(parent), element_(element) {}

QSize PictureWidget::sizeHint() const {
    const QSizeF natural = painter_.NaturalSize(element_.Image());
    if (natural.isEmpty()) return {32, 32};
    // A downloaded picture may be huge; the hint stays within a panel's reach.
    return natural.scaled(std::min(natural.width(), 256.0), std::min(natural.height(), 256.0), Qt::KeepAspectRatio)
        .toSize();
}

void PictureWidget::paintEvent(QPaintEvent*) {
    const QSizeF natural = painter_.NaturalSize(element_.Image());
    if (natural.isEmpty()) return;
    const QSizeF fitted = natural.scaled(size(), Qt::KeepAspectRatio);
    const QRectF box(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    QPainter painter(this);
    painter_.Paint(painter, element_.Image(), element_.Tint(), box);
}

}  // namespace tavorin
