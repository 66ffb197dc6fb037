#pragma once
// The framed look that every window of the client's screens shares: a dark translucent panel
// with a light rim and rounded corners, and the same inner margins.

#include "platform/qt/QtScreen.h"

#include <QFrame>
#include <QLayout>
#include <QString>

#include <string>

namespace tavorin {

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
