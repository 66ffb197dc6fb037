/*
 * Repaints all the tab captions on each selection, so no earlier highlight has to be undone.
 */
#include "social/ChangeStoreTabsColor.h"

namespace tavorin {

ChangeStoreTabsColor::ChangeStoreTabsColor(std::vector<TextElement*> tabs, int startTab, Color other)
    : otherColor(other), tabs_(std::move(tabs)), selected_(startTab) {}

void ChangeStoreTabsColor::Start() {
    if (selected_ < 0 || selected_ >= static_cast<int>(tabs_.size())) return;
    // Has to be read before the painting below. A second Start picks up the selected tab's colour,
    // which is normalColor already.
    normalColor = tabs_[static_cast<std::size_t>(selected_)]->TextColor();
    SetSelectedTab(selected_);
}

void ChangeStoreTabsColor::SetSelectedTab(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
    selected_ = index;
    for (std::size_t t = 0; t < tabs_.size(); ++t) {
        tabs_[t]->SetColor(static_cast<int>(t) == index ? normalColor : otherColor);
    }
}

}  // namespace tavorin
