#pragma once
// The pages the services serve over HTTP, as requests to responses, without sockets:
//
//   GET  /lib/index.php?user_id=…&amount=…&game_id=…   the payment page: the amount to pay,
//        the coins it buys, and a confirm button that posts a one-time token back
//   POST /lib/index.php (token=…)                        confirms: one tblpayment row
//   GET  /images/Sample_Privacy_Policy.html              the privacy page
//   GET  /images/Sample_Terms_and_Conditions.html        the terms page
//   GET  /downloads/app.php                              the download page
//
// The payment's details stay on the server under its token; the confirm form carries the
// token alone, so a reload or a replayed post cannot record a payment twice and a changed
// form cannot change what is recorded. The token is also the payment's key in the wallet:
// when the wallet's answer is lost the page says the outcome is unknown and offers the same
// confirm again, which records the payment at most once. Every value a page echoes is escaped.
//
// Handle() may be called from any one thread at a time; calls are serialised inside.

#include "services/server/HttpMessage.h"

#include <cstdint>
#include <deque>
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

// The coins an amount including 18 % tax buys: the largest c with c + c*18/100 <= amount
// (whole-number division), so 118 buys 100, 59 buys 50 and 1 buys 1. 0 for amounts below 1.
std::int64_t CoinsForAmount(std::int64_t amount);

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
    // Payment pages shown and not yet confirmed that are remembered; the oldest goes first.
    static constexpr std::size_t kMaxOpenPayments = 256;
    // The mark of a paid payment the client has not credited yet.
    static constexpr int kPaidStatus = 1;

    // `tokens` must be the operating system's generator. `storeAddress` is where the download
    // page points (only an http or https address becomes a link).
    WebPages(wallet::WalletStore& wallet, Random& tokens, std::string storeAddress);

    HttpResponse Handle(const HttpRequest& request);

    std::size_t OpenPayments() const;

private:
    struct OpenPayment {
        std::string gameId;
        std::string userId;
        std::int64_t amount = 0;
        std::int64_t coins = 0;
    };

    HttpResponse PaymentPage(const HttpRequest& request);
    HttpResponse ConfirmPayment(const HttpRequest& request);
    // The answer to a confirm whose token is not open: recorded already, or unknown.
    HttpResponse SpentToken(const std::optional<std::string>& token);
    static std::string ConfirmForm(const std::string& token);
    HttpResponse DownloadPage() const;
    std::string Remember(OpenPayment payment);

    wallet::WalletStore& wallet_;
    Random& tokens_;
    const std::string storeAddress_;
    mutable std::mutex mutex_;
    std::map<std::string, OpenPayment> open_;
    std::deque<std::string> order_;  // tokens of open_, oldest first
};

}  // namespace tavorin::server
