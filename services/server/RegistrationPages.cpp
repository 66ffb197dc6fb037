/*
 * Turns each registration or password-reset request into one response, working on a database
 * connection opened for that request. Handle sends the reset path to ResetPage and the other
 * paths, POST only, to Service; an exception from either becomes a 503. Both build their
 * PlayerStore with StoreSetup, whose once-flag keeps the schema work to a single successful run.
 * Requests share only the outbox, the clocks, that flag and the guess throttle, which the code
 * check alone uses.
 */
#include "services/server/RegistrationPages.h"

#include "platform/sql/SqlConnection.h"
#include "services/AccountOutbox.h"
#include "services/PlayerStore.h"

#include <exception>

namespace tavorin::server {
namespace {

HttpResponse Text(int status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = std::move(body);
    // The answers carry tickets and addresses: no cache keeps them.
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

HttpResponse Page(int status, std::string_view title, const std::string& body) {
    HttpResponse response = HtmlPage(status, title, body);
    // The token is in the address: no cache keeps the page, no link hands it on.
    response.headers.emplace_back("Cache-Control", "no-store");
    response.headers.emplace_back("Referrer-Policy", "no-referrer");
    return response;
}

// HTTP expects a 405 to name the methods that would work, hence the Allow header on an empty body.
HttpResponse MethodNotAllowed(std::string_view allow) {
    HttpResponse refused = Text(405, "");
    refused.headers.emplace_back("Allow", std::string(allow));
    return refused;
}

// The token goes into a hidden field so that the POST brings it back in its body. It comes
// straight from the request, so it is escaped before it enters the attribute. The password fields
// get no value, so a refused attempt does not send the typed passwords back.
std::string ResetForm(const std::string& token, std::string_view problem) {
    std::string html;
    if (!problem.empty()) html += "<p><strong>" + EscapeHtml(problem) + "</strong></p>\n";
    html += "<form method=\"post\" action=\"/reset-password\">\n"
            "<input type=\"hidden\" name=\"token\" value=\"" + EscapeHtml(token) + "\">\n"
            "<p><label>New password <input type=\"password\" name=\"password\" minlength=\"6\" maxlength=\"128\" "
            "required></label></p>\n"
            "<p><label>Repeat it <input type=\"password\" name=\"password2\" minlength=\"6\" maxlength=\"128\" "
            "required></label></p>\n"
            "<p><button type=\"submit\">Set the password</button></p>\n</form>";
    return html;
}

constexpr std::string_view kLinkGone =
    "<p>This link is not valid or has expired. Ask for a new e-mail from the game's sign-in screen.</p>";

}  // namespace

RegistrationPages::RegistrationPages(Connect connect, AccountOutbox& outbox, NumberRegistration::Clock clock,
                                     LoginThrottle::Clock throttleClock)
    : connect_(std::move(connect)), outbox_(outbox), clock_(std::move(clock)), guesses_(std::move(throttleClock)) {}

// Only the path decides: a known path with the wrong method still belongs here and gets its 405
// from Handle.
bool RegistrationPages::Handles(const HttpRequest& request) {
    return request.path == kNumberCheckPath || request.path == kSendCodePath || request.path == kCheckCodePath ||
           request.path == kEmailPath || request.path == kResetPath;
}

HttpResponse RegistrationPages::Handle(const HttpRequest& request) {
    try {
        // Chosen before the POST-only rule, because the reset page also answers GET and HEAD and
        // checks its method itself.
        if (request.path == kResetPath) return ResetPage(request);
        if (request.method != "POST") return MethodNotAllowed("POST");
        return Service(request);
    } catch (const std::exception&) {
        // The database's or the outbox's own message stays here: it may name the server.
        if (request.path == kResetPath) {
            return Page(503, "Not available", "<p>The service is not available just now. Try again later.</p>");
        }
        // The body repeats what the service says when it has nothing to give, so a client that
        // reads only the body still meets a value it knows.
        return Text(503, request.path == kEmailPath ? "" : "0");
    }
}

AccountSetup RegistrationPages::StoreSetup() {
    // A failure throws out of call_once, which then runs again for the next request.
    std::call_once(schema_, [this] {
        const std::unique_ptr<sql::SqlConnection> connection = connect_();
        // Constructing the store with the default setup is what applies the schema; the object has
        // no other use. Requests that arrive meanwhile wait in call_once, so schemaApplied is not
        // claimed before the work is done.
        PlayerStore applying(*connection);
    });
    AccountSetup setup;
    setup.clock = clock_;
    setup.schemaApplied = true;
    return setup;
}

HttpResponse RegistrationPages::Service(const HttpRequest& request) {
    const std::optional<FormValues> form = ParseForm(request.body);
    // A body that does not parse and a field without a value both end as empty text, which then
    // takes the same path as typed input.
    const std::string number = form ? SingleValue(*form, "mobilePost").value_or("") : "";
    const std::unique_ptr<sql::SqlConnection> connection = connect_();
    PlayerStore store(*connection, StoreSetup());
    NumberRegistration registration(*connection, clock_);

    if (request.path == kNumberCheckPath) return Text(200, store.NumberHasAccount(number) ? "1" : "0");
    if (request.path == kSendCodePath) return Text(200, registration.SendCode(number, outbox_) ? "1" : "0");
    if (request.path == kCheckCodePath) {
        const std::string code = form ? SingleValue(*form, "otpPost").value_or("") : "";
        const std::string key = "number:" + number;
        // Asked before CheckCode, so a guess for a held number is not compared at all, not even a
        // correct one.
        if (!guesses_.Allowed(key)) return Text(200, "expired");
        const NumberRegistration::CodeCheck check = registration.CheckCode(number, code);
        // The flag, not the result, decides what counts against the number; the answer below
        // follows the result.
        if (check.wrongGuess) guesses_.Failed(key);
        switch (check.result) {
            case NumberRegistration::CodeCheck::Result::Confirmed: return Text(200, check.ticket);
            case NumberRegistration::CodeCheck::Result::Wrong: return Text(200, "0");
            case NumberRegistration::CodeCheck::Result::Expired: break;
        }
        return Text(200, "expired");
    }
    // kEmailPath
    const std::string ticket = form ? SingleValue(*form, "ticketPost").value_or("") : "";
    if (!registration.TicketValid(number, ticket)) return Text(200, "");
    return Text(200, store.EmailOfNumber(number));
}

HttpResponse RegistrationPages::ResetPage(const HttpRequest& request) {
    const bool read = request.method == "GET" || request.method == "HEAD";
    if (!read && request.method != "POST") return MethodNotAllowed("GET, HEAD, POST");
    // A read takes the token from the address, a submitted form from the body; the query of a POST
    // is ignored.
    const std::optional<FormValues> form = ParseForm(read ? request.query : request.body);
    const std::string token = form ? SingleValue(*form, "token").value_or("") : "";
    const std::unique_ptr<sql::SqlConnection> connection = connect_();
    PlayerStore store(*connection, StoreSetup());
    if (read) {
        if (!store.RecoveryTokenValid(token)) return Page(410, "Link expired", std::string(kLinkGone));
        return Page(200, "Choose a new password", ResetForm(token, ""));
    }
    const std::string password = form ? SingleValue(*form, "password").value_or("") : "";
    const std::string again = form ? SingleValue(*form, "password2").value_or("") : "";
    // The token is checked before the passwords, so a dead link gets the 410 rather than a form
    // that could not succeed.
    if (!store.RecoveryTokenValid(token)) return Page(410, "Link expired", std::string(kLinkGone));
    if (password != again) return Page(400, "Choose a new password", ResetForm(token, "The two passwords differ."));
    // The form's minlength and maxlength bind only a browser; this check decides. It counts bytes,
    // so a letter encoded in two bytes counts twice.
    if (password.size() < PlayerStore::kMinPasswordBytes || password.size() > PlayerStore::kMaxPasswordBytes) {
        return Page(400, "Choose a new password", ResetForm(token, "The password must have 6 to 128 characters."));
    }
    try {
        // The token can be spent or run out between the check above and this call, for instance
        // when the form is sent twice; the store's refusal then reads as a dead link. Other
        // exceptions go on to Handle's 503.
        store.ResetPassword(token, password);
    } catch (const PlayerStoreError&) {
        return Page(410, "Link expired", std::string(kLinkGone));
    }
    return Page(200, "Password set",
                "<p>Your new password is set. Sign in with your e-mail address and the new password.</p>");
}

}  // namespace tavorin::server
