#include "services/server/WebPages.h"

#include "platform/Random.h"
#include "services/WalletStore.h"

#include <algorithm>
#include <exception>

namespace tavorin::server {

namespace {

constexpr int kTokenBytes = 16;

constexpr std::string_view kPrivacyBody =
    "<p>This page describes what the game keeps about you. It is a placeholder text that the "
    "operator of a deployment replaces with its own policy.</p>\n"
    "<ul><li>Your account: the player id, the display name, and, for a registered account, the mobile "
    "number and e-mail address you gave.</li>\n"
    "<li>Your game data: coins, statistics, friends, and the phrases and emoji you bought.</li>\n"
    "<li>Your wallet: coin balance, payments and cash-out requests, kept so that every coin is "
    "accounted for.</li></ul>\n"
    "<p>Nothing is sold or shared for advertising. Ask the operator to see or delete your data.</p>";

constexpr std::string_view kTermsBody =
    "<p>These terms are a placeholder text that the operator of a deployment replaces with its own.</p>\n"
    "<ul><li>Coins are bought on the payment page and are added to your balance once the payment is "
    "recorded.</li>\n"
    "<li>The winner of a match receives the entry fees of all seats less a tenth.</li>\n"
    "<li>Cash-out requests are paid out by the operator; a request can be refused when an account "
    "breaks these terms.</li>\n"
    "<li>Play fairly: one account per person, no automated play.</li></ul>";

HttpResponse ErrorPage(int status, std::string_view message) {
    return HtmlPage(status, "Payment not possible",
                    "<p>" + EscapeHtml(message) + "</p>\n<p>Nothing was recorded. Go back and try again.</p>");
}

// One value of `name`: absent when it is missing or given more than once (a repeated key could
// be read differently by two readers, so it is refused).
std::optional<std::string> SingleValue(const FormValues& values, std::string_view name) {
    std::vector<std::string> found = ValuesOf(values, name);
    if (found.size() != 1) return std::nullopt;
    return std::move(found.front());
}

// A whole number from 1 to `max` in plain decimal digits, no sign, no blanks.
std::optional<std::int64_t> ParseAmount(std::string_view text, std::int64_t max) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > max) return std::nullopt;
    return value;
}

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

bool IsWebAddress(std::string_view address) {
    return address.starts_with("https://") || address.starts_with("http://");
}

}  // namespace

std::int64_t CoinsForAmount(std::int64_t amount) {
    if (amount < 1) return 0;
    auto price = [](std::int64_t coins) { return coins + coins * 18 / 100; };
    // The estimate amount*100/118 is within one of the answer; step to it.
    std::int64_t coins = amount * 100 / 118;
    while (price(coins + 1) <= amount) ++coins;
    while (coins > 0 && price(coins) > amount) --coins;
    return coins;
}

WebPages::WebPages(wallet::WalletStore& wallet, Random& tokens, std::string storeAddress)
    : wallet_(wallet), tokens_(tokens), storeAddress_(std::move(storeAddress)) {}

std::size_t WebPages::OpenPayments() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

HttpResponse WebPages::Handle(const HttpRequest& request) {
    std::lock_guard lock(mutex_);
    const bool read = request.method == "GET" || request.method == "HEAD";
    if (request.path == kPaymentPath) {
        if (read) return PaymentPage(request);
        if (request.method == "POST") return ConfirmPayment(request);
        HttpResponse refused = HtmlPage(405, "Method not allowed", "<p>This page is read or posted to.</p>");
        refused.headers.emplace_back("Allow", "GET, HEAD, POST");
        return refused;
    }
    const bool known = request.path == kPrivacyPath || request.path == kTermsPath || request.path == kDownloadPath;
    if (known && !read) {
        HttpResponse refused = HtmlPage(405, "Method not allowed", "<p>This page can only be read.</p>");
        refused.headers.emplace_back("Allow", "GET, HEAD");
        return refused;
    }
    if (request.path == kPrivacyPath) return HtmlPage(200, "Privacy policy", kPrivacyBody);
    if (request.path == kTermsPath) return HtmlPage(200, "Terms and conditions", kTermsBody);
    if (request.path == kDownloadPath) return DownloadPage();
    return HtmlPage(404, "Not found", "<p>There is no such page.</p>");
}

HttpResponse WebPages::PaymentPage(const HttpRequest& request) {
    const std::optional<FormValues> query = ParseForm(request.query);
    if (!query) return ErrorPage(400, "The payment address is malformed.");
    const std::optional<std::string> amountText = SingleValue(*query, "amount");
    const std::optional<std::string> gameId = SingleValue(*query, "game_id");
    const std::vector<std::string> userIds = ValuesOf(*query, "user_id");
    const std::optional<std::int64_t> amount = amountText ? ParseAmount(*amountText, kMaxAmount) : std::nullopt;
    if (!amount) return ErrorPage(400, "The amount to pay is missing or not a whole number from 1 to 10000000.");
    if (!gameId || gameId->empty() || gameId->size() > kMaxGameIdLength || HasControlCharacter(*gameId)) {
        return ErrorPage(400, "The player id is missing or not valid.");
    }
    if (userIds.size() > 1 || (userIds.size() == 1 && (userIds[0].size() > kMaxUserIdLength || HasControlCharacter(userIds[0])))) {
        return ErrorPage(400, "The mobile number is not valid.");
    }
    OpenPayment payment;
    payment.gameId = *gameId;
    payment.userId = userIds.empty() ? std::string() : userIds[0];
    payment.amount = *amount;
    payment.coins = CoinsForAmount(*amount);

    std::string body = "<p>Player: <b>" + EscapeHtml(payment.gameId) + "</b>";
    if (!payment.userId.empty()) body += " (mobile " + EscapeHtml(payment.userId) + ")";
    body += "</p>\n<p>Amount to pay, tax included: <b id=\"amount\">" + std::to_string(payment.amount) +
            "</b></p>\n<p>Coins added to your balance: <b id=\"coins\">" + std::to_string(payment.coins) + "</b></p>\n";
    body += "<p>This is the services' own payment page: confirming records the payment without "
            "charging anything.</p>\n";
    body += ConfirmForm(Remember(std::move(payment)));
    return HtmlPage(200, "Add coins", body);
}

HttpResponse WebPages::ConfirmPayment(const HttpRequest& request) {
    const std::optional<std::string> type = request.Header("content-type");
    if (!type || !type->starts_with("application/x-www-form-urlencoded")) {
        return ErrorPage(415, "The confirmation must be sent by the payment page's form.");
    }
    const std::optional<FormValues> form = ParseForm(request.body);
    const std::optional<std::string> token = form ? SingleValue(*form, "token") : std::nullopt;
    const auto found = token ? open_.find(*token) : open_.end();
    if (found == open_.end()) return SpentToken(token);
    // The token is the payment's key in the wallet: a confirm retried after an answer that
    // never came records the payment at most once. The token stays open until the wallet has
    // answered, so the player can always confirm again.
    const OpenPayment payment = found->second;
    try {
        wallet_.RecordPaymentOnce(*token, payment.gameId, payment.coins, kPaidStatus);
    } catch (const wallet::WalletRefusal& refusal) {
        return ErrorPage(409, refusal.what());
    } catch (const std::exception&) {
        return HtmlPage(503, "Payment not confirmed yet",
                        "<p>The wallet did not answer, so it is not known whether this payment was recorded.</p>\n"
                        "<p>Confirm again: a payment is recorded at most once, however often it is confirmed.</p>\n" +
                            ConfirmForm(*token));
    }
    open_.erase(found);
    order_.erase(std::find(order_.begin(), order_.end(), *token));
    return HtmlPage(200, "Payment recorded",
                    "<p>Paid: <b>" + std::to_string(payment.amount) + "</b>. <b id=\"coins\">" +
                        std::to_string(payment.coins) + "</b> coins will be added to the balance of " +
                        EscapeHtml(payment.gameId) + " when you return to the menu.</p>");
}

HttpResponse WebPages::SpentToken(const std::optional<std::string>& token) {
    const bool ours = token && token->size() == 2 * kTokenBytes &&
                      std::all_of(token->begin(), token->end(), [](char c) {
                          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                      });
    if (ours) {
        try {
            if (wallet_.FindPayment(*token)) {
                return ErrorPage(409, "This payment has been recorded already; it is not recorded again.");
            }
        } catch (const std::exception&) {
            // Then the general answer below.
        }
    }
    return ErrorPage(409, "This payment was already confirmed, or its page is no longer open.");
}

std::string WebPages::ConfirmForm(const std::string& token) {
    return "<form method=\"post\" action=\"" + std::string(kPaymentPath) +
           "\"><input type=\"hidden\" name=\"token\" value=\"" + EscapeHtml(token) +
           "\"><button type=\"submit\" id=\"confirm\">Confirm payment</button></form>";
}

HttpResponse WebPages::DownloadPage() const {
    std::string body = "<p>Get the game for your device";
    if (IsWebAddress(storeAddress_) && !HasControlCharacter(storeAddress_)) {
        body += " from <a href=\"" + EscapeHtml(storeAddress_) + "\">" + EscapeHtml(storeAddress_) + "</a>";
    }
    body += ".</p>";
    return HtmlPage(200, "Download", body);
}

std::string WebPages::Remember(OpenPayment payment) {
    if (order_.size() >= kMaxOpenPayments) {
        open_.erase(order_.front());
        order_.pop_front();
    }
    std::string token = MakeHexToken(tokens_, kTokenBytes);
    open_.emplace(token, std::move(payment));
    order_.push_back(token);
    return token;
}

}  // namespace tavorin::server
