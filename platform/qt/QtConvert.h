/*
 * Inline conversions for colours, points and text, with text taken as UTF-8 in both directions.
 */
#pragma once
// Conversions between the game's plain types and Qt's.

#include "platform/Geometry.h"
#include "platform/Screen.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <string>
#include <string_view>

namespace tavorin {

inline QColor ToQColor(Color c) { return QColor(c.r, c.g, c.b, c.a); }
inline QPointF ToQPointF(Vec2 v) { return QPointF(v.x, v.y); }
// The length goes along explicitly, because a string_view need not end in a zero byte.
inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string ToStdString(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace tavorin
