/*
 * Builds a screen by keeping two records in step: the elements the game looks up and the widgets
 * that show them. Declare creates an element, then its widget, and files the widget under the same
 * name. The scene variants create an element too, but hand it to a board view instead.
 */
#include "platform/qt/QtScreen.h"

#include "platform/qt/BoardView.h"
#include "platform/qt/ElementWidgets.h"

#include <QLayout>
#include <QVBoxLayout>

#include <stdexcept>

namespace tavorin {

QtScreen::QtScreen(std::string name, Scheduler& scheduler)
    : screen_(std::move(name), scheduler, ElementSet::Lookup::LayoutOnly), page_(new QWidget) {
    page_->setObjectName(QString::fromStdString(screen_.Name()));
    pageLayout_ = new QVBoxLayout(page_);
}

QtScreen& QtScreen::Of(ScreenPage& page) {
    auto* screen = dynamic_cast<QtScreen*>(&page);
    if (screen == nullptr) throw std::logic_error("a Qt layout asked to build on a page without widgets");
    return *screen;
}

// This body runs before the members are destroyed, so the widgets go while screen_ still holds the
// elements they refer to.
QtScreen::~QtScreen() {
    // A window that took the page over may have deleted it already.
    delete page_.data();
}

Element& QtScreen::Declare(std::string_view name, ElementKind kind, QLayout* place) {
    // Checked before the element is added, so a refused declaration leaves nothing behind in the
    // screen.
    if (ElementWidgets::HasWidget(kind) && place == nullptr) {
        throw std::logic_error("screen element needs a place: " + std::string(name));
    }
    Element& element = screen_.Add(name, kind);
    if (place == nullptr) return element;
    // A layout not yet attached to any widget has no parent widget; the page stands in, so the new
    // widget has an owner from the start.
    QWidget* parent = place->parentWidget() != nullptr ? place->parentWidget() : page_.data();
    QWidget* widget = ElementWidgets::Create(element, parent);
    widget->setObjectName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    place->addWidget(widget);
    // The map holds a QPointer, which turns null when Qt deletes the widget, so WidgetOf never
    // returns a dangling pointer.
    widgets_.emplace(std::string(name), widget);
    return element;
}

// Nothing goes into widgets_ here or in the next three methods, which is why WidgetOf gives null
// for these names.
PictureElement& QtScreen::DeclareInScene(std::string_view name, BoardView& scene) {
    auto& picture = screen_.Add<PictureElement>(name);
    scene.AddPicture(picture);
    return picture;
}

PictureElement& QtScreen::DeclareBoard(std::string_view name, BoardView& scene) {
    auto& picture = screen_.Add<PictureElement>(name);
    scene.SetBoardPicture(picture);
    return picture;
}

PictureElement& QtScreen::DeclareAttached(std::string_view name, BoardView& scene, const PictureElement& owner) {
    auto& picture = screen_.Add<PictureElement>(name);
    scene.Attach(picture, owner);
    return picture;
}

ButtonElement& QtScreen::DeclareSceneButton(std::string_view name, BoardView& scene, const PictureElement& area) {
    auto& button = screen_.Add<ButtonElement>(name);
    scene.AddTapTarget(area, button);
    return button;
}

QWidget* QtScreen::WidgetOf(std::string_view name) const {
    const auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second.data();
}

// Null for an unknown name, for an element that is not a window, and for a window whose widget is
// gone or has no layout.
QLayout* QtScreen::WindowLayout(std::string_view name) const {
    const Element* element = screen_.Find(name);
    if (element == nullptr || element->Kind() != ElementKind::Window) return nullptr;
    QWidget* widget = WidgetOf(name);
    return widget != nullptr ? widget->layout() : nullptr;
}

}  // namespace tavorin
