/*
 * Shows the scene and turns mouse presses into button clicks. Observers on the elements set a
 * dirty flag, and the scheduler's frame step turns that flag into one repaint request. Painting
 * and hit testing share DrawingOrder and AreaAt, so a press is tested against the same order and
 * areas that are drawn. Everything is computed in board units; PixelsPerUnit and BoardOrigin
 * supply the mapping to the widget, both derived from its current size. Rolling die faces are
 * worked out from the scheduler's clock on each frame while their animation plays.
 */
#include "platform/qt/BoardView.h"

#include "rules/BoardData.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <string>

namespace tavorin {

namespace {
const QColor kBackground(22, 58, 74);

// NaN and infinity both fail this test, in either coordinate.
bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}  // namespace

BoardView::BoardView(Scheduler& scheduler, QWidget* parent) : QWidget(parent), scheduler_(scheduler) {
    // Qt does not clear the widget before an opaque paint event, so paintEvent has to cover the
    // whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    frameTask_ = scheduler_.OnFrame([this](double) {
        // Faces are updated before the flag is read, so a face change that marks the view dirty is
        // painted with this frame and does not wait for the next.
        for (const RollingFace& rolling : rollingFaces_) UpdateRollingFace(rolling);
        if (!dirty_) return;
        dirty_ = false;
        update();
    });
}

// The frame callback captures this, so it must be cancelled before the view goes away.
BoardView::~BoardView() { scheduler_.Cancel(frameTask_); }

void BoardView::Watch(Element& element) {
    // The element may outlive the view (a window closed before its screen); the guard
    // turns its later changes into nothing.
    QPointer<BoardView> view(this);
    element.SetObserver([view](Element&) {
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

void BoardView::Attach(PictureElement& attached, const PictureElement& owner) {
    // Attached pictures are kept out of pictures_, so they have no place of their own in
    // DrawingOrder: they are drawn only along with their owner and are not found by TargetAt.
    attachments_.push_back(Attachment{&attached, &owner});
    Watch(attached);
}

void BoardView::AddTapTarget(const PictureElement& area, ButtonElement& button) {
    targets_.push_back(TapTarget{&area, &button});
}

void BoardView::AddRollingFace(AnimationElement& animation, PictureElement& face) {
    // The size before the insertion is the number, so the first face gets 0 and the second 1.
    rollingFaces_.push_back(RollingFace{&animation, &face, static_cast<int>(rollingFaces_.size())});
    // A copy, because the observer keeps it and a reference into the vector would dangle once a
    // later push_back reallocates.
    const RollingFace rolling = rollingFaces_.back();
    // The face follows the animation at once when it starts and ends, not a frame later.
    QPointer<BoardView> view(this);
    animation.SetObserver([view, rolling](Element&) {
        if (!view) return;
        view->UpdateRollingFace(rolling);
        view->MarkDirty();
    });
    UpdateRollingFace(rolling);
}

void BoardView::UpdateRollingFace(const RollingFace& rolling) const {
    const bool playing = rolling.animation->IsPlaying() && rolling.animation->IsVisible();
    rolling.face->SetVisible(playing);
    if (!playing) return;
    // The face is a function of the time, so it changes as the frames pass; consecutive
    // faces differ, and dice rolling together show different faces.
    const auto tick = static_cast<long long>(std::floor(scheduler_.Now() * kRollingFacesPerSecond));
    // Each tick adds 5, which is one step back modulo 6, so all six faces pass before one repeats.
    // Number 0 shows 1, 6, 5 at ticks 0, 1, 2, while number 1 shows 2, 1, 6. At 1.23 seconds the
    // tick is 24, giving faces 1 and 2. Up to six dice stay different from each other at any tick.
    const int face = static_cast<int>((tick * 5 + rolling.number) % 6) + 1;
    rolling.face->SetImage(Picture{"dice/" + std::to_string(face), nullptr});
}

double BoardView::PixelsPerUnit() const {
    const double side = std::min(width(), height());
    return side / board::kBoardWidth;
}

QPointF BoardView::BoardOrigin() const {
    const double side = PixelsPerUnit() * board::kBoardWidth;
    // The space left over is split evenly: a view of 960 by 480 pixels has a side of 480 and its
    // origin at (240, 0).
    return QPointF((width() - side) / 2, (height() - side) / 2);
}

QPointF BoardView::ToPixels(Vec2 boardUnits) const {
    return BoardOrigin() + QPointF(boardUnits.x, boardUnits.y) * PixelsPerUnit();
}

Vec2 BoardView::ToBoardUnits(QPointF pixels) const {
    const double k = PixelsPerUnit();
    // A view with no width or height has no scale to divide by; the default point is returned
    // instead.
    if (k <= 0) return Vec2{};
    const QPointF units = (pixels - BoardOrigin()) / k;
    return Vec2{static_cast<float>(units.x()), static_cast<float>(units.y())};
}

QRectF BoardView::AreaAt(const PictureElement& picture, Vec2 position, Vec2 scale) const {
    // A broken tween could leave a point or a scale that is not a number; such a picture
    // covers nothing rather than being handed to the painter.
    if (picture.Image().Empty() || !Finite(position) || !Finite(scale)) return {};
    const QSizeF natural = painter_.NaturalSize(picture.Image());
    // The absolute value keeps the rectangle well formed for a negative scale. A 40 by 40 picture
    // at scale -0.5 covers 20 by 20, and at position (100, 100) its corner is (90, 90).
    const QSizeF size(natural.width() * std::abs(scale.x), natural.height() * std::abs(scale.y));
    return QRectF(QPointF(position.x - size.width() / 2, position.y - size.height() / 2), size);
}

QRectF BoardView::DrawnArea(const PictureElement& picture) const {
    // An attached picture's own position and scale are ignored here, as they are when it is
    // painted.
    for (const Attachment& attachment : attachments_) {
        if (attachment.picture == &picture) {
            if (!attachment.owner->IsVisible() || !picture.IsVisible()) return {};
            return AreaAt(picture, attachment.owner->Position(), attachment.owner->Scale());
        }
    }
    if (!picture.IsVisible()) return {};
    return AreaAt(picture, picture.Position(), picture.Scale());
}

std::vector<const PictureElement*> BoardView::DrawingOrder() const {
    std::vector<const PictureElement*> order;
    order.reserve(pictures_.size());
    for (const PictureElement* picture : pictures_) {
        if (picture->IsVisible() && !picture->Image().Empty()) order.push_back(picture);
    }
    // Equal draw orders keep the order the layout added them in.
    std::stable_sort(order.begin(), order.end(),
                     [](const PictureElement* a, const PictureElement* b) { return a->DrawOrder() < b->DrawOrder(); });
    return order;
}

ButtonElement* BoardView::TargetAt(QPointF pixels) const {
    const Vec2 point = ToBoardUnits(pixels);
    const std::vector<const PictureElement*> order = DrawingOrder();
    // Walks from the topmost picture down. Pictures without a target do not block a press, but the
    // first target hit ends the search even if its button is not interactable, so such a button
    // still shields those beneath it.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        for (const TapTarget& target : targets_) {
            if (target.area != *it) continue;
            if (AreaAt(**it, (*it)->Position(), (*it)->Scale()).contains(QPointF(point.x, point.y))) {
                return target.button;
            }
        }
    }
    return nullptr;
}

void BoardView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // Click() runs the action only while the button is visible and interactable.
    if (ButtonElement* button = TargetAt(event->position())) button->Click();
}

void BoardView::PaintAt(QPainter& painter, const PictureElement& picture, Vec2 position, Vec2 scale) {
    const QRectF area = AreaAt(picture, position, scale);
    if (area.isEmpty()) return;
    painter_.Paint(painter, picture.Image(), picture.Tint(), area);
}

void BoardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    // Translate before scale, so the origin stays in pixels and is not itself scaled. This matches
    // ToPixels, and from here on all coordinates are board units.
    painter.translate(BoardOrigin());
    const double k = PixelsPerUnit();
    painter.scale(k, k);

    if (board_ != nullptr && board_->IsVisible()) {
        // The board picture is stretched to the full square; its own position and scale play no
        // part.
        painter_.Paint(painter, board_->Image(), board_->Tint(),
                       QRectF(0, 0, board::kBoardWidth, board::kBoardWidth));
    }
    for (const PictureElement* picture : DrawingOrder()) {
        PaintAt(painter, *picture, picture->Position(), picture->Scale());
        // Attachments are painted straight after their owner, before the next picture, so a
        // picture with a higher draw order covers the owner and its attachments together.
        for (const Attachment& attachment : attachments_) {
            if (attachment.owner != picture || !attachment.picture->IsVisible()) continue;
            PaintAt(painter, *attachment.picture, picture->Position(), picture->Scale());
        }
    }
}

}  // namespace tavorin
