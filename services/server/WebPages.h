#pragma once
// The pages the services serve over HTTP, as requests to responses, without sockets:
//
//   GET  /lib/index.php?user_id=…&amount=…&game_id=…   the payment page: the amount to pay,
//        the coins it buys, and a confirm button that posts a one-time token back
//   POST /lib/index.php (token=…&game_id=…)              confirms: one tblpayment row
//   POST /payment/callback                               the payment provider's signed report
//                                                        (PaymentProvider), when there is one
//   GET  /images/Sample_Privacy_Policy.html              the privacy page
//   GET  /images/Sample_Terms_and_Conditions.html        the terms page
//   GET  /downloads/app.php                              the download page
//
// The payment's details stay on the server under its token; the confirm form carries the
// token and the player's id, so a reload or a replayed post cannot record a payment twice, a
// changed form cannot change what is recorded, and a token is of no use to another player.
// The token is also the payment's key in the wallet: when the wallet's answer is lost the page
// says the outcome is unknown and offers the same confirm again, which records the payment at
// most once. Every value a page echoes is escaped.
//
// Open payment pages are kept per player: a player who opens more than Options::
// openPaymentsPerPlayer loses his own oldest one, and each expires after paymentLifetime.
// Nothing another player does closes them; when all players together hold maxOpenPayments,
// a further payment page is refused (503) rather than closing anyone's.
//
// This confirm is a stand-in that records a payment without charging anything, and the page
// says so. With a payment provider (Options::provider) the stand-in confirm is off and the
// provider's signed callback (PaymentProvider::kCallbackPath) records the payments.
//
// Handle() may be called from several threads at once. The policy and download pages touch no
// state and never wait; the payment pages wait on the wallet (NeedsWallet) outside the lock
// that guards the open payments.

#include "services/server/HttpMessage.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tavorin {
class Random;
namespace wallet {
class WalletStore;
}
}  // namespace tavorin

namespace tavorin::server {

class PaymentProvider;

// The coins an amount including 18 % tax buys: the largest c with c + c*18/100 <= amount
// (whole-number division), so 118 buys 100, 59 buys 50 and 1 buys 1. 0 for amounts below 1.
std::int64_t CoinsForAmount(std::int64_t amount);
// An amount to pay as the payment page takes it: plain decimal digits, 1 to kMaxAmount.
std::optional<std::int64_t> ParsePaymentAmount(std::string_view text);
// Whether `gameId` can be a player's id on the payment pages: 1 to kMaxGameIdLength bytes,
// no control characters.
bool IsPlayerId(std::string_view gameId);

class WebPages {
public:
    static constexpr std::string_view kPaymentPath = "/lib/index.php";
    static constexpr std::string_view kPrivacyPath = "/images/Sample_Privacy_Policy.html";
    static constexpr std::string_view kTermsPath = "/images/Sample_Terms_and_Conditions.html";
    static constexpr std::string_view kDownloadPath = "/downloads/app.php";

    // The largest amount the payment page accepts, and the longest identities it keeps (the
    // wallet's column widths).
    static constexpr std::int64_t kMaxAmount = 10'000'000;
    static constexpr std::size_t kMaxGameIdLength = 64;
    static constexpr std::size_t kMaxUserIdLength = 32;
    // The mark of a paid payment the client has not credited yet.
    static constexpr int kPaidStatus = 1;

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Options {
        std::size_t openPaymentsPerPlayer = 8;
        std::chrono::seconds paymentLifetime{std::chrono::minutes(30)};
        std::size_t maxOpenPayments = 100'000;  // all players together
        Clock clock;                            // null: the steady clock
        // Null: the stand-in confirm. Must outlive the pages.
        PaymentProvider* provider = nullptr;
    };

    // `tokens` must be the operating system's generator. `storeAddress` is where the download
    // page points (only an http or https address becomes a link).
    WebPages(wallet::WalletStore& wallet, Random& tokens, std::string storeAddress);
    WebPages(wallet::WalletStore& wallet, Random& tokens, std::string storeAddress, Options options);

    HttpResponse Handle(const HttpRequest& request);
    // Whether Handle() may wait on the wallet for this request: the server's slow lane.
    static bool NeedsWallet(const HttpRequest& request);

    std::size_t OpenPayments() const;

private:
    using Time = std::chrono::steady_clock::time_point;
    struct OpenPayment {
        std::string gameId;
        std::string userId;
        std::int64_t amount = 0;
        std::int64_t coins = 0;
        std::multimap<Time, std::string>::iterator expiry;
    };

    HttpResponse PaymentPage(const HttpRequest& request);
    HttpResponse ConfirmPayment(const HttpRequest& request);
    // The answer to a confirm whose token is not open: recorded already, or unknown.
    HttpResponse SpentToken(const std::optional<std::string>& token);
    static std::string ConfirmForm(const std::string& token, const std::string& gameId);
    HttpResponse DownloadPage() const;
    Time Now() const;
    // The token of a new open payment; absent when all players together hold the most.
    std::optional<std::string> Remember(OpenPayment payment);
    // The open payment of `token` unless it has expired; the caller holds the lock.
    const OpenPayment* FindOpen(const std::string& token);
    void Forget(const std::string& token);
    void ForgetExpired(Time now);

    wallet::WalletStore& wallet_;
    Random& tokens_;
    const std::string storeAddress_;
    const Options options_;
    mutable std::mutex mutex_;
    std::map<std::string, OpenPayment> open_;
    std::map<std::string, std::deque<std::string>> byPlayer_;  // tokens of each player, oldest first
    std::multimap<Time, std::string> expiries_;                // tokens of open_ by when they expire
};

}  // namespace tavorin::server
