/*
 * Opens one screen at a time from builders stored by name. The two register calls fill the halves
 * of one entry in entries_, and Open runs that entry's layout builder, then its components
 * builder, on a page the host makes. Close takes the shown screen down and also serves Open,
 * WithdrawComponents and the destructor. current_, currentName_ and components_ describe the shown
 * screen, while opening_ refuses a nested Open.
 */
#include "platform/ScreenRegistry.h"

#include <utility>

namespace tavorin {

namespace {

// Marks the registry busy for the length of one Open, also when a builder throws.
class OpeningGuard {
public:
    explicit OpeningGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~OpeningGuard() { flag_ = false; }
    OpeningGuard(const OpeningGuard&) = delete;
    OpeningGuard& operator=(const OpeningGuard&) = delete;

private:
    bool& flag_;
};

}  // namespace

ScreenRegistry::~ScreenRegistry() { Close(); }

Outcome ScreenRegistry::RegisterLayout(std::string_view name, LayoutBuilder layout) {
    if (name.empty()) return Outcome::Failed("a screen needs a name");
    if (!layout) return Outcome::Failed("screen " + std::string(name) + ": the layout builder is empty");
    // Finds the entry the other half may have made already, or makes an empty one, so either half
    // can come first.
    Entry& entry = entries_[std::string(name)];
    if (entry.layout) return Outcome::Failed("screen " + std::string(name) + " has a layout already");
    entry.layout = std::move(layout);
    return Outcome::Ok();
}

Outcome ScreenRegistry::RegisterComponents(std::string_view name, ComponentsBuilder components) {
    if (name.empty()) return Outcome::Failed("a screen needs a name");
    if (!components) return Outcome::Failed("screen " + std::string(name) + ": the components builder is empty");
    Entry& entry = entries_[std::string(name)];
    if (entry.components) return Outcome::Failed("screen " + std::string(name) + " has its components already");
    entry.components = std::move(components);
    return Outcome::Ok();
}

void ScreenRegistry::WithdrawComponents(std::string_view name) {
    const auto it = entries_.find(name);
    if (it == entries_.end()) return;
    if (currentName_ == name) Close();
    it->second.components = nullptr;
}

bool ScreenRegistry::Knows(std::string_view name) const {
    const auto it = entries_.find(name);
    return it != entries_.end() && it->second.layout;
}

std::vector<std::string> ScreenRegistry::Names() const {
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries_) {
        if (entry.layout) names.push_back(name);
    }
    return names;
}

Outcome ScreenRegistry::Open(std::string_view name) {
    if (opening_) return Outcome::Failed("screen " + std::string(name) + " opened while another is being built");
    const auto it = entries_.find(name);
    if (it == entries_.end()) return Outcome::Failed("no screen named " + std::string(name));
    if (!it->second.layout) return Outcome::Failed("screen " + std::string(name) + " has no layout");
    // Taken before Close(), so a component's destructor cannot open a screen either.
    OpeningGuard guard(opening_);
    // The entry is copied: a component may register further screens while it is built.
    const Entry entry = it->second;
    Close();
    ScreenPage& page = host_.NewPage(name);
    current_ = &page.Elements();
    currentName_ = std::string(name);
    entry.layout(page);
    // While this builder runs, Current() already gives the new screen but Shown() still gives
    // nullptr, as components_ is assigned only on return.
    if (entry.components) components_ = entry.components(*current_);
    return Outcome::Ok();
}

void ScreenRegistry::Close() {
    // Must come before current_ is cleared and the page closed, as destructors running here may
    // still use the elements. With nothing shown, the host is not called.
    components_.reset();
    if (current_ == nullptr) return;
    current_ = nullptr;
    currentName_.clear();
    host_.ClosePage();
}

}  // namespace tavorin
