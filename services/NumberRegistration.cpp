/*
 * Confirms a mobile number in two steps, over a table of codes and a table of tickets. SendCode
 * stores a hashed code and sends the plain one by SMS; CheckCode trades a matching code for a
 * ticket; SpendTicket uses that ticket up. CheckCode and SpendTicket settle parallel calls by the
 * number of rows their DELETE removed, so only the call that removed the row succeeds.
 */
#include "services/NumberRegistration.h"

#include "services/AccountOutbox.h"
#include "services/SecretHash.h"

#include <chrono>

namespace tavorin {

std::int64_t NumberRegistration::SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool NumberRegistration::IsMobileNumber(std::string_view text) {
    if (text.size() != 10) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// An empty clock is replaced by the system one, since calling an empty std::function would throw.
NumberRegistration::NumberRegistration(sql::SqlConnection& connection, Clock clock)
    : db_(connection), clock_(clock ? std::move(clock) : Clock(SystemSeconds)) {}

bool NumberRegistration::SendCode(const std::string& number, AccountOutbox& outbox) {
    if (!IsMobileNumber(number)) return false;
    // Both limits have four digits, so the text needs no padding and passes the length test in
    // CheckCode.
    const std::string code = std::to_string(secret_hash::RandomNumber(kLowestCode, kHighestCode));
    const std::string hash = secret_hash::Hash(code);
    {
        // The old code goes and the new one arrives in one commit. The block ends the transaction
        // before the SMS is sent, so it is not held open during the sending.
        sql::Transaction transaction(db_);
        db_.Execute("DELETE FROM registration_codes WHERE mobile = ?", {number});
        db_.Execute("INSERT INTO registration_codes (mobile, code_hash, expires, failures) VALUES (?, ?, ?, 0)",
                    {number, hash, clock_() + kCodeLifetimeSeconds});
        transaction.Commit();
    }
    outbox.SendSms(number, "Your Tavorin code is " + code + ". It is valid for 10 minutes.");
    return true;
}

NumberRegistration::CodeCheck NumberRegistration::CheckCode(const std::string& number, const std::string& code) {
    CodeCheck check;
    if (!IsMobileNumber(number)) return check;
    const sql::Result found =
        db_.Execute("SELECT code_hash, expires, failures FROM registration_codes WHERE mobile = ?", {number});
    if (found.Empty()) return check;
    const std::string hash = found.At(0).Text("code_hash");
    // A code stored at second 1000 expires at 1600: it still passes at 1599 and is refused at
    // 1600.
    if (found.At(0).Int("expires") <= clock_() || found.At(0).Int("failures") >= kWrongCodesAllowed) {
        // Matching the hash too spares a newer code that SendCode may have stored since the read.
        db_.Execute("DELETE FROM registration_codes WHERE mobile = ? AND code_hash = ?", {number, hash});
        return check;
    }
    // Only four-digit texts can be the code; anything else is simply wrong (and still counts).
    const bool plausible = code.size() == 4 && code.find_first_not_of("0123456789") == std::string::npos;
    if (plausible && secret_hash::Verify(hash, code)) {
        // Used up under the hash it was read with: of two checks at once, one gets the ticket.
        if (db_.Execute("DELETE FROM registration_codes WHERE mobile = ? AND code_hash = ?", {number, hash})
                .affectedRows != 1) {
            return check;
        }
        // The plain ticket goes to the caller only; the table gets its digest, which TicketValid
        // and SpendTicket compute again for their lookup.
        check.ticket = secret_hash::RandomHex(kTicketBytes);
        db_.Execute("INSERT INTO registration_tickets (ticket_hash, mobile, expires) VALUES (?, ?, ?)",
                    {secret_hash::Digest(check.ticket), number, clock_() + kTicketLifetimeSeconds});
        check.result = CodeCheck::Result::Confirmed;
        return check;
    }
    // Set before the outcome is known, so the fifth wrong code reports Expired with wrongGuess
    // true.
    check.wrongGuess = true;
    // Adding in SQL, not to the count read above, keeps parallel wrong codes from overwriting each
    // other's count.
    db_.Execute("UPDATE registration_codes SET failures = failures + 1 WHERE mobile = ? AND code_hash = ?",
                {number, hash});
    const sql::Result after =
        db_.Execute("SELECT failures FROM registration_codes WHERE mobile = ? AND code_hash = ?", {number, hash});
    // With four failures stored, this guess makes five: the row goes and the result stays Expired.
    // An empty answer means the code was replaced or removed meanwhile.
    if (after.Empty() || after.At(0).Int("failures") >= kWrongCodesAllowed) {
        db_.Execute("DELETE FROM registration_codes WHERE mobile = ? AND code_hash = ?", {number, hash});
        return check;  // that was the last guess this code allows
    }
    check.result = CodeCheck::Result::Wrong;
    return check;
}

bool NumberRegistration::TicketValid(const std::string& number, const std::string& ticket) {
    if (ticket.empty() || !IsMobileNumber(number)) return false;
    return !db_.Execute("SELECT mobile FROM registration_tickets WHERE ticket_hash = ? AND mobile = ? AND expires > ?",
                        {secret_hash::Digest(ticket), number, clock_()})
                .Empty();
}

bool NumberRegistration::SpendTicket(const std::string& number, const std::string& ticket) {
    if (ticket.empty() || !IsMobileNumber(number)) return false;
    // One clock reading serves both statements, so purge and expiry test agree on which tickets
    // are still valid.
    const std::int64_t now = clock_();
    db_.Execute("DELETE FROM registration_tickets WHERE expires <= ?", {now});
    return db_.Execute("DELETE FROM registration_tickets WHERE ticket_hash = ? AND mobile = ? AND expires > ?",
                       {secret_hash::Digest(ticket), number, now})
               .affectedRows == 1;
}

}  // namespace tavorin
