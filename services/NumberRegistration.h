#pragma once
// The confirmation of a mobile number, on the player store's database (its tables are part of
// the player store's schema, kPlayerStoreSchema).
//
// A code is drawn here from the operating system's generator (uniform over 1000..9998), sent
// through the outbox and kept only as a salted hash (Argon2id) with its expiry; a new code for
// a number replaces the old one. A matching code is used up and yields a registration ticket:
// 32 random bytes in hexadecimal, of which only the digest is kept, valid for one sign-in or
// registration of that number within kTicketLifetimeSeconds. Five wrong codes, an expired
// code or a used one all mean a new code must be requested.
//
// Synchronous; the hashing makes CheckCode and SendCode slow on purpose, so they run on a
// worker. Throws sql::SqlError for database failures and OutboxError when the code cannot be
// sent.

#include "platform/sql/SqlConnection.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tavorin {

class AccountOutbox;

class NumberRegistration {
public:
    // Seconds since 1970.
    using Clock = std::function<std::int64_t()>;
    static std::int64_t SystemSeconds();

    static constexpr int kLowestCode = 1000;
    static constexpr int kHighestCode = 9998;
    static constexpr std::int64_t kCodeLifetimeSeconds = 10 * 60;
    static constexpr std::int64_t kTicketLifetimeSeconds = 10 * 60;
    static constexpr int kWrongCodesAllowed = 5;
    static constexpr std::size_t kTicketBytes = 32;

    // Exactly ten ASCII digits.
    static bool IsMobileNumber(std::string_view text);

    explicit NumberRegistration(sql::SqlConnection& connection, Clock clock = SystemSeconds);

    // Draws a code for `number`, replacing any earlier one, and sends it. False (nothing sent,
    // nothing written) when `number` is not a mobile number.
    bool SendCode(const std::string& number, AccountOutbox& outbox);

    struct CodeCheck {
        enum class Result { Confirmed, Wrong, Expired };
        Result result = Result::Expired;
        std::string ticket;       // when Confirmed
        bool wrongGuess = false;  // a code was waiting and this was not it (the fifth is Expired)
    };
    CodeCheck CheckCode(const std::string& number, const std::string& code);

    // Whether `ticket` is an unspent, unexpired ticket of `number` (it stays unspent).
    bool TicketValid(const std::string& number, const std::string& ticket);
    // Spends `ticket` of `number`: true once, for a valid ticket. Runs inside the caller's
    // transaction when there is one, so the ticket comes back if that rolls back.
    bool SpendTicket(const std::string& number, const std::string& ticket);

private:
    sql::SqlConnection& db_;
    Clock clock_;
};

}  // namespace tavorin
