/*
 * Turns a request into a page by path and method, and carries a payment from its quote to the
 * wallet. PaymentPage checks the query, works out the coins and has Remember store both under a
 * fresh token; ConfirmPayment copies that entry out under mutex_, records it with the lock
 * released, and forgets the token once the wallet has accepted it. An open payment is listed in
 * open_, byPlayer_ and expiries_ together, so entries are added only in Remember and removed only
 * in Forget, both under the lock.
 */
#include "services/server/WebPages.h"

#include "platform/Random.h"
#include "services/WalletStore.h"
#include "services/server/PaymentProvider.h"

#include <algorithm>
#include <exception>

namespace tavorin::server {

namespace {

// Counted in bytes before hex encoding: 16 bytes make a token of 32 characters, the length
// SpentToken checks for.
constexpr int kTokenBytes = 16;

// This text and the terms below go to HtmlPage as finished markup, so a literal < or & in them has
// to be written as an entity.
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

// The message is escaped here, so callers pass plain text. The page also states that nothing was
// recorded, which does not fit an unknown outcome; ConfirmPayment therefore builds its own page
// when the wallet gives no answer.
HttpResponse ErrorPage(int status, std::string_view message) {
    return HtmlPage(status, "Payment not possible",
                    "<p>" + EscapeHtml(message) + "</p>\n<p>Nothing was recorded. Go back and try again.</p>");
}

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, the bytes of a UTF-8 name from 0x80 up are negative and would
        // count as below 0x20; the cast keeps such names valid.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

bool IsWebAddress(std::string_view address) {
    return address.starts_with("https://") || address.starts_with("http://");
}

}  // namespace

std::optional<std::int64_t> ParsePaymentAmount(std::string_view text) {
    // Twelve digits are at most 999999999999, so the sum below cannot overflow before the range is
    // checked. Leading zeros count towards the length: "0000118" gives 118, while thirteen digits
    // are refused whatever their value. A sign, space or decimal point fails the digit test.
    if (text.empty() || text.size() > 12) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > WebPages::kMaxAmount) return std::nullopt;
    return value;
}

bool IsPlayerId(std::string_view gameId) {
    return !gameId.empty() && gameId.size() <= WebPages::kMaxGameIdLength && !HasControlCharacter(gameId);
}

std::int64_t CoinsForAmount(std::int64_t amount) {
    if (amount < 1) return 0;
    // The tax is rounded down, so price(50) is 50 + 9 = 59 and price(1) is 1. It rises with every
    // coin, which is why stepping one coin at a time finds a single largest answer. For 59 the
    // estimate is 5900 / 118 = 50 and stays; for 1 it is 0, and the first loop raises it to 1.
    auto price = [](std::int64_t coins) { return coins + coins * 18 / 100; };
    // The estimate amount*100/118 is within one of the answer; step to it.
    std::int64_t coins = amount * 100 / 118;
    while (price(coins + 1) <= amount) ++coins;
    while (coins > 0 && price(coins) > amount) --coins;
    return coins;
}

WebPages::WebPages(wallet::WalletStore& wallet, Random& tokens, std::string storeAddress)
    : WebPages(wallet, tokens, std::move(storeAddress), Options{}) {}

// The wallet and the generator are kept as references and must outlive this object. The options
// are fixed from here on, so they are read without the lock.
WebPages::WebPages(wallet::WalletStore& wallet, Random& tokens, std::string storeAddress, Options options)
    : wallet_(wallet), tokens_(tokens), storeAddress_(std::move(storeAddress)), options_(std::move(options)) {}

// May include payments past their expiry: they are dropped when a payment is next remembered or
// looked up, not by a timer.
std::size_t WebPages::OpenPayments() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

// Decided by path alone, so opening the payment page counts too, although only confirming it
// reaches the wallet.
bool WebPages::NeedsWallet(const HttpRequest& request) {
    return request.path == kPaymentPath || request.path == PaymentProvider::kCallbackPath;
}

HttpResponse WebPages::Handle(const HttpRequest& request) {
    const bool read = request.method == "GET" || request.method == "HEAD";
    if (request.path == kPaymentPath) {
        if (read) return PaymentPage(request);
        if (request.method == "POST") return ConfirmPayment(request);
        HttpResponse refused = HtmlPage(405, "Method not allowed", "<p>This page is read or posted to.</p>");
        refused.headers.emplace_back("Allow", "GET, HEAD, POST");
        return refused;
    }
    // The provider gets every method and answers for it. Without a provider the path falls through
    // to the 404 at the end.
    if (request.path == PaymentProvider::kCallbackPath && options_.provider) {
        return options_.provider->HandleCallback(request);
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
    const std::optional<std::int64_t> amount = amountText ? ParsePaymentAmount(*amountText) : std::nullopt;
    // The limit is written out in this message, so it has to be changed together with kMaxAmount.
    if (!amount) return ErrorPage(400, "The amount to pay is missing or not a whole number from 1 to 10000000.");
    if (!gameId || !IsPlayerId(*gameId)) return ErrorPage(400, "The player id is missing or not valid.");
    // The mobile number is optional: none, or a single empty one, is accepted and simply not
    // shown. Two or more are refused rather than one being picked.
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
    // With a provider this page only informs: it returns before Remember, so no token is made and
    // no open payment is held.
    if (options_.provider) {
        body += "<p>The payment is taken by the payment provider; the coins are added once it confirms the "
                "payment.</p>";
        return HtmlPage(200, "Add coins", body);
    }
    // Remember takes the payment by move, and the form below still needs the player's id.
    const std::string gameIdKept = payment.gameId;
    const std::optional<std::string> token = Remember(std::move(payment));
    if (!token) {
        return HtmlPage(503, "Payment page busy",
                        "<p>Too many payment pages are open right now. Nothing was recorded. Try again in a few "
                        "minutes.</p>");
    }
    body += "<p id=\"stand-in\"><b>No money is charged here.</b> This is the game services' own test payment "
            "page: confirming adds the coins as a test credit, and nothing is paid for them.</p>\n";
    body += ConfirmForm(*token, gameIdKept);
    return HtmlPage(200, "Add coins", body);
}

HttpResponse WebPages::ConfirmPayment(const HttpRequest& request) {
    if (options_.provider) {
        return HtmlPage(404, "Not found", "<p>Payments are confirmed by the payment provider, not on this page.</p>");
    }
    const std::optional<std::string> type = request.Header("content-type");
    // A prefix test, because the header may carry a parameter such as "; charset=UTF-8" after the
    // type.
    if (!type || !type->starts_with("application/x-www-form-urlencoded")) {
        return ErrorPage(415, "The confirmation must be sent by the payment page's form.");
    }
    const std::optional<FormValues> form = ParseForm(request.body);
    const std::optional<std::string> token = form ? SingleValue(*form, "token") : std::nullopt;
    const std::optional<std::string> gameId = form ? SingleValue(*form, "game_id") : std::nullopt;
    OpenPayment payment;
    bool open = false;
    {
        std::lock_guard lock(mutex_);
        const OpenPayment* found = token ? FindOpen(*token) : nullptr;
        // Another player's token is refused as if it were not open, and stays open for its own.
        open = found && gameId && found->gameId == *gameId;
        // Copied while the lock is held, because found points into open_ and another thread may
        // forget the entry once the lock is released.
        if (open) payment = *found;
    }
    if (!open) return SpentToken(token);
    // The token is the payment's key in the wallet: a confirm retried after an answer that
    // never came records the payment at most once. The token stays open until the wallet has
    // answered, so the player can always confirm again; two confirms at once both reach the
    // wallet, which records one payment.
    try {
        wallet_.RecordPaymentOnce(*token, payment.gameId, payment.coins, kPaidStatus);
    } catch (const wallet::WalletRefusal& refusal) {
        // The token is not forgotten on a refusal, so the same page can be confirmed again until
        // it expires or is displaced.
        return ErrorPage(409, refusal.what());
    } catch (const std::exception&) {
        return HtmlPage(503, "Payment not confirmed yet",
                        "<p>The wallet did not answer, so it is not known whether this payment was recorded.</p>\n"
                        "<p>Confirm again: a payment is recorded at most once, however often it is confirmed.</p>\n" +
                            ConfirmForm(*token, payment.gameId));
    }
    {
        // The lock was free during the wallet call, so a slow wallet does not hold up other pages.
        // A second confirm may have removed the token meanwhile; Forget then does nothing.
        std::lock_guard lock(mutex_);
        Forget(*token);
    }
    return HtmlPage(200, "Payment recorded",
                    "<p>Test credit recorded for <b>" + std::to_string(payment.amount) + "</b>, no money charged. <b id=\"coins\">" +
                        std::to_string(payment.coins) + "</b> coins will be added to the balance of " +
                        EscapeHtml(payment.gameId) + " when you return to the menu.</p>");
}

HttpResponse WebPages::SpentToken(const std::optional<std::string>& token) {
    // Only text shaped like a token from Remember, 32 lowercase hex digits, is worth a wallet
    // query. Anything else gets the general answer at once. The status is 409 either way, so a
    // failed lookup costs only the more exact wording.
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

std::string WebPages::ConfirmForm(const std::string& token, const std::string& gameId) {
    return "<form method=\"post\" action=\"" + std::string(kPaymentPath) +
           "\"><input type=\"hidden\" name=\"token\" value=\"" + EscapeHtml(token) +
           "\"><input type=\"hidden\" name=\"game_id\" value=\"" + EscapeHtml(gameId) +
           "\"><button type=\"submit\" id=\"confirm\">Confirm payment</button></form>";
}

HttpResponse WebPages::DownloadPage() const {
    std::string body = "<p>Get the game for your device";
    // Escaping leaves an address's scheme as it is, so without this test a javascript: address
    // would become a working link. An address that fails is left out and the sentence ends without
    // it.
    if (IsWebAddress(storeAddress_) && !HasControlCharacter(storeAddress_)) {
        body += " from <a href=\"" + EscapeHtml(storeAddress_) + "\">" + EscapeHtml(storeAddress_) + "</a>";
    }
    body += ".</p>";
    return HtmlPage(200, "Download", body);
}

// Called with mutex_ held, so a clock given in the options must not call back into OpenPayments or
// Handle.
WebPages::Time WebPages::Now() const { return options_.clock ? options_.clock() : std::chrono::steady_clock::now(); }

std::optional<std::string> WebPages::Remember(OpenPayment payment) {
    std::lock_guard lock(mutex_);
    const Time now = Now();
    ForgetExpired(now);
    // The player's own oldest page goes to make room; nobody else's ever does.
    const std::size_t most = std::max<std::size_t>(1, options_.openPaymentsPerPlayer);
    while (true) {
        const auto own = byPlayer_.find(payment.gameId);
        if (own == byPlayer_.end() || own->second.size() < most) break;
        // A copy, because Forget erases this string from the very deque it would otherwise refer
        // to.
        const std::string oldest = own->second.front();
        Forget(oldest);
    }
    if (open_.size() >= options_.maxOpenPayments) return std::nullopt;
    std::string token = MakeHexToken(tokens_, kTokenBytes);
    // The order matters: the payment must hold its expiry iterator before it is stored, and its
    // gameId is read for byPlayer_ before the move into open_. A multimap iterator stays valid
    // until its own element is erased, so Forget can use it later.
    payment.expiry = expiries_.emplace(now + options_.paymentLifetime, token);
    byPlayer_[payment.gameId].push_back(token);
    open_.emplace(token, std::move(payment));
    return token;
}

// Dropping expired entries first makes an expired token look like one that never existed. The
// pointer is good only until the entry is forgotten.
const WebPages::OpenPayment* WebPages::FindOpen(const std::string& token) {
    ForgetExpired(Now());
    const auto found = open_.find(token);
    return found == open_.end() ? nullptr : &found->second;
}

void WebPages::Forget(const std::string& token) {
    const auto found = open_.find(token);
    if (found == open_.end()) return;
    const auto player = byPlayer_.find(found->second.gameId);
    if (player != byPlayer_.end()) {
        std::erase(player->second, token);
        // Players without open pages are removed, so byPlayer_ does not grow with everyone who
        // ever opened one.
        if (player->second.empty()) byPlayer_.erase(player);
    }
    // Erased by iterator, since other tokens may share the same expiry time. This has to come
    // before the entry holding the iterator is erased.
    expiries_.erase(found->second.expiry);
    open_.erase(found);
}

void WebPages::ForgetExpired(Time now) {
    // Entries are sorted by time, so the loop can stop at the first one still alive. A payment is
    // already expired at the exact moment its lifetime ends.
    while (!expiries_.empty() && expiries_.begin()->first <= now) {
        const std::string token = expiries_.begin()->second;
        Forget(token);
    }
}

}  // namespace tavorin::server
