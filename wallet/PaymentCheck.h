#pragma once
// The main menu's side of the coin balance: the refresh button (reconcile with the database,
// then ask for a payment check) and the per-frame payment check that credits paid payments
// when the preference "status" is 1.

#include <cstdint>

namespace tavorin {

class ClientWallet;
class Preferences;
class Scheduler;

class PaymentCheck {
public:
    static constexpr const char* kStatusKey = "status";
    // The mark a credited payment row gets; anything but 1 (1 means paid, not yet credited).
    static constexpr int kCreditedMark = 2;

    PaymentCheck(ClientWallet& wallet, Preferences& preferences, Scheduler& scheduler);

    // The refresh button: the database balance replaces the record's, the first cash-out flag
    // is read again, and a payment check is asked for.
    void RefreshCoins();
    // Every frame of the main menu. A failed check leaves "status" at 1 and is tried again after
    // a growing pause (1 s doubling to 60 s), not on every frame.
    void MenuFrame();

    bool Checking() const { return checking_; }
    std::int64_t LastCredited() const { return lastCredited_; }

private:
    ClientWallet& wallet_;
    Preferences& preferences_;
    Scheduler& scheduler_;
    bool checking_ = false;
    double nextAttempt_ = 0;
    double pause_ = 0;
    std::int64_t lastCredited_ = 0;
};

}  // namespace tavorin
