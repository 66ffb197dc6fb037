#pragma once
// Draws the game's pictures. Named pictures are drawn in code:
//   "board", "board/<r>"  the board, coloured for a board turned by r quarter turns
//   "pawn", "pawn/..."    a pawn in the picture's tint
//   "square"              a square marker (a light ring)
//   "dice/<n>"            a die showing n (1..6)
// Encoded pictures (downloaded PNG or JPEG bytes) are decoded once and kept while in use.
// A name nobody draws shows as a grey placeholder, so a missing drawing is seen at once.

#include "platform/Picture.h"
#include "platform/Screen.h"

#include <QImage>
#include <QSizeF>

#include <map>
#include <memory>
#include <string>

class QPainter;
class QRectF;

namespace tavorin {

class PicturePainter {
public:
    // The picture's size at scale 1, in the units of the painter it is drawn with (board
    // units on the board, pixels elsewhere). Empty for no picture or undecodable bytes.
    QSizeF NaturalSize(const Picture& picture);
    // Draws the picture stretched over `box`.
    void Paint(QPainter& painter, const Picture& picture, Color tint, const QRectF& box);

    static constexpr double kPawnWidth = 18;
    static constexpr double kPawnHeight = 22;

private:
    static void PaintPawn(QPainter& painter, const QColor& tint);
    static void PaintMarker(QPainter& painter);
    static void PaintDie(QPainter& painter, int pips);
    static void PaintPlaceholder(QPainter& painter);
    const QImage* Decoded(const Picture& picture);

    struct DecodedImage {
        std::shared_ptr<const std::string> bytes;  // keeps the key's address from being reused
        QImage image;
    };
    std::map<const std::string*, DecodedImage> decoded_;
};

}  // namespace tavorin
