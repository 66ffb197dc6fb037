#pragma once
// Draws the board picture from the board data: the loop of 52 squares, the four coloured
// bases with their base circles, the coloured home columns and start squares, star marks on
// the star squares, and the centre with one coloured triangle per screen position.
//
// It paints in board units (0 to board::kBoardWidth, origin top-left, y down); the caller's
// painter maps them to pixels.

#include "platform/Screen.h"
#include "rules/BoardData.h"

#include <array>

class QPainter;
class QPointF;

namespace tavorin {

class BoardPainter {
public:
    // The colour of each screen position (its base, start square, home column, triangle).
    explicit BoardPainter(const std::array<Color, board::kPositions>& positionColors)
        : colors_(positionColors) {}

    void Paint(QPainter& painter) const;

private:
    void PaintBase(QPainter& painter, int position) const;
    void PaintTrack(QPainter& painter) const;
    void PaintHomeColumns(QPainter& painter) const;
    void PaintCentre(QPainter& painter) const;
    static void PaintStar(QPainter& painter, const QPointF& centre, double radius);

    std::array<Color, board::kPositions> colors_;
};

}  // namespace tavorin
