#include "platform/Scheduler.h"

namespace tavorin {

void Scheduler::Invoke(std::string_view name, double delay, Task task) {
    CancelInvoke(name);
    std::string key(name);
    // The wrapper forgets the name before running, so the task may schedule it again.
    const Handle handle = After(delay, [this, key, task = std::move(task)] {
        named_.erase(key);
        task();
    });
    named_[std::move(key)] = handle;
}

void Scheduler::CancelInvoke(std::string_view name) {
    const auto it = named_.find(std::string(name));
    if (it == named_.end()) return;
    Cancel(it->second);
    named_.erase(it);
}

bool Scheduler::IsInvoking(std::string_view name) const {
    const auto it = named_.find(std::string(name));
    return it != named_.end() && IsPending(it->second);
}

}  // namespace tavorin
