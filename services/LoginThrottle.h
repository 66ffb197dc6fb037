#pragma once
// Slows down guessing at sign-in. Failures are counted per key (the services use one key per
// account name and one per peer address): after kFailuresAllowed failures of a key within
// kWindow, the key is refused for a delay, and each failure after that refuses it again for
// twice the previous delay, from kFirstDelay up to kMaxDelay, until a whole window passes
// without a failure after the last delay. A success clears the key.
//
// In memory, per process; any thread. The keys kept are bounded: past kMaxKeys, keys with no
// recent failure and no delay are forgotten.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace tavorin {

class LoginThrottle {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr int kFailuresAllowed = 5;
    static constexpr std::chrono::seconds kWindow{15 * 60};
    static constexpr std::chrono::seconds kFirstDelay{30};
    static constexpr std::chrono::seconds kMaxDelay{15 * 60};
    static constexpr std::size_t kMaxKeys = 100'000;
    static constexpr const char* kRefusal = "Too many attempts; try again later";

    // Null clock: the steady clock.
    explicit LoginThrottle(Clock clock = {});

    // Whether an attempt for `key` may be made now.
    bool Allowed(const std::string& key);
    void Failed(const std::string& key);
    void Succeeded(const std::string& key);

private:
    using Time = std::chrono::steady_clock::time_point;
    struct Entry {
        std::deque<Time> failures;  // within the window, oldest first
        Time lockedUntil{};
        std::chrono::seconds nextDelay = kFirstDelay;
        bool held = false;  // reached the limit, and no quiet window since
    };

    Time Now() const;
    void Prune(Time now);

    Clock clock_;
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

}  // namespace tavorin
