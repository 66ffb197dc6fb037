/*
 * Implements a screen as a set of named elements that game code changes and a drawing layer can
 * observe. An ElementSet creates and owns its elements, and Resolve finds one by name and kind.
 * Setters report through Changed only when a value really differs, while the user-side methods
 * (Click, UserSet, UserType, UserSubmit) also run the game's handlers. A list holds rows that are
 * themselves element sets, sharing the parent's clock, lookup policy and draw-order counter.
 */
#include "platform/Screen.h"

#include <algorithm>
#include <stdexcept>

namespace tavorin {

const char* KindName(ElementKind kind) {
    switch (kind) {
        case ElementKind::Text: return "text";
        case ElementKind::Picture: return "picture";
        case ElementKind::Button: return "button";
        case ElementKind::Toggle: return "toggle";
        case ElementKind::TextEntry: return "text entry";
        case ElementKind::List: return "list";
        case ElementKind::Window: return "window";
        case ElementKind::Animation: return "animation";
        case ElementKind::Sound: return "sound";
    }
    return "?";
}

Element::Element(ElementSet& owner, std::string name, ElementKind kind)
    : owner_(owner), name_(std::move(name)), kind_(kind) {}

void Element::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    Changed();
}

// The observer runs inside the setter, after the new value is stored, so it can read the element's
// current state. Having no observer is fine.
void Element::Changed() {
    if (observer_) observer_(*this);
}

void TextElement::SetText(std::string_view text) {
    if (text_ == text) return;
    text_ = text;
    Changed();
}

void TextElement::SetColor(Color color) {
    if (color_ == color) return;
    color_ = color;
    Changed();
}

// Downloaded images compare by pointer, so the same bytes in a new buffer count as a change.
void PictureElement::SetImage(tavorin::Picture picture) {
    if (picture_ == picture) return;
    picture_ = std::move(picture);
    Changed();
}

void PictureElement::SetPosition(Vec2 position) {
    if (position_ == position) return;
    position_ = position;
    Changed();
}

void PictureElement::SetScale(Vec2 scale) {
    if (scale_ == scale) return;
    scale_ = scale;
    Changed();
}

void PictureElement::SetTint(Color tint) {
    if (tint_ == tint) return;
    tint_ = tint;
    Changed();
}

// Has no equality check: each call takes a new number, higher than those given out before, even if
// this picture was already the last one raised.
void PictureElement::BringToFront() {
    drawOrder_ = Owner().NextDrawOrder();
    Changed();
}

void ButtonElement::SetInteractable(bool interactable) {
    if (interactable_ == interactable) return;
    interactable_ = interactable;
    Changed();
}

void ButtonElement::SetLabel(std::string_view label) {
    if (label_ == label) return;
    label_ = label;
    Changed();
}

// Returns whether the action ran; a hidden, disabled or unassigned button ignores the click.
bool ButtonElement::Click() {
    if (!IsVisible() || !interactable_ || !onClick_) return false;
    // The action may replace itself (or destroy this screen's state); run a copy.
    auto action = onClick_;
    action();
    return true;
}

void ToggleElement::SetOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    Changed();
}

// Runs the handler even when the value is unchanged, whereas SetOn called from code never runs it.
// This lets a handler correct the toggle with SetOn without calling itself again.
void ToggleElement::UserSet(bool on) {
    SetOn(on);
    if (onChanged_) onChanged_(on_);
}

void TextEntryElement::SetText(std::string_view text) {
    if (text_ == text) return;
    text_ = text;
    Changed();
}

// As with a toggle, the text is stored before the handler runs, and the handler runs even if the
// text is the same.
void TextEntryElement::UserType(std::string_view text) {
    SetText(text);
    if (onChanged_) onChanged_(text_);
}

void TextEntryElement::UserSubmit() {
    if (onSubmit_) onSubmit_(text_);
}

// Cancels the pending timer, whose callback holds a pointer to this element.
AnimationElement::~AnimationElement() { Stop(); }

// Starting a clip drops the one still running, and the dropped clip's `onEnd` is never called. The
// scheduler never runs a task inside After, so `timer_` holds the new handle before the callback
// can reset it.
void AnimationElement::Play(std::string_view clip, double seconds, std::function<void()> onEnd) {
    Stop();
    clip_ = clip;
    ++playCount_;
    timer_ = Owner().Clock().After(seconds, [this, onEnd = std::move(onEnd)] {
        // Cleared first, so the observer sees a finished animation and `onEnd` may call Play again
        // without cancelling a spent timer.
        timer_ = 0;
        Changed();
        if (onEnd) onEnd();
    });
    Changed();
}

// Ends the clip early without calling its `onEnd`; does nothing when no clip is running.
void AnimationElement::Stop() {
    if (timer_ == 0) return;
    Owner().Clock().Cancel(timer_);
    timer_ = 0;
    Changed();
}

// The growing count lets an observer tell a repeated play from other changes.
void SoundElement::Play() {
    ++playCount_;
    Changed();
}

ListElement::ListElement(ElementSet& owner, std::string name) : Element(owner, std::move(name), kKind) {}
ListElement::~ListElement() = default;

// Affects only rows added later; existing rows keep their elements.
void ListElement::SetRowTemplate(std::vector<TemplateEntry> entries) { template_ = std::move(entries); }

// The observer is told before the caller fills the row, so it sees the elements with their initial
// values. Rows are held by pointer, so the returned reference survives further AddRow calls and
// ends with Clear.
ListRow& ListElement::AddRow() {
    rows_.push_back(std::make_unique<ListRow>(Owner(), template_));
    Changed();
    return *rows_.back();
}

void ListElement::Clear() {
    if (rows_.empty()) return;
    rows_.clear();
    Changed();
}

ListRow::ListRow(ElementSet& parent, const std::vector<ListElement::TemplateEntry>& entries)
    : ElementSet(parent.Clock(), parent.Policy(), &parent) {
    // A name repeated in the template makes Add throw, so the row is not built.
    for (const auto& entry : entries) Add(entry.name, entry.kind);
}

ElementSet::ElementSet(Scheduler& scheduler, Lookup lookup, ElementSet* parent)
    : scheduler_(scheduler), lookup_(lookup), parent_(parent) {}

ElementSet::~ElementSet() = default;

std::unique_ptr<Element> ElementSet::Make(ElementSet& owner, std::string name, ElementKind kind) {
    switch (kind) {
        case ElementKind::Text: return std::make_unique<TextElement>(owner, std::move(name));
        case ElementKind::Picture: return std::make_unique<PictureElement>(owner, std::move(name));
        case ElementKind::Button: return std::make_unique<ButtonElement>(owner, std::move(name));
        case ElementKind::Toggle: return std::make_unique<ToggleElement>(owner, std::move(name));
        case ElementKind::TextEntry: return std::make_unique<TextEntryElement>(owner, std::move(name));
        case ElementKind::List: return std::make_unique<ListElement>(owner, std::move(name));
        case ElementKind::Window: return std::make_unique<WindowElement>(owner, std::move(name));
        case ElementKind::Animation: return std::make_unique<AnimationElement>(owner, std::move(name));
        case ElementKind::Sound: return std::make_unique<SoundElement>(owner, std::move(name));
    }
    throw std::logic_error("unknown element kind");
}

// Names are unique across kinds: a text and a button cannot share one. The added callback runs
// once the element is in the set, so it can already be found by name.
Element& ElementSet::Add(std::string_view name, ElementKind kind) {
    if (Has(name)) throw std::logic_error("screen element registered twice: " + std::string(name));
    auto element = Make(*this, std::string(name), kind);
    Element& added = *element;
    elements_.emplace(std::string(name), std::move(element));
    if (onAdded_) onAdded_(added);
    return added;
}

Element* ElementSet::Find(std::string_view name) const {
    const auto it = elements_.find(name);
    return it == elements_.end() ? nullptr : it->second.get();
}

std::vector<Element*> ElementSet::All() const {
    std::vector<Element*> all;
    all.reserve(elements_.size());
    for (const auto& [name, element] : elements_) all.push_back(element.get());
    return all;
}

// Rows pass the request up to the outermost set, so one counter orders the whole screen. If it
// stands at 4, a picture raised inside a row gets 5 and the next one raised on the screen gets 6.
int ElementSet::NextDrawOrder() { return parent_ ? parent_->NextDrawOrder() : ++drawOrder_; }

// Never fails: the result always has the requested kind. If "Title" is a text and a button is
// asked for, "Title (button)" is noted as missing and a separate button is returned, even under
// CreateOnFirstUse, because the name is taken.
Element& ElementSet::Resolve(std::string_view name, ElementKind kind) {
    if (Element* found = Find(name); found && found->Kind() == kind) return *found;
    if (!Has(name) && lookup_ == Lookup::CreateOnFirstUse) return Add(name, kind);
    // The layout lacks this element (or has it under another kind): note it once, and hand
    // out a detached stand-in so the game logic keeps working.
    std::string entry = std::string(name) + " (" + KindName(kind) + ")";
    if (std::find(missing_.begin(), missing_.end(), entry) == missing_.end()) missing_.push_back(entry);
    for (const auto& stand : detached_) {
        if (stand->Name() == name && stand->Kind() == kind) return *stand;
    }
    // Made without Add, so it stays out of Find and All and the added callback is not told about
    // it.
    detached_.push_back(Make(*this, std::string(name), kind));
    return *detached_.back();
}

}  // namespace tavorin
