#pragma once
// The seam for a real payment provider: its callback, which reports a payment the provider has
// taken, and the start-up check that keeps a deployment from running the stand-in confirm
// (which records payments without charging) by mistake.
//
// The callback: POST /payment/callback, with
//   X-Payment-Timestamp: the time of signing, in whole seconds since 1970 (UTC)
//   X-Payment-Signature: HMAC-SHA256 keyed with the shared secret (paymentProviderSecret)
//                        over the timestamp, ".", and the body, as 64 hexadecimal digits
//   Content-Type: application/x-www-form-urlencoded
//   body: transaction_id=…&game_id=…&amount=…
// where transaction_id is the provider's id of the payment (1 to kMaxTransactionIdLength of
// A-Z a-z 0-9 . _ -), game_id the player, and amount what he paid, tax included, as on the
// payment page (it buys CoinsForAmount coins).
//
// A signature that does not match, a timestamp more than kTimestampWindow away from now, or a
// malformed body is refused (401 or 400) with nothing written. A good report records the
// payment once per transaction id (the wallet's payment key): the provider's retry of a report
// whose answer it lost is answered 200 again without crediting twice. A wallet that does not
// answer gets 503, which the provider retries.

#include "config/StaticStrings.h"
#include "platform/Outcome.h"
#include "services/server/HttpMessage.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tavorin::wallet {
class WalletStore;
}

namespace tavorin::server {

class PaymentProvider {
public:
    static constexpr std::string_view kCallbackPath = "/payment/callback";
    static constexpr std::chrono::seconds kTimestampWindow{300};
    static constexpr std::size_t kMaxTransactionIdLength = 48;
    // Shorter secrets are refused by CheckPaymentSetup: they could be guessed.
    static constexpr std::size_t kMinSecretLength = 32;
    // The wallet's payment key of a provider's payment is this prefix and its transaction id,
    // kept apart from the keys of the stand-in's pages.
    static constexpr std::string_view kKeyPrefix = "provider:";

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `clock` null: the system clock.
    PaymentProvider(wallet::WalletStore& wallet, std::string secret, Clock clock = {});

    // The answer to a request for kCallbackPath. May wait on the wallet; any thread.
    HttpResponse HandleCallback(const HttpRequest& request) const;

    // The signature of `body` at `timestamp` under `secret`, as the provider sends it.
    static std::string Sign(std::string_view secret, std::string_view timestamp, std::string_view body);

private:
    // Whether the request carries a fresh timestamp and the right signature of its body.
    bool Authentic(const HttpRequest& request) const;

    wallet::WalletStore& wallet_;
    const std::string secret_;
    Clock clock_;
};

// The provider of `settings` (paymentProviderSecret); null when none is configured.
std::unique_ptr<PaymentProvider> MakePaymentProvider(const DeploymentSettings& settings, wallet::WalletStore& wallet);

// Whether a deployment of the services may start with the payment setup of `settings`. With a
// provider secret of at least kMinSecretLength characters it may, and the provider's callback
// records payments. Without one, the pages fall back to the stand-in confirm, which records a
// payment without charging: that is refused unless `allowStandIn`, which tavorin-services sets
// with its command-line flag --allow-payment-stand-in (for a test or demonstration
// deployment). A secret that is set but too short is refused either way. The message never
// shows the secret.
Outcome CheckPaymentSetup(const DeploymentSettings& settings, bool allowStandIn);

}  // namespace tavorin::server
