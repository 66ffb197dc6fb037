/*
 * Turns a coin amount into a taxed payment address and leaves it in the preferences, where the web
 * view screen finds it under the same key. The scene itself is loaded by a delayed callback.
 */
#include "wallet/AddingMoney.h"

#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/SceneLoader.h"
#include "wallet/ClientWallet.h"
#include "wallet/PaymentCheck.h"

namespace tavorin {

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Bytes above 0x7F may be negative as char; unsigned, 0xE9 gives indexes 14 and 9, hence
        // %E9.
        const auto u = static_cast<unsigned char>(c);
        const bool unreserved = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                                u == '-' || u == '.' || u == '_' || u == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0x0f];
        }
    }
    return out;
}

AddingMoney::AddingMoney(Ports ports, std::string paymentHost) : ports_(ports), paymentHost_(std::move(paymentHost)) {}

// The pending callback captures this object and must not outlive it.
AddingMoney::~AddingMoney() { ports_.scheduler.Cancel(open_); }

void AddingMoney::AddCoin(int amount) {
    // The upper bound keeps the sum in range: 1,000,000,000 coins give 1,180,000,000, which fits
    // an int.
    if (amount < 1 || amount > kMaxCoins) {
        ports_.log.Write("AddCoin: no payment for " + std::to_string(amount) + " coins");
        return;
    }
    // 18 % tax, the fraction dropped: 100 → 118, 50 → 59, 10 → 11, 1 → 1.
    Amount = static_cast<int>(amount + static_cast<long long>(amount) * 18 / 100);
    ulrweb = paymentHost_ + kPaymentPath + "?user_id=" + PercentEncode(ports_.wallet.Player_Mobile_number) +
             "&amount=" + std::to_string(Amount) + "&game_id=" + PercentEncode(ports_.wallet.Player_Playfab_id);
    ports_.preferences.SetString(kUrlKey, ulrweb);
    ports_.preferences.SetInt(PaymentCheck::kStatusKey, 1);
    ports_.preferences.Save();
    // A second press within the delay replaces the first, so the scene loads once, with the latest
    // address.
    ports_.scheduler.Cancel(open_);
    open_ = ports_.scheduler.After(kOpenDelay, [this] {
        open_ = 0;
        ports_.scenes.Load(kWebViewScene);
    });
}

}  // namespace tavorin
