#pragma once
// The look that the client's screens share: the page's dark background and light text, and
// every window's dark translucent panel with a light rim, rounded corners and the same inner
// margins.

#include "platform/qt/QtScreen.h"

#include <QBoxLayout>
#include <QColor>
#include <QFrame>
#include <QLabel>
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

// The light colour of text elements, as kTextStyle writes it.
inline constexpr Color kLightText{223, 234, 240, 255};

// A window element `name` in `place`, in the shared look; returns the layout that holds its
// elements.
inline QBoxLayout* DeclareWindow(QtScreen& screen, const std::string& name, QLayout* place) {
    screen.Declare<WindowElement>(name, place);
    auto* layout = static_cast<QBoxLayout*>(StyleAsWindow(screen, name)->layout());
    layout->setSpacing(8);
    return layout;
}

// A button element with its label, at the height every screen's buttons share.
inline ButtonElement& DeclareButton(QtScreen& screen, const std::string& name, QLayout* place, const char* label) {
    auto& button = screen.Declare<ButtonElement>(name, place);
    button.SetLabel(label);
    screen.WidgetOf(name)->setMinimumHeight(34);
    return button;
}

// A text element in light, wrapping text with `style`; returns its label.
inline QLabel* DeclareLabel(QtScreen& screen, const std::string& name, QLayout* place,
                            const QString& style = kTextStyle) {
    auto& element = screen.Declare<TextElement>(name, place);
    element.SetColor(kLightText);
    auto* label = static_cast<QLabel*>(screen.WidgetOf(name));
    label->setStyleSheet(style);
    label->setWordWrap(true);
    return label;
}

// The style of a heading: the light text, bold and larger.
inline QString HeadingStyle() { return QString(kTextStyle) + " font-weight: bold; font-size: 18px;"; }

// A text element showing `text`, as a heading when `heading`.
inline TextElement& DeclareText(QtScreen& screen, const std::string& name, QLayout* place, const char* text = "",
                                bool heading = false) {
    DeclareLabel(screen, name, place, heading ? HeadingStyle() : QString(kTextStyle));
    auto& element = static_cast<TextElement&>(*screen.Elements().Find(name));
    element.SetText(text);
    return element;
}

// A plain caption that is no element of the screen.
inline QLabel* Caption(QWidget* parent, const char* text, bool heading = false) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setStyleSheet(heading ? HeadingStyle() : QString(kTextStyle));
    return label;
}

}  // namespace tavorin
