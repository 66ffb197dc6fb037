#pragma once
// The look that the client's screens share: the page's dark background and light text, and
// every window's dark translucent panel with a light rim, rounded corners and the same inner
// margins.

#include "platform/qt/QtScreen.h"

#include <QColor>
#include <QFrame>
#include <QLayout>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <string>

namespace tavorin {

// Light text on the page's background, without a frame of its own.
inline constexpr const char* kTextStyle = "color: #dfeaf0; background: transparent; border: none;";

// The page of a screen: its background, text colour, margins and spacing.
inline void PaintPage(QtScreen& screen) {
    QWidget* page = screen.Page();
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(22, 58, 74));
    palette.setColor(QPalette::WindowText, QColor(223, 234, 240));
    page->setPalette(palette);
    screen.PageLayout()->setContentsMargins(12, 12, 12, 12);
    screen.PageLayout()->setSpacing(10);
}

inline constexpr const char* kWindowStyle =
    "background: rgba(12, 34, 48, 238); border: 1px solid rgba(150, 190, 210, 160); border-radius: 10px;";

// Gives the window element `name` (already declared) the shared look; returns its frame.
inline QFrame* StyleAsWindow(QtScreen& screen, const std::string& name) {
    auto* frame = static_cast<QFrame*>(screen.WidgetOf(name));
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { %2 }").arg(QString::fromStdString(name), kWindowStyle));
    frame->layout()->setContentsMargins(14, 12, 14, 12);
    return frame;
}

}  // namespace tavorin
