#pragma once
// The client's screens, each registered once under its name: the layout the platform builds
// for it and the components the game builds on that layout. Opening a screen by name is the
// only way a screen comes up, so the window, the client and the tests all show the same
// screens built the same way.
//
// The two halves of an entry come from the layers that own them: the toolkit registers its
// layout builders (platform/qt), the client registers the components. Either may come first;
// a screen opens once it has a layout. A name is never registered twice for the same half.
//
// Opening a screen, in this order:
//   1. the shown screen's components are destroyed (they may still reach its elements);
//   2. the host deletes the shown page and makes a fresh, empty one for the new screen;
//   3. the layout declares the page's elements;
//   4. the components are built on the page's elements.
// An unknown name, or one without a layout, is refused before anything is torn down.

#include "platform/Outcome.h"
#include "platform/Screen.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

// What is built on a screen and lives exactly as long as it is shown.
class ScreenComponents {
public:
    virtual ~ScreenComponents() = default;
};

// One shown screen as the host made it: its elements, and whatever the platform keeps behind
// them (the toolkit's page of widgets). A layout builder of the platform knows its own kind.
class ScreenPage {
public:
    virtual ~ScreenPage() = default;
    virtual Screen& Elements() = 0;
};

// Where pages are shown: one at a time (the client window, or nothing at all when headless).
class ScreenHost {
public:
    virtual ~ScreenHost() = default;
    // Deletes the shown page, if any, and shows a fresh, empty one for the screen `name`.
    virtual ScreenPage& NewPage(std::string_view name) = 0;
    // Deletes the shown page and shows none.
    virtual void ClosePage() = 0;
};

class ScreenRegistry {
public:
    using LayoutBuilder = std::function<void(ScreenPage&)>;
    using ComponentsBuilder = std::function<std::unique_ptr<ScreenComponents>(Screen&)>;

    explicit ScreenRegistry(ScreenHost& host) : host_(host) {}
    // Tears the shown screen down (see Close).
    ~ScreenRegistry();
    ScreenRegistry(const ScreenRegistry&) = delete;
    ScreenRegistry& operator=(const ScreenRegistry&) = delete;

    // Refused for an empty name or builder, and for a name whose half is taken already.
    Outcome RegisterLayout(std::string_view name, LayoutBuilder layout);
    Outcome RegisterComponents(std::string_view name, ComponentsBuilder components);
    // Forgets the components of `name` (their owner is going); the screen, when shown, is
    // closed first. The layout stays.
    void WithdrawComponents(std::string_view name);

    // The screen has a layout, and so can be opened.
    bool Knows(std::string_view name) const;
    // The names of the screens that can be opened, in order.
    std::vector<std::string> Names() const;

    // Replaces the shown screen with a fresh one of `name` (the order is above). Refused
    // while a screen is being built, so a component cannot open another from its constructor.
    Outcome Open(std::string_view name);
    // Destroys the shown screen's components, then its page; nothing is shown after.
    void Close();

    // What is shown now: nullptr and "" before the first screen and after Close().
    Screen* Current() const { return current_; }
    const std::string& CurrentName() const { return currentName_; }
    // The shown screen's components, if they are a `T`.
    template <class T>
    T* Shown() const {
        return dynamic_cast<T*>(components_.get());
    }

private:
    struct Entry {
        LayoutBuilder layout;
        ComponentsBuilder components;
    };

    ScreenHost& host_;
    std::map<std::string, Entry, std::less<>> entries_;
    Screen* current_ = nullptr;
    std::string currentName_;
    std::unique_ptr<ScreenComponents> components_;
    bool opening_ = false;
};

}  // namespace tavorin
