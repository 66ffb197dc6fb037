#include "platform/qt/PicturePainter.h"

#include "platform/qt/BoardPainter.h"
#include "platform/qt/QtConvert.h"
#include "rules/BoardData.h"
#include "rules/SeatColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <charconv>
#include <optional>
#include <string_view>

namespace tavorin {

namespace {

constexpr double kDieSize = PicturePainter::kDieSize;
constexpr double kArrowSize = 22;
constexpr double kLockWidth = 16;
constexpr double kLockHeight = 18;
// Decoded pictures kept at most; past it the cache starts over (avatars of one screen fit).
constexpr std::size_t kMaxDecoded = 64;

enum class Drawing { None, Board, Pawn, Marker, Die, Shade, Arrow, Ring, PawnTop, JointTop, Lock, Placeholder };

struct Named {
    Drawing drawing = Drawing::None;
    int number = 0;  // the board's quarter turns, the die's pips (0: blank), the arrow's direction
};

// "<prefix>/<n>" with n within [low, high].
std::optional<int> NumberAfter(std::string_view name, std::string_view prefix, int low, int high) {
    if (name.size() <= prefix.size() + 1 || name.substr(0, prefix.size()) != prefix || name[prefix.size()] != '/') {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(prefix.size() + 1);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value < low || value > high) return std::nullopt;
    return value;
}

Named Classify(const Picture& picture) {
    const std::string_view name = picture.name;
    if (name.empty()) return {};
    if (name == "board") return {Drawing::Board, 0};
    if (const auto turn = NumberAfter(name, "board", 0, 3)) return {Drawing::Board, *turn};
    if (name == "pawn" || name.starts_with("pawn/")) return {Drawing::Pawn, 0};
    if (name == "square") return {Drawing::Marker, 0};
    if (const auto pips = NumberAfter(name, "dice", 1, 6)) return {Drawing::Die, *pips};
    if (name == "dice/blank") return {Drawing::Die, 0};
    if (name == "dice/shade") return {Drawing::Shade, 0};
    if (const auto direction = NumberAfter(name, "arrow", 0, 3)) return {Drawing::Arrow, *direction};
    if (name == "ring") return {Drawing::Ring, 0};
    if (name == "pawntop") return {Drawing::PawnTop, 0};
    if (name == "pawntop/joint") return {Drawing::JointTop, 0};
    if (name == "lock") return {Drawing::Lock, 0};
    return {Drawing::Placeholder, 0};
}

QSizeF SizeOf(Drawing drawing) {
    switch (drawing) {
        case Drawing::Board: return {board::kBoardWidth, board::kBoardWidth};
        case Drawing::Pawn: return {PicturePainter::kPawnWidth, PicturePainter::kPawnHeight};
        case Drawing::Marker: return {board::kCell, board::kCell};
        case Drawing::Die:
        case Drawing::Shade: return {kDieSize, kDieSize};
        case Drawing::Arrow: return {kArrowSize, kArrowSize};
        case Drawing::Ring: return {PicturePainter::kRingSize, PicturePainter::kRingSize};
        case Drawing::PawnTop:
        case Drawing::JointTop: return {PicturePainter::kPawnWidth, PicturePainter::kPawnHeight};
        case Drawing::Lock: return {kLockWidth, kLockHeight};
        case Drawing::Placeholder: return {board::kCell, board::kCell};
        case Drawing::None: break;
    }
    return {};
}

}  // namespace

const QImage* PicturePainter::Decoded(const Picture& picture) {
    if (!picture.encoded) return nullptr;
    const auto found = decoded_.find(picture.encoded.get());
    if (found != decoded_.end()) return &found->second.image;
    if (decoded_.size() >= kMaxDecoded) decoded_.clear();
    const std::string& bytes = *picture.encoded;
    // Qt's reader refuses images whose pixels would pass its allocation limit, so a hostile
    // download cannot ask for gigabytes.
    QImage image = QImage::fromData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // An undecodable download is kept as a null image, so it is not decoded again every frame.
    auto& entry = decoded_[picture.encoded.get()];
    entry = DecodedImage{picture.encoded, std::move(image)};
    return &entry.image;
}

QSizeF PicturePainter::NaturalSize(const Picture& picture) {
    if (picture.encoded) {
        const QImage* image = Decoded(picture);
        return image->isNull() ? QSizeF() : QSizeF(image->size());
    }
    return SizeOf(Classify(picture).drawing);
}

void PicturePainter::Paint(QPainter& painter, const Picture& picture, Color tint, const QRectF& box) {
    if (box.isEmpty()) return;
    if (picture.encoded) {
        const QImage* image = Decoded(picture);
        if (image->isNull()) return;
        painter.save();
        painter.setOpacity(painter.opacity() * tint.a / 255.0);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(box, *image);
        painter.restore();
        return;
    }
    const Named named = Classify(picture);
    if (named.drawing == Drawing::None) return;
    const QSizeF natural = SizeOf(named.drawing);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Each drawing is made in its own units, centred on the origin (the board: from its
    // top-left corner); this maps them onto the box.
    if (named.drawing == Drawing::Board) {
        painter.translate(box.topLeft());
        painter.scale(box.width() / natural.width(), box.height() / natural.height());
    } else {
        painter.translate(box.center());
        painter.scale(box.width() / natural.width(), box.height() / natural.height());
    }
    switch (named.drawing) {
        case Drawing::Board: BoardPainter(SeatColorsForTurn(named.number)).Paint(painter); break;
        case Drawing::Pawn: PaintPawn(painter, ToQColor(tint)); break;
        case Drawing::Marker: PaintMarker(painter); break;
        case Drawing::Die: PaintDie(painter, named.number); break;
        case Drawing::Shade: PaintShade(painter); break;
        case Drawing::Arrow: PaintArrow(painter, named.number); break;
        case Drawing::Ring: PaintRing(painter); break;
        case Drawing::PawnTop: PaintPawnTop(painter); break;
        case Drawing::JointTop: PaintJointTop(painter); break;
        case Drawing::Lock: PaintLock(painter); break;
        case Drawing::Placeholder: PaintPlaceholder(painter); break;
        case Drawing::None: break;
    }
    painter.restore();
}

void PicturePainter::PaintPawn(QPainter& painter, const QColor& tint) {
    // A standing pawn, 18 × 22 units: base disc, bell-shaped body, round head. The body
    // covers the centre point in plain tint, so the pawn's colour is what shows where it
    // stands.
    const QColor outline = tint.darker(170);
    const QPen pen(outline, 0.9);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawEllipse(QPointF(0, 9.6), 8.5, 2.2);

    painter.setPen(pen);
    painter.setBrush(tint);
    painter.drawEllipse(QPointF(0, 7.6), 7.8, 2.9);

    QPainterPath body;
    body.moveTo(-6.6, 7.6);
    body.cubicTo(-6.0, 3.0, -2.6, 0.5, -2.4, -3.4);
    body.lineTo(2.4, -3.4);
    body.cubicTo(2.6, 0.5, 6.0, 3.0, 6.6, 7.6);
    body.cubicTo(3.0, 9.2, -3.0, 9.2, -6.6, 7.6);
    painter.drawPath(body);

    painter.drawEllipse(QPointF(0, -6.2), 4.6, 4.6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.drawEllipse(QPointF(-1.6, -7.8), 1.5, 1.2);
}

void PicturePainter::PaintMarker(QPainter& painter) {
    const double r = 0.42 * board::kCell;
    painter.setPen(QPen(QColor(255, 255, 255, 220), 2.0));
    painter.setBrush(QColor(255, 255, 255, 70));
    painter.drawEllipse(QPointF(0, 0), r, r);
}

void PicturePainter::PaintDie(QPainter& painter, int pips) {
    const double half = kDieSize / 2 - 1;
    painter.setPen(QPen(QColor(60, 60, 60), 1.2));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawRoundedRect(QRectF(-half, -half, 2 * half, 2 * half), 7, 7);
    // Pip places on a 3 × 3 grid, row by row; each face lists the ones it uses.
    static constexpr int kFaces[6][7] = {
        {4, -1}, {0, 8, -1}, {0, 4, 8, -1}, {0, 2, 6, 8, -1}, {0, 2, 4, 6, 8, -1}, {0, 2, 3, 5, 6, 8, -1},
    };
    if (pips < 1 || pips > 6) return;  // a blank die
    const double step = 11;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 30, 30));
    for (const int* p = kFaces[pips - 1]; *p >= 0; ++p) {
        const QPointF at((*p % 3 - 1) * step, (*p / 3 - 1) * step);
        painter.drawEllipse(at, 3.6, 3.6);
    }
}

void PicturePainter::PaintShade(QPainter& painter) {
    const double half = kDieSize / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(10, 10, 20, 140));
    painter.drawRoundedRect(QRectF(-half, -half, 2 * half, 2 * half), 8, 8);
}

void PicturePainter::PaintArrow(QPainter& painter, int direction) {
    // Drawn pointing right, then turned by quarter turns.
    painter.rotate(90.0 * direction);
    QPolygonF arrow;
    arrow << QPointF(10, 0) << QPointF(0, -9) << QPointF(0, -4) << QPointF(-10, -4) << QPointF(-10, 4)
          << QPointF(0, 4) << QPointF(0, 9);
    painter.setPen(QPen(QColor(40, 30, 0), 1.4));
    painter.setBrush(QColor(255, 236, 64));
    painter.drawPolygon(arrow);
}

void PicturePainter::PaintRing(QPainter& painter) {
    // A glow and a bright rim, wide enough to stay clear of the pawn inside it.
    const double r = kRingSize / 2 - 2.2;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 160, 110), 4.0));
    painter.drawEllipse(QPointF(0, 0), r, r);
    painter.setPen(QPen(QColor(255, 250, 80), 2.0));
    painter.drawEllipse(QPointF(0, 0), r, r);
}

void PicturePainter::PaintPawnTop(QPainter& painter) {
    painter.setPen(QPen(QColor(255, 255, 255, 200), 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, -6.2), 2.3, 2.3);
}

void PicturePainter::PaintJointTop(QPainter& painter) {
    // A gold badge on the pawn's shoulder with two pips: two pawns stand here as one.
    const QPointF centre(5.5, -8.5);
    painter.setPen(QPen(QColor(90, 60, 0), 0.9));
    painter.setBrush(QColor(255, 200, 40));
    painter.drawEllipse(centre, 5.2, 5.2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 30, 0));
    painter.drawEllipse(centre + QPointF(-2.1, 0), 1.4, 1.4);
    painter.drawEllipse(centre + QPointF(2.1, 0), 1.4, 1.4);
}

void PicturePainter::PaintLock(QPainter& painter) {
    const QColor metal(70, 70, 80);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(metal, 2.2));
    painter.drawArc(QRectF(-4.5, -8, 9, 10), 0, 180 * 16);
    painter.drawLine(QPointF(-4.5, -3), QPointF(-4.5, 0));
    painter.drawLine(QPointF(4.5, -3), QPointF(4.5, 0));
    painter.setPen(QPen(metal.darker(150), 0.8));
    painter.setBrush(QColor(255, 205, 60));
    painter.drawRoundedRect(QRectF(-7, -0.5, 14, 9), 1.5, 1.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(metal);
    painter.drawEllipse(QPointF(0, 3.2), 1.4, 1.4);
}

void PicturePainter::PaintPlaceholder(QPainter& painter) {
    const double half = board::kCell / 2 - 1;
    const QRectF box(-half, -half, 2 * half, 2 * half);
    painter.setPen(QPen(QColor(90, 90, 90), 1.0));
    painter.setBrush(QColor(160, 160, 160, 170));
    painter.drawRect(box);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
}

}  // namespace tavorin
