#pragma once
// Linear glides of a position, driven by the scheduler: every frame reports the current
// point, and the end is a timed call, so when a glide ends does not depend on the frame rate.

#include "platform/Geometry.h"
#include "platform/Scheduler.h"

#include <functional>
#include <memory>
#include <unordered_map>

namespace tavorin {

class Tweener {
public:
    using Handle = std::uint64_t;
    using Update = std::function<void(Vec2)>;
    using Done = std::function<void()>;

    explicit Tweener(Scheduler& scheduler) : scheduler_(scheduler) {}
    ~Tweener();
    Tweener(const Tweener&) = delete;
    Tweener& operator=(const Tweener&) = delete;

    // After `delay` seconds, glides from `from` to `to` in `duration` seconds at constant
    // speed. `onUpdate` gets the start point, a point every frame and finally `to`; then
    // `onEnd` runs.
    Handle Glide(Vec2 from, Vec2 to, double duration, double delay, Update onUpdate, Done onEnd);
    // Stops a glide where it is; its end callback does not run.
    void Cancel(Handle handle);
    bool IsActive(Handle handle) const { return glides_.count(handle) > 0; }
    std::size_t ActiveCount() const { return glides_.size(); }

private:
    struct Motion {
        Vec2 from, to;
        double duration = 0;
        double start = 0;
        Update onUpdate;
        Done onEnd;
        Scheduler::Handle timer = 0;  // the delayed start, then the end
        Scheduler::Handle frame = 0;
    };

    void Begin(Handle handle);
    void End(Handle handle);

    Scheduler& scheduler_;
    Handle next_ = 1;
    std::unordered_map<Handle, Motion> glides_;
};

}  // namespace tavorin
