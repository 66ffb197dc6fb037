#pragma once
// Changing the screen: the screen named `name` replaces the current one. The components
// that ask only name the screen; what opens it, and when, belongs to the app.

#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

class SceneLoader {
public:
    virtual ~SceneLoader() = default;
    virtual void Load(std::string_view name) = 0;
};

// Remembers the screens asked for, in order (tests and the headless programs).
class RecordingSceneLoader final : public SceneLoader {
public:
    void Load(std::string_view name) override { loaded_.emplace_back(name); }
    const std::vector<std::string>& Loaded() const { return loaded_; }

private:
    std::vector<std::string> loaded_;
};

}  // namespace tavorin
