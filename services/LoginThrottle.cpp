/*
 * Keeps, for each key, the times of its recent failures and a time before which it is refused.
 * Failed() moves that time forward, Allowed() only compares the clock with it, and Succeeded()
 * drops the record. These three take the one mutex, and Prune() relies on Failed() already holding
 * it.
 */
#include "services/LoginThrottle.h"

#include <algorithm>

namespace tavorin {

LoginThrottle::LoginThrottle(Clock clock) : clock_(std::move(clock)) {}

LoginThrottle::Time LoginThrottle::Now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

bool LoginThrottle::Allowed(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    return found == entries_.end() || Now() >= found->second.lockedUntil;
}

void LoginThrottle::Failed(const std::string& key) {
    std::lock_guard lock(mutex_);
    const Time now = Now();
    if (entries_.size() >= kMaxKeys) Prune(now);
    Entry& entry = entries_[key];
    // A whole window without a failure, counted from the end of its last delay, forgives the
    // key: it starts over.
    if (!entry.failures.empty() && now - std::max(entry.failures.back(), entry.lockedUntil) >= kWindow) entry = Entry{};
    while (!entry.failures.empty() && now - entry.failures.front() >= kWindow) entry.failures.pop_front();
    entry.failures.push_back(now);
    // Only the last kFailuresAllowed matter for the decision.
    while (static_cast<int>(entry.failures.size()) > kFailuresAllowed) entry.failures.pop_front();
    // A held key is locked again by a single failure, even when its older failures have left the
    // window.
    if (entry.held || static_cast<int>(entry.failures.size()) >= kFailuresAllowed) {
        entry.held = true;
        entry.lockedUntil = now + entry.nextDelay;
        // Starting at 30 seconds, the delays run 30, 60, 120, 240, 480 and then 900, because 960
        // is cut to kMaxDelay.
        entry.nextDelay = std::min(entry.nextDelay * 2, kMaxDelay);
    }
}

void LoginThrottle::Succeeded(const std::string& key) {
    std::lock_guard lock(mutex_);
    entries_.erase(key);
}

void LoginThrottle::Prune(Time now) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        const Entry& entry = it->second;
        const bool recent = !entry.failures.empty() && now - std::max(entry.failures.back(), entry.lockedUntil) < kWindow;
        if (!recent && now >= entry.lockedUntil) {
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tavorin
