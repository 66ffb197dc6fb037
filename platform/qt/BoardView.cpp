#include "platform/qt/BoardView.h"

#include "rules/BoardData.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tavorin {

namespace {
const QColor kBackground(22, 58, 74);
}  // namespace

BoardView::BoardView(Scheduler& scheduler, QWidget* parent) : QWidget(parent), scheduler_(scheduler) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    frameTask_ = scheduler_.OnFrame([this](double) {
        if (!dirty_) return;
        dirty_ = false;
        update();
    });
}

BoardView::~BoardView() { scheduler_.Cancel(frameTask_); }

void BoardView::Watch(PictureElement& picture) {
    // The element may outlive the view (a window closed before its screen); the guard
    // turns its later changes into nothing.
    QPointer<BoardView> view(this);
    picture.SetObserver([view](Element&) {
        if (view) view->MarkDirty();
    });
    MarkDirty();
}

void BoardView::SetBoardPicture(PictureElement& board) {
    board_ = &board;
    Watch(board);
}

void BoardView::AddPicture(PictureElement& picture) {
    pictures_.push_back(&picture);
    Watch(picture);
}

double BoardView::PixelsPerUnit() const {
    const double side = std::min(width(), height());
    return side / board::kBoardWidth;
}

QPointF BoardView::BoardOrigin() const {
    const double side = PixelsPerUnit() * board::kBoardWidth;
    return QPointF((width() - side) / 2, (height() - side) / 2);
}

QPointF BoardView::ToPixels(Vec2 boardUnits) const {
    return BoardOrigin() + QPointF(boardUnits.x, boardUnits.y) * PixelsPerUnit();
}

void BoardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    painter.translate(BoardOrigin());
    const double k = PixelsPerUnit();
    painter.scale(k, k);

    if (board_ != nullptr && board_->IsVisible()) {
        painter_.Paint(painter, board_->Image(), board_->Tint(),
                       QRectF(0, 0, board::kBoardWidth, board::kBoardWidth));
    }

    std::vector<const PictureElement*> order;
    order.reserve(pictures_.size());
    for (const PictureElement* picture : pictures_) {
        if (picture->IsVisible() && !picture->Image().Empty()) order.push_back(picture);
    }
    // Equal draw orders keep the order the layout added them in.
    std::stable_sort(order.begin(), order.end(),
                     [](const PictureElement* a, const PictureElement* b) { return a->DrawOrder() < b->DrawOrder(); });
    for (const PictureElement* picture : order) {
        const QSizeF natural = painter_.NaturalSize(picture->Image());
        const Vec2 scale = picture->Scale();
        const Vec2 position = picture->Position();
        // A broken tween could leave a point or a scale that is not a number; such a
        // picture is skipped rather than handed to the painter.
        if (!std::isfinite(scale.x) || !std::isfinite(scale.y) || !std::isfinite(position.x) ||
            !std::isfinite(position.y)) {
            continue;
        }
        const QSizeF size(natural.width() * std::abs(scale.x), natural.height() * std::abs(scale.y));
        const QPointF centre(position.x, position.y);
        painter_.Paint(painter, picture->Image(), picture->Tint(),
                       QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size));
    }
}

}  // namespace tavorin
