#pragma once
// The registration web service and the password-reset page, as requests to responses, over
// the player store's database:
//
//   POST /ziro-register.php  mobilePost            "1" when the number has an account, else "0"
//   POST /Insert_User.php    mobilePost            draws and sends a new code: "1", or "0" for
//                                                  a text that is not a ten-digit number (an
//                                                  "otpPost" the client sends is ignored)
//   POST /check-otp.php      mobilePost, otpPost   the registration ticket of a matching code,
//                                                  "0" for a wrong one, "expired" when a new
//                                                  code must be requested
//   POST /getsemail.php      mobilePost, ticketPost  the e-mail address of the number's account
//                                                  when the ticket is valid for that number (it
//                                                  stays unspent), "" otherwise
//   GET  /reset-password?token=…                   the new-password form of a recovery e-mail
//   POST /reset-password (token, password, password2)  sets the password (6 to 128 characters),
//                                                  spends the token
//
// The four service answers are text/plain. Nothing here ever answers with a code: the code
// goes to the number's SMS outbox only, and a ticket only to the one who typed the code.
//
// Wrong codes are also counted per number across codes (LoginThrottle): five codes of five
// wrong guesses each would otherwise give a guesser a fresh chance every few requests. While a
// number is held, its code checks answer "expired" whatever was typed.
//
// Every request opens its own connection (the factory's) and closes it when answered, so
// Handle() may run on several threads at once; all of it may wait on the database and on the
// hashing, so every request here belongs on the server's slow lane (Handles).

#include "services/LoginThrottle.h"
#include "services/PlayerStore.h"
#include "services/NumberRegistration.h"
#include "services/server/HttpMessage.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace tavorin {
class AccountOutbox;
namespace sql {
class SqlConnection;
}
}  // namespace tavorin

namespace tavorin::server {

class RegistrationPages {
public:
    using Connect = std::function<std::unique_ptr<sql::SqlConnection>()>;

    static constexpr std::string_view kNumberCheckPath = "/ziro-register.php";
    static constexpr std::string_view kSendCodePath = "/Insert_User.php";
    static constexpr std::string_view kCheckCodePath = "/check-otp.php";
    static constexpr std::string_view kEmailPath = "/getsemail.php";
    static constexpr std::string_view kResetPath = "/reset-password";

    // `connect` opens a connection to the player store's database; `outbox` sends the codes.
    // Both must outlive the pages. `clock`: seconds since 1970 (null: the system's);
    // `throttleClock`: the guess throttle's (null: the steady clock).
    RegistrationPages(Connect connect, AccountOutbox& outbox, NumberRegistration::Clock clock = {},
                      LoginThrottle::Clock throttleClock = {});

    // Whether the request is one of these pages (the server's slow lane).
    static bool Handles(const HttpRequest& request);
    HttpResponse Handle(const HttpRequest& request);

private:
    HttpResponse Service(const HttpRequest& request);
    HttpResponse ResetPage(const HttpRequest& request);
    // The setup of the store each request makes on its own connection: the schema is applied
    // by the first request's store only.
    AccountSetup StoreSetup();

    Connect connect_;
    AccountOutbox& outbox_;
    NumberRegistration::Clock clock_;
    LoginThrottle guesses_;  // wrong codes, per number
    std::once_flag schema_;
};

}  // namespace tavorin::server
