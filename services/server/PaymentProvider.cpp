/*
 * Answers a payment provider's signed callback and credits the player's wallet. HandleCallback
 * checks in a fixed order: the method, then Authentic over the raw body, then the content type and
 * the form's fields, and the wallet last. Authentic and Sign go through the same Hmac, so both
 * ends compute the signature alike. Nothing in the object records past reports; a repeated one is
 * recognised by the wallet through its payment key. CheckPaymentSetup judges the secret's length,
 * MakePaymentProvider just whether there is one.
 */
#include "services/server/PaymentProvider.h"

#include "services/WalletStore.h"
#include "services/server/WebPages.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <exception>
#include <optional>

namespace tavorin::server {

namespace {

constexpr std::size_t kDigestBytes = 32;
constexpr std::string_view kTimestampHeader = "x-payment-timestamp";
constexpr std::string_view kSignatureHeader = "x-payment-signature";

using Digest = std::array<unsigned char, kDigestBytes>;

HttpResponse Answer(int status, std::string_view text) {
    HttpResponse response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.headers.emplace_back("Cache-Control", "no-store");
    response.body = std::string(text) + "\n";
    return response;
}

// The dot keeps the two parts apart: timestamp "12" with body "3" signs "12.3", while "1" with
// "23" signs "1.23". In Authentic the timestamp has passed ParseSeconds, so it cannot hold a dot
// itself.
Digest Hmac(std::string_view secret, std::string_view timestamp, std::string_view body) {
    std::string message;
    message.reserve(timestamp.size() + 1 + body.size());
    message.append(timestamp).append(".").append(body);
    Digest digest{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(), &length);
    return digest;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Upper and lower case count alike, so "0A" and "0a" both give the byte 10; a wrong length or one
// bad digit refuses the whole signature.
std::optional<Digest> DecodeSignature(std::string_view hex) {
    if (hex.size() != 2 * kDigestBytes) return std::nullopt;
    Digest digest{};
    for (std::size_t i = 0; i < kDigestBytes; ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return digest;
}

// Whole seconds since 1970 in plain digits; absent for anything else.
std::optional<long long> ParseSeconds(std::string_view text) {
    // Twelve digits stay far below the limit of long long, so the sum below cannot overflow.
    if (text.empty() || text.size() > 12) return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The id becomes part of the wallet's payment key, so its length and alphabet are bounded before
// it gets there.
bool IsTransactionId(std::string_view id) {
    return !id.empty() && id.size() <= PaymentProvider::kMaxTransactionIdLength &&
           std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-';
           });
}

}  // namespace

PaymentProvider::PaymentProvider(wallet::WalletStore& wallet, std::string secret, Clock clock)
    : wallet_(wallet), secret_(std::move(secret)), clock_(std::move(clock)) {}

std::string PaymentProvider::Sign(std::string_view secret, std::string_view timestamp, std::string_view body) {
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : Hmac(secret, timestamp, body)) {
        // High half first, the order DecodeSignature reads: the byte 10 becomes "0a".
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xf];
    }
    return hex;
}

bool PaymentProvider::Authentic(const HttpRequest& request) const {
    const std::optional<std::string> timestamp = request.Header(kTimestampHeader);
    const std::optional<std::string> signature = request.Header(kSignatureHeader);
    if (!timestamp || !signature) return false;
    const std::optional<long long> seconds = ParseSeconds(*timestamp);
    const std::optional<Digest> given = DecodeSignature(*signature);
    if (!seconds || !given) return false;
    const auto now = clock_ ? clock_() : std::chrono::system_clock::now();
    const long long nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // The distance counts both ways: at 1000 the timestamps 700 to 1300 pass, as exactly 300 is
    // still inside, while 699 and 1301 do not.
    const long long skew = nowSeconds > *seconds ? nowSeconds - *seconds : *seconds - nowSeconds;
    if (skew > kTimestampWindow.count()) return false;
    // The timestamp goes in as the text that was sent; printing the parsed number again would lose
    // leading zeros and give another digest.
    const Digest expected = Hmac(secret_, *timestamp, request.body);
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so the delay of the answer does
    // not tell how much of a guessed signature was right.
    return CRYPTO_memcmp(expected.data(), given->data(), kDigestBytes) == 0;
}

HttpResponse PaymentProvider::HandleCallback(const HttpRequest& request) const {
    if (request.method != "POST") {
        HttpResponse refused = Answer(405, "the payment callback is posted to");
        refused.headers.emplace_back("Allow", "POST");
        return refused;
    }
    // The signature first: nothing of an unsigned body is looked at.
    if (!Authentic(request)) return Answer(401, "the signature or its timestamp is not valid");
    const std::optional<std::string> type = request.Header("content-type");
    if (!type || !type->starts_with("application/x-www-form-urlencoded")) {
        return Answer(415, "the body must be a form (application/x-www-form-urlencoded)");
    }
    // A body that does not parse leaves all the fields absent, so the one check below gives it the
    // same 400 as a missing or malformed field.
    const std::optional<FormValues> form = ParseForm(request.body);
    const std::optional<std::string> id = form ? SingleValue(*form, "transaction_id") : std::nullopt;
    const std::optional<std::string> gameId = form ? SingleValue(*form, "game_id") : std::nullopt;
    const std::optional<std::string> amountText = form ? SingleValue(*form, "amount") : std::nullopt;
    const std::optional<std::int64_t> amount = amountText ? ParsePaymentAmount(*amountText) : std::nullopt;
    if (!id || !IsTransactionId(*id) || !gameId || !IsPlayerId(*gameId) || !amount) {
        return Answer(400, "the body needs one transaction_id, game_id and amount, each valid");
    }
    try {
        // A retry brings the same id and so the same key, and recordedNow tells the two cases
        // apart; both answer 200, which tells the provider that the report has arrived.
        const wallet::PaymentRecord record =
            wallet_.RecordPaymentOnce(std::string(kKeyPrefix) + *id, *gameId, CoinsForAmount(*amount), WebPages::kPaidStatus);
        return Answer(200, record.recordedNow ? "recorded" : "recorded already");
    } catch (const wallet::WalletRefusal& refusal) {
        return Answer(409, refusal.what());
    } catch (const std::exception&) {
        // The exception's text stays out of this answer, unlike that of a WalletRefusal.
        return Answer(503, "the wallet did not answer; send the report again");
    }
}

std::unique_ptr<PaymentProvider> MakePaymentProvider(const DeploymentSettings& settings, wallet::WalletStore& wallet) {
    if (settings.paymentProviderSecret.empty()) return nullptr;
    // The provider copies the secret but keeps a reference to the wallet, which must outlive it.
    return std::make_unique<PaymentProvider>(wallet, settings.paymentProviderSecret);
}

Outcome CheckPaymentSetup(const DeploymentSettings& settings, bool allowStandIn) {
    const std::size_t length = settings.paymentProviderSecret.size();
    if (length == 0) {
        if (allowStandIn) return Outcome::Ok();
        return Outcome::Failed(
            "no payment provider is configured (paymentProviderSecret is empty): the payment page would be the "
            "stand-in, which adds coins without charging anything; configure the provider's secret, or start with "
            "--allow-payment-stand-in for a test deployment");
    }
    // With a minimum of 32, a secret of 31 characters is refused even when allowStandIn is set.
    if (length < PaymentProvider::kMinSecretLength) {
        return Outcome::Failed("paymentProviderSecret is too short: it needs at least " +
                               std::to_string(PaymentProvider::kMinSecretLength) + " characters");
    }
    return Outcome::Ok();
}

}  // namespace tavorin::server
