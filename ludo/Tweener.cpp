/*
 * Runs a glide as two timed scheduler calls, the delayed start and then the end, with a frame
 * callback between them. The map entry carries the glide through: Begin and End look it up by
 * handle, so Cancel and the destructor must also cancel its pending scheduler calls.
 */
#include "ludo/Tweener.h"

#include <algorithm>

namespace tavorin {

Tweener::~Tweener() {
    for (auto& [handle, glide] : glides_) {
        scheduler_.Cancel(glide.timer);
        scheduler_.Cancel(glide.frame);
    }
}

Tweener::Handle Tweener::Glide(Vec2 from, Vec2 to, double duration, double delay, Update onUpdate,
                               Done onEnd) {
    const Handle handle = next_++;
    Motion glide{from, to, std::max(0.0, duration), 0, std::move(onUpdate), std::move(onEnd)};
    glide.timer = scheduler_.After(delay, [this, handle] { Begin(handle); });
    glides_.emplace(handle, std::move(glide));
    return handle;
}

void Tweener::Begin(Handle handle) {
    auto& glide = glides_.at(handle);
    glide.start = scheduler_.Now();
    if (glide.onUpdate) glide.onUpdate(glide.from);
    glide.frame = scheduler_.OnFrame([this, handle](double) {
        const auto it = glides_.find(handle);
        if (it == glides_.end() || !it->second.onUpdate) return;
        const auto& g = it->second;
        // A zero duration counts as complete instead of dividing by zero.
        const double t = g.duration > 0 ? (scheduler_.Now() - g.start) / g.duration : 1.0;
        g.onUpdate(Lerp(g.from, g.to, static_cast<float>(std::clamp(t, 0.0, 1.0))));
    });
    glide.timer = scheduler_.After(glide.duration, [this, handle] { End(handle); });
}

void Tweener::End(Handle handle) {
    // The entry leaves the map before the callbacks run, so onEnd may start another glide or
    // cancel this handle without touching the one being finished.
    auto node = glides_.extract(handle);
    auto& glide = node.mapped();
    scheduler_.Cancel(glide.frame);
    if (glide.onUpdate) glide.onUpdate(glide.to);
    if (glide.onEnd) glide.onEnd();
}

void Tweener::Cancel(Handle handle) {
    const auto it = glides_.find(handle);
    if (it == glides_.end()) return;
    scheduler_.Cancel(it->second.timer);
    scheduler_.Cancel(it->second.frame);
    glides_.erase(it);
}

}  // namespace tavorin
