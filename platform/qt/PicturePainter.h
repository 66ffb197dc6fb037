#pragma once
// Draws the game's pictures. Named pictures are drawn in code:
//   "board", "board/<r>"  the board, coloured for a board turned by r quarter turns
//   "pawn", "pawn/..."    a pawn in the picture's tint
//   "square"              a square marker (a light ring)
//   "dice/<n>"            a die showing n (1..6)
//   "dice/blank"          a die without a face (its place before the first roll)
//   "dice/shade"          the dimming overlay over a die that is not active
//   "dice/back"           the plate under a die, in the picture's tint
//   "arrow/<d>"           a bright arrow pointing right, down, left or up (d = 0..3)
//   "ring"                a bright ring around a pawn (the pawn may be moved)
//   "pawntop"             the cap on a single pawn's head
//   "pawntop/joint"       the marker of two pawns moving as one: a badge with two pips
//   "lock"                a padlock (the home column is locked)
// and for the seat panels, the bubbles and the windows of the match screen:
//   "avatar/<n>"          a generated face on a coloured disc (n = 0..99)
//   "clock/<m>"           the turn clock's ring, m thousandths full (0..1000), running
//                         clockwise from the top; green, then amber, then red
//   "emoji/<n>"           emoji n (0..71): from the colour emoji font when the system has
//                         one, otherwise a drawn face
//   "place/<n>"           the badge of place n (1..4)
//   "crown"               the crown of the first place
//   "leftroom"            the marker of a player who left: a crossed door sign
//   "prize"               a stack of coins
//   "you"                 the tag that marks the local player's row
//   "panel", "row"        backgrounds of a seat panel and of a finish-window row; these
//                         two stretch over their widget instead of keeping their shape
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
    static constexpr double kDieSize = 40;
    static constexpr double kRingSize = 30;
    static constexpr double kAvatarSize = 64;
    static constexpr double kClockWidth = 5;  // the clock ring's stroke, at the avatar's size

    // True for the backgrounds that fill their widget whatever its shape.
    static bool Stretches(const Picture& picture);
    // The emoji's text when the colour emoji font draws it; empty otherwise.
    static std::string EmojiText(int index);

private:
    static void PaintPawn(QPainter& painter, const QColor& tint);
    static void PaintMarker(QPainter& painter);
    static void PaintDie(QPainter& painter, int pips);
    static void PaintShade(QPainter& painter);
    static void PaintArrow(QPainter& painter, int direction);
    static void PaintRing(QPainter& painter);
    static void PaintPawnTop(QPainter& painter);
    static void PaintJointTop(QPainter& painter);
    static void PaintLock(QPainter& painter);
    static void PaintPlaceholder(QPainter& painter);
    static void PaintAvatar(QPainter& painter, int number);
    static void PaintClock(QPainter& painter, int thousandths);
    static void PaintEmoji(QPainter& painter, int index);
    static void PaintPlace(QPainter& painter, int place);
    static void PaintCrown(QPainter& painter);
    static void PaintLeftRoom(QPainter& painter);
    static void PaintPrize(QPainter& painter);
    static void PaintYou(QPainter& painter);
    static void PaintBackground(QPainter& painter, const QSizeF& size, bool panel);
    const QImage* Decoded(const Picture& picture);

    struct DecodedImage {
        std::shared_ptr<const std::string> bytes;  // keeps the key's address from being reused
        QImage image;
    };
    std::map<const std::string*, DecodedImage> decoded_;
};

}  // namespace tavorin
