/*
 * Turns a Picture into pixels, either by decoding the image bytes it carries or by drawing a shape
 * that its name stands for. Bytes come first: when they are present the name is not used for size
 * or painting. Otherwise Classify turns the name into a kind and a number, SizeOf gives the kind's
 * natural size, and Paint scales the painter so that the Paint functions can work in fixed units
 * whatever the target box. Decoded images are kept in decoded_, which both NaturalSize and Paint
 * fill through Decoded.
 */
#include "platform/qt/PicturePainter.h"

#include "ludo/SeatColors.h"
#include "platform/qt/BoardPainter.h"
#include "platform/qt/QtConvert.h"
#include "rules/BoardData.h"

#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace tavorin {

namespace {

constexpr double kDieSize = PicturePainter::kDieSize;
// The sizes here are the units the matching Paint functions draw in, so a change needs the
// coordinates there changed too.
constexpr double kArrowSize = 22;
constexpr double kLockWidth = 16;
constexpr double kLockHeight = 18;
// Decoded pictures kept at most; past it the cache starts over (avatars of one screen fit).
constexpr std::size_t kMaxDecoded = 64;

// A new kind needs an entry in Classify to be reached, one in SizeOf to get a scale and one in
// Paint's switch to be drawn.
enum class Drawing {
    None, Board, Pawn, Marker, Die, Shade, Arrow, Ring, PawnTop, JointTop, Lock, Placeholder,
    DiceBack, Avatar, Clock, Emoji, Place, Crown, LeftRoom, Prize, You, Panel, Row
};

constexpr double kEmojiSize = 40;
constexpr double kBadgeSize = 32;
constexpr int kAvatarKinds = 100;
// Six sets of twelve. PaintEmoji divides by twelve to choose one of six face colours, so this
// count, the code table and those colours have to agree.
constexpr int kEmojiKinds = 72;
constexpr const char* kEmojiFamily = "Noto Color Emoji";

// Six sets of twelve: faces, more faces, gestures, hearts and symbols, animals, things.
constexpr char32_t kEmojiCodes[kEmojiKinds] = {
    0x1F600, 0x1F602, 0x1F60D, 0x1F60E, 0x1F609, 0x1F61C, 0x1F622, 0x1F621, 0x1F631, 0x1F914, 0x1F634, 0x1F973,
    0x1F60A, 0x1F607, 0x1F923, 0x1F618, 0x1F644, 0x1F62D, 0x1F624, 0x1F92F, 0x1F929, 0x1F92B, 0x1F971, 0x1F920,
    0x1F44D, 0x1F44E, 0x1F44F, 0x1F64F, 0x1F44B, 0x1F4AA, 0x1F91D, 0x270C,  0x1F91E, 0x1F446, 0x1F918, 0x1F44C,
    0x2764,  0x1F494, 0x1F525, 0x2B50,  0x1F4AF, 0x1F389, 0x1F3C6, 0x1F3B2, 0x1F4B0, 0x1F451, 0x2705,  0x274C,
    0x1F436, 0x1F431, 0x1F981, 0x1F42F, 0x1F438, 0x1F435, 0x1F984, 0x1F43C, 0x1F98A, 0x1F427, 0x1F419, 0x1F41D,
    0x1F355, 0x1F354, 0x1F366, 0x1F382, 0x2615,  0x1F37F, 0x1F680, 0x26BD,  0x1F3B5, 0x1F308, 0x1F319, 0x1F381,
};

// The font list is read once, at the first call, and the answer is kept for the whole run, because
// painting asks again for every emoji. The family name has to match exactly.
bool HasEmojiFont() {
    static const bool has = QFontDatabase::families().contains(QString::fromLatin1(kEmojiFamily));
    return has;
}

// The result of Classify. Besides the uses listed below, the number carries the avatar's kind, the
// clock's thousandths, the emoji's index or the place; it is 0 for drawings that have no variants.
struct Named {
    Drawing drawing = Drawing::None;
    int number = 0;  // the board's quarter turns, the die's pips (0: blank), the arrow's direction
};

// "<prefix>/<n>" with n within [low, high].
std::optional<int> NumberAfter(std::string_view name, std::string_view prefix, int low, int high) {
    // The length test asks for at least one character after the slash, and it also makes the index
    // in the last condition valid.
    if (name.size() <= prefix.size() + 1 || name.substr(0, prefix.size()) != prefix || name[prefix.size()] != '/') {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(prefix.size() + 1);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole rest must be the number: "dice/6" gives 6, while "dice/6x" stops early and is
    // refused. A value too large for an int comes back as an error, and a negative one fails the
    // lower bound.
    if (error != std::errc() || end != digits.data() + digits.size() || value < low || value > high) return std::nullopt;
    return value;
}

// Tries exact names and numbered names one after another; a number outside its range matches
// nothing. "dice/7", for example, passes the range test, blank, shade and back without a match and
// ends as the placeholder.
Named Classify(const Picture& picture) {
    const std::string_view name = picture.name;
    // An empty name means no picture and draws nothing, whereas an unknown name gets a visible
    // placeholder.
    if (name.empty()) return {};
    if (name == "board") return {Drawing::Board, 0};
    if (const auto turn = NumberAfter(name, "board", 0, 3)) return {Drawing::Board, *turn};
    // Any suffix after "pawn/" is accepted, since the pawn's colour comes from the tint. The slash
    // in the test keeps "pawntop" from being taken for a pawn.
    if (name == "pawn" || name.starts_with("pawn/")) return {Drawing::Pawn, 0};
    if (name == "square") return {Drawing::Marker, 0};
    if (const auto pips = NumberAfter(name, "dice", 1, 6)) return {Drawing::Die, *pips};
    if (name == "dice/blank") return {Drawing::Die, 0};
    if (name == "dice/shade") return {Drawing::Shade, 0};
    if (name == "dice/back") return {Drawing::DiceBack, 0};
    if (const auto direction = NumberAfter(name, "arrow", 0, 3)) return {Drawing::Arrow, *direction};
    if (name == "ring") return {Drawing::Ring, 0};
    if (name == "pawntop") return {Drawing::PawnTop, 0};
    if (name == "pawntop/joint") return {Drawing::JointTop, 0};
    if (name == "lock") return {Drawing::Lock, 0};
    if (const auto n = NumberAfter(name, "avatar", 0, kAvatarKinds - 1)) return {Drawing::Avatar, *n};
    if (const auto m = NumberAfter(name, "clock", 0, 1000)) return {Drawing::Clock, *m};
    if (const auto n = NumberAfter(name, "emoji", 0, kEmojiKinds - 1)) return {Drawing::Emoji, *n};
    if (const auto n = NumberAfter(name, "place", 1, 4)) return {Drawing::Place, *n};
    if (name == "crown") return {Drawing::Crown, 0};
    if (name == "leftroom") return {Drawing::LeftRoom, 0};
    if (name == "prize") return {Drawing::Prize, 0};
    if (name == "you") return {Drawing::You, 0};
    if (name == "panel") return {Drawing::Panel, 0};
    if (name == "row") return {Drawing::Row, 0};
    return {Drawing::Placeholder, 0};
}

// Gives the natural size, which is also the extent Paint divides the box by. Panel and Row are the
// exceptions: Paint draws them at the box's size, so theirs serves only as a natural size.
QSizeF SizeOf(Drawing drawing) {
    switch (drawing) {
        case Drawing::Board: return {board::kBoardWidth, board::kBoardWidth};
        case Drawing::Pawn: return {PicturePainter::kPawnWidth, PicturePainter::kPawnHeight};
        case Drawing::Marker: return {board::kCell, board::kCell};
        case Drawing::Die:
        case Drawing::Shade:
        case Drawing::DiceBack: return {kDieSize, kDieSize};
        case Drawing::Arrow: return {kArrowSize, kArrowSize};
        case Drawing::Ring: return {PicturePainter::kRingSize, PicturePainter::kRingSize};
        case Drawing::PawnTop:
        case Drawing::JointTop: return {PicturePainter::kPawnWidth, PicturePainter::kPawnHeight};
        case Drawing::Lock: return {kLockWidth, kLockHeight};
        case Drawing::Placeholder: return {board::kCell, board::kCell};
        case Drawing::Avatar:
        case Drawing::Clock: return {PicturePainter::kAvatarSize, PicturePainter::kAvatarSize};
        case Drawing::Emoji: return {kEmojiSize, kEmojiSize};
        case Drawing::Place:
        case Drawing::LeftRoom:
        case Drawing::Prize: return {kBadgeSize, kBadgeSize};
        case Drawing::Crown: return {kBadgeSize, 24};
        case Drawing::You: return {40, 20};
        case Drawing::Panel: return {150, 110};
        case Drawing::Row: return {260, 44};
        case Drawing::None: break;
    }
    // Reached for None: a default QSizeF, which is invalid and counts as empty.
    return {};
}

// A colour of its own for each number, spread around the hue circle.
QColor HueFor(int number, int saturation, int value) {
    // 47 shares no factor with 360, so the hues repeat only after 360 numbers. Neighbours lie far
    // apart: 0, 1 and 2 give 0, 47 and 94 degrees, and 8 wraps round to 16. The number must not be
    // negative, or the hue would be too.
    return QColor::fromHsv((number * 47) % 360, saturation, value);
}

}  // namespace

// Returns null only for a picture without bytes; callers test for bytes first and then use the
// result directly. The pointer leads into the cache, so it must be used before another call, which
// may empty the cache.
const QImage* PicturePainter::Decoded(const Picture& picture) {
    if (!picture.encoded) return nullptr;
    // The key is the address of the bytes and not their content, so a lookup costs nothing per
    // byte, but two separate copies of one image are decoded separately.
    const auto found = decoded_.find(picture.encoded.get());
    if (found != decoded_.end()) return &found->second.image;
    // Checked before the insertion, so the cache never holds more than 64 entries: the 65th
    // different picture empties it and becomes its only entry.
    if (decoded_.size() >= kMaxDecoded) decoded_.clear();
    const std::string& bytes = *picture.encoded;
    // Qt's reader refuses images whose pixels would pass its allocation limit, so a hostile
    // download cannot ask for gigabytes.
    QImage image = QImage::fromData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // An undecodable download is kept as a null image, so it is not decoded again every frame.
    auto& entry = decoded_[picture.encoded.get()];
    // The picture's pointer is stored next to the image because the key is a bare address, which
    // identifies the bytes only while they are alive.
    entry = DecodedImage{picture.encoded, std::move(image)};
    return &entry.image;
}

// For a picture with bytes this is the image's size in pixels, and asking for it decodes the image
// if it is not cached yet. Bytes that cannot be decoded give an empty size.
QSizeF PicturePainter::NaturalSize(const Picture& picture) {
    if (picture.encoded) {
        const QImage* image = Decoded(picture);
        return image->isNull() ? QSizeF() : QSizeF(image->size());
    }
    return SizeOf(Classify(picture).drawing);
}

void PicturePainter::Paint(QPainter& painter, const Picture& picture, Color tint, const QRectF& box) {
    // Also covers boxes with a negative side, and lets the code below divide the box up without a
    // special case for zero.
    if (box.isEmpty()) return;
    if (picture.encoded) {
        const QImage* image = Decoded(picture);
        if (image->isNull()) return;
        painter.save();
        // Only the tint's alpha applies to a decoded image; its colour is ignored. The alpha
        // multiplies the opacity already set, so 128 on a painter at 0.5 gives about 0.25.
        painter.setOpacity(painter.opacity() * tint.a / 255.0);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(box, *image);
        painter.restore();
        return;
    }
    const Named named = Classify(picture);
    if (named.drawing == Drawing::None) return;
    // Backgrounds are moved into place but not scaled, so their borders and rounded corners keep
    // the same thickness and radius at any size.
    if (named.drawing == Drawing::Panel || named.drawing == Drawing::Row) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.translate(box.topLeft());
        PaintBackground(painter, box.size(), named.drawing == Drawing::Panel);
        painter.restore();
        return;
    }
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
        // The two directions are scaled separately, so the drawing fills the box and is distorted
        // if the proportions differ. An arrow of 22 units in a box of 44 by 22 pixels is drawn
        // twice as wide and no taller.
        painter.scale(box.width() / natural.width(), box.height() / natural.height());
    }
    switch (named.drawing) {
        case Drawing::Board: BoardPainter(SeatColorsForTurn(named.number)).Paint(painter); break;
        // The pawn and the back of the dice are the only named drawings that use the tint; the
        // others have fixed colours and ignore its alpha as well.
        case Drawing::Pawn: PaintPawn(painter, ToQColor(tint)); break;
        case Drawing::Marker: PaintMarker(painter); break;
        case Drawing::Die: PaintDie(painter, named.number); break;
        case Drawing::Shade: PaintShade(painter); break;
        // Drawn here rather than in a function of its own, as it is one rounded square in the tint
        // with a darker edge of the same hue.
        case Drawing::DiceBack: {
            const double half = kDieSize / 2;
            painter.setPen(QPen(ToQColor(tint).darker(150), 1.5));
            painter.setBrush(ToQColor(tint));
            painter.drawRoundedRect(QRectF(-half, -half, 2 * half, 2 * half), 9, 9);
            break;
        }
        case Drawing::Arrow: PaintArrow(painter, named.number); break;
        case Drawing::Ring: PaintRing(painter); break;
        case Drawing::PawnTop: PaintPawnTop(painter); break;
        case Drawing::JointTop: PaintJointTop(painter); break;
        case Drawing::Lock: PaintLock(painter); break;
        case Drawing::Placeholder: PaintPlaceholder(painter); break;
        case Drawing::Avatar: PaintAvatar(painter, named.number); break;
        case Drawing::Clock: PaintClock(painter, named.number); break;
        case Drawing::Emoji: PaintEmoji(painter, named.number); break;
        case Drawing::Place: PaintPlace(painter, named.number); break;
        case Drawing::Crown: PaintCrown(painter); break;
        case Drawing::LeftRoom: PaintLeftRoom(painter); break;
        case Drawing::Prize: PaintPrize(painter); break;
        case Drawing::You: PaintYou(painter); break;
        // Panel, Row and None have returned before this point. They are listed so that the switch
        // names every kind and needs no default.
        case Drawing::Panel:
        case Drawing::Row:
        case Drawing::None: break;
    }
    // Undoes the scale as well as whatever pens, fonts and rotations the drawing left on the
    // painter, so the Paint functions need not clean up after themselves.
    painter.restore();
}

// True for the two drawings that Paint fits to the box without scaling. A picture with bytes is
// always false, even if its name is "panel", because its bytes are what gets painted.
bool PicturePainter::Stretches(const Picture& picture) {
    const Drawing drawing = Classify(picture).drawing;
    return !picture.encoded && (drawing == Drawing::Panel || drawing == Drawing::Row);
}

// Empty when the index is out of range or the emoji font is not installed; PaintEmoji takes an
// empty result as the sign to draw a face itself.
std::string PicturePainter::EmojiText(int index) {
    if (index < 0 || index >= kEmojiKinds || !HasEmojiFont()) return {};
    const char32_t code = kEmojiCodes[index];
    // Goes through UTF-32 because most codes in the table lie above U+FFFF and do not fit one
    // QChar. The result is UTF-8: index 1, U+1F602, becomes four bytes, and index 36, U+2764,
    // three.
    return QString::fromUcs4(&code, 1).toStdString();
}

void PicturePainter::PaintPawn(QPainter& painter, const QColor& tint) {
    // A standing pawn, 18 × 22 units: base disc, bell-shaped body, round head. The body
    // covers the centre point in plain tint, so the pawn's colour is what shows where it
    // stands.
    const QColor outline = tint.darker(170);
    const QPen pen(outline, 0.9);

    // The parts are painted from back to front: shadow, base, body, head and highlight. Each
    // covers the edge of the one before, so the order cannot be changed freely.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawEllipse(QPointF(0, 9.6), 8.5, 2.2);

    painter.setPen(pen);
    painter.setBrush(tint);
    painter.drawEllipse(QPointF(0, 7.6), 7.8, 2.9);

    QPainterPath body;
    // The outline starts at the lower left, rises to a neck 4.8 units wide, comes down the right
    // side as a mirror image and closes with a curve that bulges over the base.
    body.moveTo(-6.6, 7.6);
    body.cubicTo(-6.0, 3.0, -2.6, 0.5, -2.4, -3.4);
    body.lineTo(2.4, -3.4);
    body.cubicTo(2.6, 0.5, 6.0, 3.0, 6.6, 7.6);
    body.cubicTo(3.0, 9.2, -3.0, 9.2, -6.6, 7.6);
    painter.drawPath(body);

    // The head reaches down to -6.2 + 4.6 = -1.6, below the neck's top edge at -3.4, so no gap
    // shows between them.
    painter.drawEllipse(QPointF(0, -6.2), 4.6, 4.6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.drawEllipse(QPointF(-1.6, -7.8), 1.5, 1.2);
}

void PicturePainter::PaintMarker(QPainter& painter) {
    // The circle is 84 % of a cell wide, which leaves a margin on every side, and its fill is
    // translucent so the square stays visible.
    const double r = 0.42 * board::kCell;
    painter.setPen(QPen(QColor(255, 255, 255, 220), 2.0));
    painter.setBrush(QColor(255, 255, 255, 70));
    painter.drawEllipse(QPointF(0, 0), r, r);
}

void PicturePainter::PaintDie(QPainter& painter, int pips) {
    // One unit is kept free on each side, as the outline is centred on the edge and half of it
    // falls outside the rectangle.
    const double half = kDieSize / 2 - 1;
    painter.setPen(QPen(QColor(60, 60, 60), 1.2));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawRoundedRect(QRectF(-half, -half, 2 * half, 2 * half), 7, 7);
    // Pip places on a 3 × 3 grid, row by row; each face lists the ones it uses.
    static constexpr int kFaces[6][7] = {
        {4, -1}, {0, 8, -1}, {0, 4, 8, -1}, {0, 2, 6, 8, -1}, {0, 2, 4, 6, 8, -1}, {0, 2, 3, 5, 6, 8, -1},
    };
    // The body is already painted at this point, so a blank die shows its white face without pips.
    if (pips < 1 || pips > 6) return;  // a blank die
    const double step = 11;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 30, 30));
    // The lists end at the first negative entry. The six uses all seven slots, so the terminator
    // is the last one; a row without it would be read past its end.
    for (const int* p = kFaces[pips - 1]; *p >= 0; ++p) {
        // Column and row are shifted by one so that place 4 falls on the centre. Place 5 has
        // column 2 and row 1, which gives (11, 0), the middle of the right side.
        const QPointF at((*p % 3 - 1) * step, (*p / 3 - 1) * step);
        painter.drawEllipse(at, 3.6, 3.6);
    }
}

void PicturePainter::PaintShade(QPainter& painter) {
    // The full half size, without the unit that PaintDie keeps free, so the shade also covers the
    // die's outline.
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
    // The circle shares its centre with the head in PaintPawn and has half its radius. Both
    // drawings have the same natural size, so painted in the same box they line up; moving the
    // head means moving this too.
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
    // Arc angles are in sixteenths of a degree: this is the upper half of the ellipse, whose ends
    // at y = -3 meet the two straight lines below. The lock's body is painted afterwards and
    // covers the lower ends of those lines.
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

// Stands for a name that Classify does not know: a crossed grey box, so the picture shows up on
// screen instead of leaving an empty spot.
void PicturePainter::PaintPlaceholder(QPainter& painter) {
    const double half = board::kCell / 2 - 1;
    const QRectF box(-half, -half, 2 * half, 2 * half);
    painter.setPen(QPen(QColor(90, 90, 90), 1.0));
    painter.setBrush(QColor(160, 160, 160, 170));
    painter.drawRect(box);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
}

void PicturePainter::PaintAvatar(QPainter& painter, int number) {
    // A face on a disc: the disc's colour, the skin tone, the hair and the mouth each vary
    // with the number, so the seats of a table look different.
    const double r = kAvatarSize / 2 - 6;
    painter.setPen(QPen(QColor(255, 255, 255), 2.0));
    painter.setBrush(HueFor(number, 150, 230));
    painter.drawEllipse(QPointF(0, 0), r, r);
    static const QColor kSkins[] = {QColor(255, 220, 185), QColor(234, 192, 134), QColor(198, 134, 66),
                                    QColor(141, 85, 36)};
    static const QColor kHair[] = {QColor(40, 30, 20), QColor(120, 70, 20), QColor(230, 190, 90),
                                   QColor(20, 20, 20), QColor(170, 60, 30)};
    // Each feature is taken from the number with another divisor, so they change at different
    // rates. Number 27 gives skin 3, hair colour 1 (27 / 4 = 6, 6 % 5 = 1), long hair (27 / 20 =
    // 1) and smile 1. These features repeat, but the hue of the disc still differs for each of the
    // 100 kinds.
    const QColor skin = kSkins[number % 4];
    const QColor hair = kHair[(number / 4) % 5];
    QPainterPath clip;
    clip.addEllipse(QPointF(0, 0), r - 1, r - 1);
    // The clip keeps the shoulders and hair inside the white rim, whose inner edge is at r - 1.
    // The inner save and restore remove it again before the eyes and mouth are drawn.
    painter.save();
    painter.setClipPath(clip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(skin.darker(110));
    painter.drawEllipse(QPointF(0, r + 4), r * 0.8, r * 0.55);  // shoulders
    painter.setBrush(skin);
    painter.drawEllipse(QPointF(0, -1), 12, 14);
    painter.setBrush(hair);
    if ((number / 20) % 2 == 0) {
        painter.drawChord(QRectF(-13, -17, 26, 20), 0, 180 * 16);  // short hair
    } else {
        QPainterPath long_;
        long_.addEllipse(QRectF(-15, -17, 30, 34));
        QPainterPath face;
        face.addEllipse(QRectF(-11, -9, 22, 24));
        // Cutting the face out of the larger ellipse leaves hair around the face only, so the skin
        // painted earlier stays visible.
        painter.drawPath(long_.subtracted(face));
    }
    painter.restore();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 30, 40));
    painter.drawEllipse(QPointF(-4.5, -1), 1.6, 1.9);
    painter.drawEllipse(QPointF(4.5, -1), 1.6, 1.9);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(150, 40, 40), 1.4, Qt::SolidLine, Qt::RoundCap));
    const int smile = (number / 2) % 3;
    // The top of the arc's rectangle moves down as its height shrinks, so the bottom of the mouth
    // stays at y = 7 and only the depth of the smile changes.
    painter.drawArc(QRectF(-5, 1 + smile, 10, 6 - smile), 200 * 16, 140 * 16);
}

void PicturePainter::PaintClock(QPainter& painter, int thousandths) {
    // Outside the avatar's disc (radius 26), over a faint track.
    const double r = kAvatarSize / 2 - kClockWidth / 2;
    const QRectF box(-r, -r, 2 * r, 2 * r);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 70), kClockWidth));
    painter.drawEllipse(box);
    // At zero only the track remains.
    if (thousandths <= 0) return;
    const double fill = thousandths / 1000.0;
    // The limits belong to the higher colour: 500 is still green, 499 amber, 250 amber and 249
    // red.
    const QColor color = fill >= 0.5 ? QColor(40, 210, 70) : fill >= 0.25 ? QColor(255, 180, 0) : QColor(235, 40, 30);
    // A flat cap ends the band exactly at its angle; a round one would make the remaining part
    // look longer.
    painter.setPen(QPen(color, kClockWidth, Qt::SolidLine, Qt::FlatCap));
    // Qt's angles run counter-clockwise from three o'clock, in sixteenths of a degree.
    painter.drawArc(box, 90 * 16, -static_cast<int>(std::lround(fill * 360 * 16)));
}

void PicturePainter::PaintEmoji(QPainter& painter, int index) {
    const std::string text = EmojiText(index);
    if (!text.empty()) {
        QFont font(QString::fromLatin1(kEmojiFamily));
        // 32 of the 40 units, which leaves a margin for glyphs that are wider than their nominal
        // size.
        font.setPixelSize(static_cast<int>(kEmojiSize * 0.8));
        painter.setFont(font);
        painter.drawText(QRectF(-kEmojiSize / 2, -kEmojiSize / 2, kEmojiSize, kEmojiSize), Qt::AlignCenter,
                         QString::fromStdString(text));
        return;
    }
    // A drawn face: the set chooses the face's colour, the place in the set its eyes and
    // mouth, so the 72 pictures differ.
    const int set = index / 12;
    const int kind = index % 12;
    static const QColor kFaces[] = {QColor(255, 210, 40), QColor(255, 170, 60), QColor(120, 200, 255),
                                    QColor(255, 120, 160), QColor(160, 220, 110), QColor(200, 160, 255)};
    const double r = kEmojiSize / 2 - 2;
    painter.setPen(QPen(kFaces[set].darker(160), 1.2));
    painter.setBrush(kFaces[set]);
    painter.drawEllipse(QPointF(0, 0), r, r);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 30, 20));
    const double eye = kind % 3 == 0 ? 2.6 : kind % 3 == 1 ? 1.8 : 3.4;
    // Only the left eye becomes a line; the right one is drawn below for every kind. The pen is
    // switched off again so that eye gets no outline.
    if (kind == 4) {
        painter.setPen(QPen(QColor(40, 30, 20), 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(-9, -5), QPointF(-4, -5));  // a wink
        painter.setPen(Qt::NoPen);
    } else {
        painter.drawEllipse(QPointF(-6.5, -5), eye, eye);
    }
    painter.drawEllipse(QPointF(6.5, -5), eye, eye);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(120, 30, 30), 1.8, Qt::SolidLine, Qt::RoundCap));
    switch (kind % 4) {
        case 0: painter.drawArc(QRectF(-9, -2, 18, 12), 200 * 16, 140 * 16); break;   // smile
        case 1: painter.drawArc(QRectF(-8, 5, 16, 10), 20 * 16, 140 * 16); break;     // frown
        case 2: painter.drawEllipse(QPointF(0, 7), 3.5, 4.5); break;                  // surprise
        default: painter.drawLine(QPointF(-7, 7), QPointF(7, 7)); break;              // flat
    }
}

void PicturePainter::PaintPlace(QPainter& painter, int place) {
    static const QColor kMedals[] = {QColor(255, 196, 0), QColor(200, 205, 215), QColor(205, 127, 50),
                                     QColor(120, 140, 160)};
    // The clamp protects only the colour lookup; the number written on the medal is the one passed
    // in. Classify lets just 1 to 4 through.
    const QColor medal = kMedals[std::clamp(place, 1, 4) - 1];
    // Leaves room for half of the outline's width, so the rim stays inside the badge.
    const double r = kBadgeSize / 2 - 1.5;
    painter.setPen(QPen(medal.darker(170), 2.0));
    painter.setBrush(medal);
    painter.drawEllipse(QPointF(0, 0), r, r);
    QFont font;
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(40, 30, 10));
    painter.drawText(QRectF(-r, -r, 2 * r, 2 * r), Qt::AlignCenter, QString::number(place));
}

void PicturePainter::PaintCrown(QPainter& painter) {
    QPolygonF crown;
    // The points run from the lower left over the three peaks to the lower right; drawPolygon
    // closes the base.
    crown << QPointF(-14, 9) << QPointF(-15, -6) << QPointF(-7, 1) << QPointF(0, -10) << QPointF(7, 1)
          << QPointF(15, -6) << QPointF(14, 9);
    painter.setPen(QPen(QColor(130, 90, 0), 1.4));
    painter.setBrush(QColor(255, 200, 30));
    painter.drawPolygon(crown);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 30, 60));
    painter.drawEllipse(QPointF(0, 3), 2.4, 2.4);
}

void PicturePainter::PaintLeftRoom(QPainter& painter) {
    const double r = kBadgeSize / 2 - 1.5;
    painter.setPen(QPen(QColor(120, 0, 0), 2.0));
    painter.setBrush(QColor(90, 90, 100));
    painter.drawEllipse(QPointF(0, 0), r, r);
    painter.setPen(QPen(QColor(255, 80, 70), 3.0, Qt::SolidLine, Qt::RoundCap));
    // The crossing lines end 6 units from the centre in each direction, so even with their round
    // caps they stay within the disc.
    painter.drawLine(QPointF(-6, -6), QPointF(6, 6));
    painter.drawLine(QPointF(6, -6), QPointF(-6, 6));
}

void PicturePainter::PaintPrize(QPainter& painter) {
    painter.setPen(QPen(QColor(140, 95, 0), 1.2));
    painter.setBrush(QColor(255, 205, 50));
    // The coins are stacked from the bottom up, at y = 9, 3.5, -2 and -7.5, so each one covers the
    // back of the coin below it.
    for (int i = 0; i < 4; ++i) painter.drawEllipse(QPointF(0, 9 - 5.5 * i), 11, 4);
    painter.setPen(QColor(140, 95, 0));
    QFont font;
    font.setPixelSize(7);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(-11, -15.5, 22, 8), Qt::AlignCenter, QStringLiteral("$"));
}

void PicturePainter::PaintYou(QPainter& painter) {
    painter.setPen(QPen(QColor(150, 100, 0), 1.2));
    painter.setBrush(QColor(255, 220, 60));
    painter.drawRoundedRect(QRectF(-19, -9, 38, 18), 8, 8);
    QFont font;
    // The pixel size is in the drawing's units, as the painter is already scaled, so the word
    // grows and shrinks with the badge.
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(60, 40, 0));
    painter.drawText(QRectF(-19, -9, 38, 18), Qt::AlignCenter, QStringLiteral("YOU"));
}

// Works in the box's own units with the origin at its top-left corner, unlike the centred
// drawings. The flag chooses between the dark translucent panel and the light opaque row.
void PicturePainter::PaintBackground(QPainter& painter, const QSizeF& size, bool panel) {
    // Inset by one unit for the outline: a row of 260 by 44 is drawn as 258 by 42, starting at (1,
    // 1).
    const QRectF box(1, 1, size.width() - 2, size.height() - 2);
    if (panel) {
        painter.setPen(QPen(QColor(255, 255, 255, 90), 1.5));
        painter.setBrush(QColor(10, 30, 45, 200));
        painter.drawRoundedRect(box, 12, 12);
    } else {
        painter.setPen(QPen(QColor(60, 90, 110), 1.0));
        painter.setBrush(QColor(235, 242, 247));
        painter.drawRoundedRect(box, 8, 8);
    }
}

}  // namespace tavorin
