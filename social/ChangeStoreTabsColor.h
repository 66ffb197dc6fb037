#pragma once
// The store's tab bar colours: the selected tab in `normalColor`, every other tab in
// `otherColor`. `normalColor` is the colour the layout gave the tab that is selected when the
// store starts, taken from it then.
//
// The tabs are the tabs' caption texts; the store connects the tab buttons to
// SetSelectedTab and shows the tab's panel itself.

#include "platform/Screen.h"

#include <vector>

namespace tavorin {

class ChangeStoreTabsColor {
public:
    // Red 0, green 0.2, blue 0.47, opaque.
    static constexpr Color kOtherColor{0, 51, 120, 255};

    ChangeStoreTabsColor(std::vector<TextElement*> tabs, int startTab, Color otherColor = kOtherColor);

    // Takes `normalColor` from the start tab and paints every tab.
    void Start();
    // Paints tab `index` as the selected one; an index off the bar changes nothing.
    void SetSelectedTab(int index);
    int SelectedTab() const { return selected_; }

    Color normalColor;
    Color otherColor;

private:
    std::vector<TextElement*> tabs_;
    int selected_;
};

}  // namespace tavorin
