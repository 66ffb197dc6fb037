#pragma once
// A picture as the game passes it around: a name the screen layer knows how to draw
// ("avatar/3", "pawn/red", …) or encoded image bytes (a downloaded avatar). Empty is "none".

#include <memory>
#include <string>

namespace tavorin {

struct Picture {
    std::string name;
    std::shared_ptr<const std::string> encoded;  // PNG or JPEG bytes, when downloaded

    bool Empty() const { return name.empty() && !encoded; }
    friend bool operator==(const Picture& a, const Picture& b) {
        return a.name == b.name && a.encoded == b.encoded;
    }
};

}  // namespace tavorin
