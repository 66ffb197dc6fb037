#pragma once
// One screen of the desktop client: the screen's elements (looked up by the game, layout
// only) and the page of widgets that shows them. A layout builds the page in code: it makes
// the containers it wants (boxes, grids, a board view) and declares each element by name,
// kind and place; the widget for each kind comes from ElementWidgets.
//
// The page is deleted before the elements, so no widget ever reaches a dead element.
//
// It is the page the Qt screen stack shows for a screen of the registry; the layouts of
// platform/qt are registered as builders of it (QtScreenLayouts).

#include "platform/Scheduler.h"
#include "platform/Screen.h"
#include "platform/ScreenRegistry.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <string>
#include <string_view>

class QLayout;
class QVBoxLayout;

namespace tavorin {

class BoardView;

class QtScreen final : public ScreenPage {
public:
    QtScreen(std::string name, Scheduler& scheduler);
    ~QtScreen() override;
    QtScreen(const QtScreen&) = delete;
    QtScreen& operator=(const QtScreen&) = delete;

    // The Qt page behind a page of the registry; a page that is no QtScreen breaks the
    // contract of the Qt layouts (std::logic_error).
    static QtScreen& Of(ScreenPage& page);

    // What the game looks elements up in.
    Screen& Elements() override { return screen_; }
    const Screen& Elements() const { return screen_; }
    const std::string& Name() const { return screen_.Name(); }

    // The page that shows this screen; a window takes it over (and may delete it).
    QWidget* Page() const { return page_; }
    // The page's top-level column, where a layout puts its containers.
    QVBoxLayout* PageLayout() const { return pageLayout_; }

    // Registers an element and puts its widget into `place`. Kinds without a widget
    // (animation, sound) take a null place; any other kind needs one.
    Element& Declare(std::string_view name, ElementKind kind, QLayout* place);
    template <class T>
    T& Declare(std::string_view name, QLayout* place) {
        return static_cast<T&>(Declare(name, T::kKind, place));
    }
    // Registers a picture drawn by a board view, at its position in board units.
    PictureElement& DeclareInScene(std::string_view name, BoardView& scene);
    // Registers the scene's board picture.
    PictureElement& DeclareBoard(std::string_view name, BoardView& scene);
    // Registers a picture the board view draws with `owner`, at the owner's place.
    PictureElement& DeclareAttached(std::string_view name, BoardView& scene, const PictureElement& owner);
    // Registers a button without a widget of its own: presses on `area` in the board view
    // click it.
    ButtonElement& DeclareSceneButton(std::string_view name, BoardView& scene, const PictureElement& area);

    // The widget shown for a declared element; null for kinds without one and for
    // pictures drawn by a board view.
    QWidget* WidgetOf(std::string_view name) const;
    // The layout inside a declared window, to declare the window's own elements into.
    QLayout* WindowLayout(std::string_view name) const;

private:
    Screen screen_;
    QPointer<QWidget> page_;
    QVBoxLayout* pageLayout_;
    std::map<std::string, QPointer<QWidget>, std::less<>> widgets_;
};

}  // namespace tavorin
