#pragma once
// The main loop as the game sees it: a frame step with the frame time, delayed calls,
// repeating calls and named delayed calls that can be cancelled by name.
//
// Callbacks never run inside the call that scheduled them: a delay of 0 runs on a later
// step of the loop. Callbacks due at the same moment run in the order they were scheduled.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tavorin {

class Scheduler {
public:
    using Task = std::function<void()>;
    using FrameTask = std::function<void(double frameTime)>;
    using Handle = std::uint64_t;  // 0 is never a valid handle

    virtual ~Scheduler() = default;

    // Seconds since the scheduler started.
    virtual double Now() const = 0;

    // Runs `task` once, `delay` seconds from now (negative delays count as 0).
    virtual Handle After(double delay, Task task) = 0;
    // Runs `task` every `interval` seconds, the first time `firstDelay` seconds from now.
    virtual Handle Every(double firstDelay, double interval, Task task) = 0;
    // Runs `task` on every frame with the time the frame took, until cancelled.
    virtual Handle OnFrame(FrameTask task) = 0;
    // Cancels a pending call or a frame task; unknown or spent handles are ignored.
    virtual void Cancel(Handle handle) = 0;
    virtual bool IsPending(Handle handle) const = 0;

    // Named delayed calls: scheduling a name that is already pending replaces the old call.
    void Invoke(std::string_view name, double delay, Task task);
    void CancelInvoke(std::string_view name);
    bool IsInvoking(std::string_view name) const;

private:
    std::unordered_map<std::string, Handle> named_;
};

}  // namespace tavorin
