#pragma once
// A left-button press and release on a board view at a point in board units, as a player's
// tap arrives: through the view's own mouse handling.

#include "platform/Geometry.h"
#include "platform/qt/BoardView.h"

#include <QApplication>
#include <QMouseEvent>

namespace tavorin::testing {

inline void PressBoard(BoardView& view, Vec2 boardUnits) {
    const QPointF pixels = view.ToPixels(boardUnits);
    QMouseEvent press(QEvent::MouseButtonPress, pixels, view.mapToGlobal(pixels), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pixels, view.mapToGlobal(pixels), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&view, &release);
}

}  // namespace tavorin::testing
