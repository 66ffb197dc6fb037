/*
 * Paints the whole board with plain QPainter shapes, in board units. Paint is the entry point: it
 * fills the paper, then draws bases, loop squares, home columns and centre, and finishes with the
 * frame, so each later step lies over the earlier ones. The helpers take square ids and positions
 * from the board data and look colours up by screen position in colors_. They set pen and brush on
 * the shared painter as they go, and Paint saves and restores the caller's state around all of
 * them.
 */
#include "platform/qt/BoardPainter.h"

#include "platform/qt/QtConvert.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <numbers>

namespace tavorin {

namespace {

using board::kCell;

const QColor kPaper(255, 255, 255);
const QColor kLine(70, 70, 70);
const QColor kStar(120, 120, 120);
constexpr double kLineWidth = 0.8;

// SquareCell gives a column and a row counted in cells; multiplying by kCell gives the top-left
// corner, so cell (2, 3) starts at x = 2 * kCell, y = 3 * kCell.
QRectF CellRect(board::SquareId square) {
    const auto cell = board::SquareCell(square);
    return QRectF(cell[0] * kCell, cell[1] * kCell, kCell, kCell);
}

// The seat colour washed out towards white, for the base circles under the pawns.
QColor Pale(const QColor& color) {
    // One part colour to two parts white per channel: 0 becomes 170, 90 becomes 200 and 255 stays
    // 255.
    return QColor((color.red() + 2 * 255) / 3, (color.green() + 2 * 255) / 3, (color.blue() + 2 * 255) / 3);
}

}  // namespace

void BoardPainter::Paint(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(QRectF(0, 0, board::kBoardWidth, board::kBoardWidth), kPaper);
    for (int position = 0; position < board::kPositions; ++position) PaintBase(painter, position);
    PaintTrack(painter);
    PaintHomeColumns(painter);
    PaintCentre(painter);
    // The frame last, so the squares along the edge do not cover it.
    painter.setPen(QPen(kLine, 2 * kLineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0, 0, board::kBoardWidth, board::kBoardWidth));
    painter.restore();
}

void BoardPainter::PaintBase(QPainter& painter, int position) const {
    const QColor color = ToQColor(colors_[position]);
    const QPointF centre = ToQPointF(board::BaseCenter(position));
    // The base is 6 cells wide around its centre; the paper panel inside is inset by one cell on
    // each side, which leaves it 4 cells wide with a coloured border.
    const QRectF outer(centre - QPointF(3 * kCell, 3 * kCell), QSizeF(6 * kCell, 6 * kCell));
    const QRectF inner = outer.adjusted(kCell, kCell, -kCell, -kCell);

    painter.setPen(QPen(kLine, kLineWidth));
    painter.setBrush(color);
    painter.drawRect(outer);
    painter.setBrush(kPaper);
    painter.drawRoundedRect(inner, kCell * 0.3, kCell * 0.3);

    painter.setPen(QPen(color, 1.6));
    painter.setBrush(Pale(color));
    for (int index = 0; index < board::kPawnsPerSeat; ++index) {
        painter.drawEllipse(ToQPointF(board::BasePlace(position, index)), 0.7 * kCell, 0.7 * kCell);
    }
}

void BoardPainter::PaintTrack(QPainter& painter) const {
    painter.setPen(QPen(kLine, kLineWidth));
    for (int id = 0; id < board::kCommonSquares; ++id) {
        const auto square = static_cast<board::SquareId>(id);
        const int offset = id % board::kStartSpacing;
        // A start square wears the colour of the position whose pawns enter the loop there.
        const bool isStart = offset == 0;
        // Ids run around the loop in stretches of kStartSpacing, one per position, so the quotient
        // is the position and the remainder the place within its stretch.
        painter.setBrush(isStart ? ToQColor(colors_[id / board::kStartSpacing]) : kPaper);
        painter.drawRect(CellRect(square));
        if (offset == board::kStarOffset) PaintStar(painter, CellRect(square).center(), 0.4 * kCell);
        // PaintStar leaves its own pen on the painter; without this the squares after a star would
        // get the star's outline. The brush needs no such reset because each square sets its own.
        painter.setPen(QPen(kLine, kLineWidth));
    }
}

void BoardPainter::PaintHomeColumns(QPainter& painter) const {
    painter.setPen(QPen(kLine, kLineWidth));
    for (int position = 0; position < board::kPositions; ++position) {
        painter.setBrush(ToQColor(colors_[position]));
        // The last entry is home, which lies in the centre's triangle.
        for (int k = 0; k < board::kHomeColumn - 1; ++k) {
            // Home column ids follow the loop's ids, kHomeColumn of them per position, so position
            // 1 begins at kCommonSquares + kHomeColumn.
            const auto square = static_cast<board::SquareId>(board::kCommonSquares + position * board::kHomeColumn + k);
            painter.drawRect(CellRect(square));
        }
    }
}

void BoardPainter::PaintCentre(QPainter& painter) const {
    const QPointF centre = ToQPointF(board::BoardCenter());
    const double half = 1.5 * kCell;
    // The bottom position's triangle; the others are its quarter turns, the same turns
    // that carry the bottom position's squares to the other positions.
    const QPolygonF bottom({centre + QPointF(-half, half), centre + QPointF(half, half), centre});
    painter.setPen(QPen(kLine, kLineWidth));
    for (int position = 0; position < board::kPositions; ++position) {
        painter.save();
        // Moving the centre to the origin and back makes the rotation turn about the board's
        // centre. With y pointing down, positive angles turn clockwise, so position 1 gets the
        // left triangle. The save and restore keep the turns from adding up.
        painter.translate(centre);
        painter.rotate(90.0 * position);
        painter.translate(-centre);
        painter.setBrush(ToQColor(colors_[position]));
        painter.drawPolygon(bottom);
        painter.restore();
    }
}

void BoardPainter::PaintStar(QPainter& painter, const QPointF& centre, double radius) {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        // Even points are tips and odd ones notches at 0.45 of the radius. Steps of 36 degrees
        // from straight up put tips at -90, -18, 54, 126 and 198 degrees.
        const double r = i % 2 == 0 ? radius : radius * 0.45;
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        star << centre + QPointF(r * std::cos(angle), r * std::sin(angle));
    }
    painter.setPen(QPen(kStar.darker(140), 0.6));
    painter.setBrush(kStar);
    painter.drawPolygon(star);
}

}  // namespace tavorin
