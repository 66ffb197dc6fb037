#pragma once
// Screen elements as game components see them: looked up by name and kind, holding their
// state here, so the headless screen is nothing but this state and the toolkit screen
// mirrors every change into real widgets through an element's observer.
//
// Two lookup policies:
//   CreateOnFirstUse — the headless screen: asking for an element makes it.
//   LayoutOnly       — the toolkit screen: the layout registers every element up front; a
//                      lookup of a name the layout lacks is recorded in MissingElements() and
//                      answered with a detached element, so a test can fail on it while the
//                      game keeps running.

#include "platform/Geometry.h"
#include "platform/Picture.h"
#include "platform/Scheduler.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

class ElementSet;

enum class ElementKind { Text, Picture, Button, Toggle, TextEntry, List, Window, Animation, Sound };
const char* KindName(ElementKind kind);

struct Color {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    friend bool operator==(Color, Color) = default;
};

class Element {
public:
    using Observer = std::function<void(Element&)>;

    Element(ElementSet& owner, std::string name, ElementKind kind);
    virtual ~Element() = default;
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    const std::string& Name() const { return name_; }
    ElementKind Kind() const { return kind_; }
    bool IsVisible() const { return visible_; }
    void SetVisible(bool visible);

    // The toolkit's hook: called after every change of the element's state.
    void SetObserver(Observer observer) { observer_ = std::move(observer); }

protected:
    void Changed();
    ElementSet& Owner() const { return owner_; }

private:
    ElementSet& owner_;
    std::string name_;
    ElementKind kind_;
    bool visible_ = true;
    Observer observer_;
};

class TextElement final : public Element {
public:
    static constexpr ElementKind kKind = ElementKind::Text;
    TextElement(ElementSet& owner, std::string name) : Element(owner, std::move(name), kKind) {}
    const std::string& Text() const { return text_; }
    void SetText(std::string_view text);
    Color TextColor() const { return color_; }
    void SetColor(Color color);

private:
    std::string text_;
    Color color_;
};

// A picture placed in its screen's coordinate space: board pawns and markers, avatars, icons.
class PictureElement final : public Element {
public:
    static constexpr ElementKind kKind = ElementKind::Picture;
    PictureElement(ElementSet& owner, std::string name) : Element(owner, std::move(name), kKind) {}

    const tavorin::Picture& Image() const { return picture_; }
    void SetImage(tavorin::Picture picture);
    Vec2 Position() const { return position_; }
    void SetPosition(Vec2 position);
    Vec2 Scale() const { return scale_; }
    void SetScale(Vec2 scale);
    Color Tint() const { return tint_; }
    void SetTint(Color tint);
    // Higher draws later (on top). BringToFront() puts the picture above every other one.
    int DrawOrder() const { return drawOrder_; }
    void BringToFront();

private:
    tavorin::Picture picture_;
    Vec2 position_;
    Vec2 scale_{1, 1};
    Color tint_;
    int drawOrder_ = 0;
};

class ButtonElement final : public Element {
public:
    static constexpr ElementKind kKind = ElementKind::Button;
    ButtonElement(ElementSet& owner, std::string name) : Element(owner, std::move(name), kKind) {}

    bool IsInteractable() const { return interactable_; }
    void SetInteractable(bool interactable);
    const std::string& Label() const { return label_; }
    void SetLabel(std::string_view label);
    void SetOnClick(std::function<void()> action) { onClick_ = std::move(action); }
    // A tap: runs the action when the button is visible and interactable. True if it ran.
    bool Click();

private:
    bool interactable_ = true;
    std::string label_;
    std::function<void()> onClick_;
};

class ToggleElement final : public Element {
public:
    static constexpr ElementKind kKind = ElementKind::Toggle;
    ToggleElement(ElementSet& owner, std::string name) : Element(owner, std::move(name), kKind) {}

    bool IsOn() const { return on_; }
    // Sets the state without telling the game (the game setting it itself).
    void SetOn(bool on);
    void SetOnChanged(std::function<void(bool)> action) { onChanged_ = std::move(action); }
    // The player flipping it: sets the state and tells the game.
    void UserSet(bool on);

private:
    bool on_ = false;
    std::function<void(bool)> onChanged_;
};

class TextEntryElement final : public Element {
public:
    static constexpr ElementKind kKind = ElementKind::TextEntry;
    TextEntryElement(ElementSet& owner, std::string name) : Element(owner, std::move(name), kKind) {}

    const std::string& Text() const { return text_; }
    void SetText(std::string_view text);
    void SetOnChanged(std::function<void(const std::string&)> action) { onChanged_ = std::move(action); }
    void SetOnSubmit(std::function<void(const std::string&)> action) { onSubmit_ = std::move(action); }
    // The player typing a whole new text, and pressing enter.
    void UserType(std::string_view text);
    void UserSubmit();

private:
    std::string text_;
    std::function<void(const std::string&)> onChanged_;
    std::function<void(const std::string&)> onSubmit_;
};

class WindowElement final : public Element {
public:
    static constexpr ElementKind kKind = ElementKind::Window;
    WindowElement(ElementSet& owner, std::string name) : Element(owner, std::move(name), kKind) {}
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
};

// A named sprite animation. Play() runs a clip for a length the game gives and calls back
// at its end through the scheduler, so the end comes at the same moment on every platform.
class AnimationElement final : public Element {
public:
    static constexpr ElementKind kKind = ElementKind::Animation;
    AnimationElement(ElementSet& owner, std::string name) : Element(owner, std::move(name), kKind) {}
    ~AnimationElement() override;

    void Play(std::string_view clip, double seconds, std::function<void()> onEnd);
    void Stop();
    bool IsPlaying() const { return timer_ != 0; }
    const std::string& Clip() const { return clip_; }
    int PlayCount() const { return playCount_; }

private:
    std::string clip_;
    Scheduler::Handle timer_ = 0;
    int playCount_ = 0;
};

class SoundElement final : public Element {
public:
    static constexpr ElementKind kKind = ElementKind::Sound;
    SoundElement(ElementSet& owner, std::string name) : Element(owner, std::move(name), kKind) {}
    void Play();
    int PlayCount() const { return playCount_; }

private:
    int playCount_ = 0;
};

class ListRow;

// A list whose rows are copies of a template: each row holds elements of its own, looked up
// by the template's names.
class ListElement final : public Element {
public:
    static constexpr ElementKind kKind = ElementKind::List;
    struct TemplateEntry {
        std::string name;
        ElementKind kind;
    };

    ListElement(ElementSet& owner, std::string name);
    ~ListElement() override;

    // The layout's row template; on the headless screen rows create elements on first use.
    void SetRowTemplate(std::vector<TemplateEntry> entries);
    const std::vector<TemplateEntry>& RowTemplate() const { return template_; }

    ListRow& AddRow();
    void Clear();
    std::size_t RowCount() const { return rows_.size(); }
    ListRow& Row(std::size_t index) { return *rows_.at(index); }

private:
    std::vector<TemplateEntry> template_;
    std::vector<std::unique_ptr<ListRow>> rows_;
};

// A set of named elements: a whole screen, or one row of a list.
class ElementSet {
public:
    enum class Lookup { CreateOnFirstUse, LayoutOnly };

    ElementSet(Scheduler& scheduler, Lookup lookup, ElementSet* parent = nullptr);
    virtual ~ElementSet();
    ElementSet(const ElementSet&) = delete;
    ElementSet& operator=(const ElementSet&) = delete;

    TextElement& Text(std::string_view name) { return Get<TextElement>(name); }
    PictureElement& Image(std::string_view name) { return Get<PictureElement>(name); }
    ButtonElement& Button(std::string_view name) { return Get<ButtonElement>(name); }
    ToggleElement& Toggle(std::string_view name) { return Get<ToggleElement>(name); }
    TextEntryElement& Entry(std::string_view name) { return Get<TextEntryElement>(name); }
    ListElement& List(std::string_view name) { return Get<ListElement>(name); }
    WindowElement& Window(std::string_view name) { return Get<WindowElement>(name); }
    AnimationElement& Animation(std::string_view name) { return Get<AnimationElement>(name); }
    SoundElement& Sound(std::string_view name) { return Get<SoundElement>(name); }

    // Registers an element (the layout does this). Registering a name twice is an error.
    Element& Add(std::string_view name, ElementKind kind);
    template <class T>
    T& Add(std::string_view name) { return static_cast<T&>(Add(name, T::kKind)); }

    bool Has(std::string_view name) const { return elements_.find(name) != elements_.end(); }
    Element* Find(std::string_view name) const;
    // "name (kind)" for every lookup the layout could not answer, in order, once each.
    const std::vector<std::string>& MissingElements() const { return missing_; }
    std::vector<Element*> All() const;

    Scheduler& Clock() const { return scheduler_; }
    Lookup Policy() const { return lookup_; }
    // The draw order above every picture so far, shared by a screen and its list rows.
    int NextDrawOrder();

    // Called when an element is created or registered (the toolkit builds its widget here).
    void SetOnElementAdded(std::function<void(Element&)> hook) { onAdded_ = std::move(hook); }

private:
    template <class T>
    T& Get(std::string_view name) { return static_cast<T&>(Resolve(name, T::kKind)); }
    Element& Resolve(std::string_view name, ElementKind kind);
    static std::unique_ptr<Element> Make(ElementSet& owner, std::string name, ElementKind kind);

    Scheduler& scheduler_;
    Lookup lookup_;
    ElementSet* parent_;
    int drawOrder_ = 0;
    std::map<std::string, std::unique_ptr<Element>, std::less<>> elements_;
    // Stand-ins handed out for names the layout lacks, kept so references stay valid.
    std::vector<std::unique_ptr<Element>> detached_;
    std::vector<std::string> missing_;
    std::function<void(Element&)> onAdded_;
};

class ListRow final : public ElementSet {
public:
    ListRow(ElementSet& parent, const std::vector<ListElement::TemplateEntry>& entries);
};

// One screen (scene) of the client, addressed by its name.
class Screen final : public ElementSet {
public:
    Screen(std::string name, Scheduler& scheduler, Lookup lookup)
        : ElementSet(scheduler, lookup), name_(std::move(name)) {}
    const std::string& Name() const { return name_; }

    // The overall sound volume, 0 to 1 (the menu sets it from the sound switch).
    float Volume() const { return volume_; }
    void SetVolume(float volume) { volume_ = volume; }

private:
    std::string name_;
    float volume_ = 1.0f;
};

}  // namespace tavorin
