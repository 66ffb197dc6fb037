#pragma once
// The one mapping from element kinds to widgets, so a screen's layout only says which
// elements it has and where they go:
//   text        QLabel          text and colour
//   picture     PictureWidget   the picture, fitted
//   button      QPushButton     label, enabled when interactable; a click calls Click()
//   toggle      QCheckBox       state; the player's flip calls UserSet()
//   text entry  QLineEdit       text; typing calls UserType(), enter UserSubmit()
//   list        ListWidget      one row of widgets per list row, from the row template
//   window      QFrame          shown and hidden; its layout holds the window's elements
//   animation, sound            no widget: the element itself keeps what was played
// Every widget follows the element's visibility. The element's observer keeps the widget
// up to date; the widget may be deleted first (its window closed), the element's later
// changes then do nothing.

#include "platform/Screen.h"

class QWidget;

namespace tavorin {

class ElementWidgets {
public:
    // Builds and binds the widget for `element` as a child of `parent`; null for the kinds
    // that show nothing.
    static QWidget* Create(Element& element, QWidget* parent);
    static bool HasWidget(ElementKind kind) { return kind != ElementKind::Animation && kind != ElementKind::Sound; }
};

}  // namespace tavorin
