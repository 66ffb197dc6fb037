/*
 * Creates the Qt widget that stands for a scene element and keeps the two in step. Create picks a
 * builder by the element's kind, and the builder makes the widget and calls Bind, which copies the
 * element's state at once and again on each change the element reports. Input goes the other way:
 * the signals of buttons, toggles and entries call the element's own methods. Those connections
 * hold the element by reference, so an element that takes input must outlive its widget, while a
 * widget may go first.
 */
#include "platform/qt/ElementWidgets.h"

#include "platform/qt/ListWidget.h"
#include "platform/qt/PictureWidget.h"
#include "platform/qt/QtConvert.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavorin {

namespace {

void SyncVisibility(const Element& element, QWidget& widget) {
    // Only on a change: every show or hide of a widget asks its layout to run again.
    if (widget.isHidden() == element.IsVisible()) widget.setVisible(element.IsVisible());
}

// Makes `sync` run now and after every change of the element, while the widget lives.
template <class W, class E>
void Bind(E& element, W* widget, void (*sync)(const E&, W&)) {
    // The first sync runs before the observer is set, so the widget starts out right even if the
    // element never changes.
    sync(element, *widget);
    SyncVisibility(element, *widget);
    // The element may outlive its widget. The guard becomes null when the widget is destroyed, and
    // later changes then do nothing.
    QPointer<W> guard(widget);
    element.SetObserver([guard, sync](Element& changed) {
        if (!guard) return;
        // The cast is sound because this observer is set only on the element passed in, whose type
        // is E.
        sync(static_cast<const E&>(changed), *guard);
        SyncVisibility(changed, *guard);
    });
}

void SyncText(const TextElement& element, QLabel& label) {
    label.setText(ToQString(element.Text()));
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, ToQColor(element.TextColor()));
    label.setPalette(palette);
}

void SyncPicture(const PictureElement&, PictureWidget& widget) {
    widget.updateGeometry();  // a new picture may have another natural size
    widget.FollowScale();
    widget.update();
}

void SyncButton(const ButtonElement& element, QPushButton& button) {
    button.setText(ToQString(element.Label()));
    button.setEnabled(element.IsInteractable());
}

void SyncToggle(const ToggleElement& element, QCheckBox& box) { box.setChecked(element.IsOn()); }

void SyncEntry(const TextEntryElement& element, QLineEdit& edit) {
    // Setting the same text again would move the player's cursor to the end.
    const QString text = ToQString(element.Text());
    // When the player's typing comes back through the observer, the texts already match and the
    // field is left alone. A setText from here does not emit textEdited, so it cannot loop back
    // into the element.
    if (edit.text() != text) edit.setText(text);
}

void SyncList(const ListElement&, ListWidget& widget) { widget.Sync(); }

// A window has nothing to copy but its visibility, which Bind handles; the empty function is there
// because Bind needs one to call.
void SyncWindow(const WindowElement&, QFrame&) {}

QWidget* CreateText(TextElement& element, QWidget* parent) {
    auto* label = new QLabel(parent);
    Bind(element, label, &SyncText);
    return label;
}

QWidget* CreatePicture(PictureElement& element, QWidget* parent) {
    auto* widget = new PictureWidget(element, parent);
    Bind(element, widget, &SyncPicture);
    return widget;
}

QWidget* CreateButton(ButtonElement& element, QWidget* parent) {
    auto* button = new QPushButton(parent);
    Bind(element, button, &SyncButton);
    // Naming the button as the context ends the connection when the button is destroyed.
    QObject::connect(button, &QPushButton::clicked, button, [&element] { element.Click(); });
    return button;
}

QWidget* CreateToggle(ToggleElement& element, QWidget* parent) {
    auto* box = new QCheckBox(parent);
    Bind(element, box, &SyncToggle);
    // `clicked` comes only from the player; the game's own SetOn() must not call back.
    QObject::connect(box, &QCheckBox::clicked, box, [&element](bool on) { element.UserSet(on); });
    return box;
}

QWidget* CreateEntry(TextEntryElement& element, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    Bind(element, edit, &SyncEntry);
    // `textEdited` comes only from the player, unlike `textChanged`.
    QObject::connect(edit, &QLineEdit::textEdited, edit,
                     [&element](const QString& text) { element.UserType(ToStdString(text)); });
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [&element] { element.UserSubmit(); });
    return edit;
}

QWidget* CreateList(ListElement& element, QWidget* parent) {
    auto* widget = new ListWidget(element, parent);
    Bind(element, widget, &SyncList);
    return widget;
}

QWidget* CreateWindowFrame(WindowElement& element, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    // Constructed with the frame as parent, the layout installs itself as the frame's layout and
    // is owned by it, so the pointer need not be kept.
    new QVBoxLayout(frame);
    Bind(element, frame, &SyncWindow);
    return frame;
}

}  // namespace

QWidget* ElementWidgets::Create(Element& element, QWidget* parent) {
    // The casts are unchecked: each relies on Kind() matching the element's real class, so a new
    // kind needs its own case with the right type.
    switch (element.Kind()) {
        case ElementKind::Text: return CreateText(static_cast<TextElement&>(element), parent);
        case ElementKind::Picture: return CreatePicture(static_cast<PictureElement&>(element), parent);
        case ElementKind::Button: return CreateButton(static_cast<ButtonElement&>(element), parent);
        case ElementKind::Toggle: return CreateToggle(static_cast<ToggleElement&>(element), parent);
        case ElementKind::TextEntry: return CreateEntry(static_cast<TextEntryElement&>(element), parent);
        case ElementKind::List: return CreateList(static_cast<ListElement&>(element), parent);
        case ElementKind::Window: return CreateWindowFrame(static_cast<WindowElement&>(element), parent);
        // These kinds have nothing to show as a widget, so callers must be ready for null.
        case ElementKind::Animation:
        case ElementKind::Sound: return nullptr;
    }
    return nullptr;
}

}  // namespace tavorin
