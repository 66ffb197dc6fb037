/*
 * Couples the refresh button to the menu's frame step through a stored preference: a refresh sets
 * it, and a successful payment check clears it.
 */
#include "wallet/PaymentCheck.h"

#include "platform/Preferences.h"
#include "platform/Scheduler.h"
#include "wallet/ClientWallet.h"

#include <algorithm>

namespace tavorin {

PaymentCheck::PaymentCheck(ClientWallet& wallet, Preferences& preferences, Scheduler& scheduler)
    : wallet_(wallet), preferences_(preferences), scheduler_(scheduler) {}

void PaymentCheck::RefreshCoins() {
    wallet_.EqualizeCoins([this](bool) {
        // The flag is read after the reconciliation has answered, and the check is requested
        // whether or not either succeeded.
        wallet_.CheckFirstTransaction([this](bool) {
            preferences_.SetInt(kStatusKey, 1);
            nextAttempt_ = 0;
            pause_ = 0;
        });
    });
}

void PaymentCheck::MenuFrame() {
    if (checking_ || preferences_.GetInt(kStatusKey) != 1 || scheduler_.Now() < nextAttempt_) return;
    checking_ = true;
    wallet_.UPdatePurchaseCoin(kCreditedMark, [this](std::int64_t credited) {
        checking_ = false;
        if (credited < 0) {
            // Repeated failures wait 1, 2, 4, 8, 16, 32 and then 60 seconds.
            pause_ = pause_ == 0 ? 1.0 : std::min(pause_ * 2, 60.0);
            nextAttempt_ = scheduler_.Now() + pause_;
            return;
        }
        lastCredited_ = credited;
        pause_ = 0;
        preferences_.SetInt(kStatusKey, 0);
    });
}

}  // namespace tavorin
