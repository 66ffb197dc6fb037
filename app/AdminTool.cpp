/*
 * Runs one operator command on the wallet database: show a player, list pending cash-outs, settle
 * one, or record a payment. RunAdminCommand picks the command by its verb and argument count, and
 * the command's return value is the exit code: 0 for done, 1 for refused or failed, 2 for wrong
 * usage. The two writing commands guard against stale or repeated input: settle carries the amount
 * the operator saw in the pending list, and a payment carries a key under which it is recorded at
 * most once.
 */
#include "app/AdminTool.h"

#include "app/ProgramOptions.h"
#include "platform/Random.h"
#include "platform/TextEscape.h"
#include "services/WalletStore.h"

#include <exception>
#include <stdexcept>

namespace tavorin {
namespace {

// Returns the exit code so that callers can write return Usage(...). The messages are fixed texts
// that never repeat an argument, so they are not escaped.
int Usage(const AdminOutput& output, const std::string& message) {
    std::fprintf(output.err, "tavorin-admin: %s (see --help)\n", message.c_str());
    return 2;
}

// The whole text must be the number: for "12abc" stoll reads 12 and sets used to 2, which differs
// from the size 5, so the result is empty. Empty text and values beyond long long make stoll throw
// and end the same way. Negative numbers and leading spaces pass, so callers check the range
// themselves.
std::optional<long long> WholeNumber(const std::string& text) {
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        if (used != text.size()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Every text a player (or the page, or a command line) put in the database is shown escaped:
// a line feed in a nickname would otherwise forge a row of its own, and escape sequences would
// reach the operator's terminal.
std::string Shown(const std::string& text) { return EscapeForTerminal(text); }

// An id without a row is an answer, not a failure, so it also returns 0.
int ShowPlayer(const std::string& id, wallet::WalletStore& database, const AdminOutput& output) {
    const auto rows = database.PlayerRows(id);
    if (rows.empty()) std::fprintf(output.out, "no wallet row for %s\n", Shown(id).c_str());
    for (const auto& row : rows) {
        // The casts match %lld whatever integer types the row uses. The temporary strings from
        // Shown live until the end of the whole call, so their c_str() pointers stay valid while
        // fprintf runs.
        std::fprintf(output.out, "row %lld: %s nickname \"%s\" e-mail %s mobile %s coins %lld first cash-out %s\n",
                     static_cast<long long>(row.rowId), Shown(row.playFabId).c_str(), Shown(row.nickname).c_str(),
                     Shown(row.email).c_str(), Shown(row.mobile).c_str(), static_cast<long long>(row.coins),
                     row.firstTransaction ? "done" : "not yet");
    }
    return 0;
}

// Prints the row number and the amount that settle asks for.
int ShowPending(wallet::WalletStore& database, const AdminOutput& output) {
    const auto rows = database.PendingCashouts();
    if (rows.empty()) std::fprintf(output.out, "no pending cash-out\n");
    for (const auto& row : rows) {
        std::fprintf(output.out, "row %lld: mobile %s player %s (\"%s\") Rs. %s\n", static_cast<long long>(row.rowId),
                     Shown(row.mobile).c_str(), Shown(row.playFabId).c_str(), Shown(row.nickname).c_str(),
                     wallet::FormatRupees(row.amount).c_str());
    }
    return 0;
}

// Needs 3 or 5 arguments, which RunAdminCommand has checked; with fewer, begin() + 3 would pass
// the end.
int Settle(const std::vector<std::string>& args, wallet::WalletStore& database, const AdminOutput& output) {
    ArgumentReader reader({args.begin() + 3, args.end()});
    // Without the option the status is 1. The limits keep the value within a 32-bit int, so the
    // later cast to int does not change it.
    const auto status = args.size() == 5 ? reader.Number("--status", -2147483647, 2147483647) : 1;
    if (!status || *status == 0) return Usage(output, "--status takes a whole number other than 0");
    const auto row = WholeNumber(args[1]);
    if (!row) return Usage(output, "settle takes a row number");
    const auto amount = wallet::ParseRupees(args[2]);
    if (!amount || *amount <= 0) {
        return Usage(output, "settle takes the rupees that pending shows for the row, such as 17.85");
    }
    // The amount goes along so that a row which grew in the meantime is not settled by mistake: if
    // pending showed 17.85 and the row now holds 27.85, the result is AmountChanged and the
    // operator has to look again.
    const wallet::Settlement settlement = database.SettleCashout(*row, *amount, static_cast<int>(*status));
    switch (settlement.result) {
        case wallet::Settlement::Result::Settled:
            std::fprintf(output.out, "settled row %lld (Rs. %s) with status %lld\n", *row,
                         wallet::FormatRupees(*amount).c_str(), static_cast<long long>(*status));
            return 0;
        // This and the next two results come from a well-formed command that the data did not
        // allow, so they return 1 rather than the usage code 2.
        case wallet::Settlement::Result::NoSuchRow:
            std::fprintf(output.err, "tavorin-admin: no cash-out row %lld; nothing settled\n", *row);
            return 1;
        case wallet::Settlement::Result::AlreadySettled:
            std::fprintf(output.err, "tavorin-admin: row %lld was settled before (status %d); nothing settled\n", *row,
                         settlement.status);
            return 1;
        case wallet::Settlement::Result::AmountChanged:
            std::fprintf(output.err,
                         "tavorin-admin: row %lld now holds Rs. %s, not Rs. %s: more was requested since; nothing "
                         "settled (run pending again)\n",
                         *row, wallet::FormatRupees(settlement.amount).c_str(), wallet::FormatRupees(*amount).c_str());
            return 1;
    }
    // Reached only with a result that no case names; it counts as a failure, so an unknown outcome
    // is not taken for a settlement.
    return 1;
}

// Records the payment under a key, given or newly made, and on an unclear failure looks the key up
// to find out whether the write went through.
int RecordPayment(const std::vector<std::string>& args, wallet::WalletStore& database, Random& keys,
                  const AdminOutput& output) {
    const std::string& player = args[1];
    const std::string shownPlayer = Shown(player);
    const auto coins = WholeNumber(args[2]);
    if (!coins || *coins < 1 || *coins > wallet::kMaxPaymentCoins) {
        return Usage(output, "payment takes a whole number of coins from 1 to " + std::to_string(wallet::kMaxPaymentCoins));
    }
    ArgumentReader reader({args.begin() + 3, args.end()});
    std::string key;
    if (args.size() == 5) {
        const auto given = reader.Value("--key");
        if (!given || given->empty() || given->size() > wallet::kMaxPaymentKeyLength) {
            return Usage(output, "--key takes the payment's key, 1 to 64 characters");
        }
        key = *given;
    } else {
        // Printed before the write, so that an operator whose answer gets lost has the key to
        // run the same payment again with.
        key = MakeHexToken(keys, 16);
        std::fprintf(output.out, "payment key %s\n", key.c_str());
        // Output to a file or pipe is usually buffered; without the flush the key could be lost if
        // the program died during the write.
        std::fflush(output.out);
    }
    // The retry command names the key in both cases, because a rerun without --key would make a
    // new key and could record the payment a second time.
    const std::string again = "tavorin-admin payment " + shownPlayer + " " + args[2] + " --key " + Shown(key);
    try {
        // A key already in the database gives back its earlier row with recordedNow false. That
        // also returns 0, since the payment is there either way and repeating the command does no
        // harm.
        const wallet::PaymentRecord record = database.RecordPaymentOnce(key, player, *coins);
        if (record.recordedNow) {
            std::fprintf(output.out, "recorded payment row %lld: %lld coins for %s\n",
                         static_cast<long long>(record.rowId), *coins, shownPlayer.c_str());
        } else {
            std::fprintf(output.out, "payment %s was recorded before as row %lld: %lld coins for %s; nothing recorded now\n",
                         Shown(key).c_str(), static_cast<long long>(record.rowId), *coins, shownPlayer.c_str());
        }
        return 0;
    } catch (const wallet::WalletRefusal& refusal) {
        // A refusal is a definite no, so there is no lookup by key and no retry command.
        std::fprintf(output.err, "tavorin-admin: %s; nothing recorded\n", Shown(refusal.what()).c_str());
        return 1;
    } catch (const std::exception& failure) {
        // The write may have reached the database with its answer lost: ask by the key.
        try {
            // A row under this key shows that the write arrived although its answer did not, so
            // the command reports success.
            if (const auto found = database.FindPayment(key)) {
                std::fprintf(output.out, "recorded payment row %lld: %lld coins for %s\n",
                             static_cast<long long>(found->rowId), *coins, shownPlayer.c_str());
                return 0;
            }
            std::fprintf(output.err, "tavorin-admin: %s; the payment was not recorded (to try again: %s)\n",
                         Shown(failure.what()).c_str(), again.c_str());
        } catch (const std::exception&) {
            // The lookup failed as well, so neither outcome may be claimed. The text shown is that
            // of the first failure, the write's.
            std::fprintf(output.err,
                         "tavorin-admin: %s; the outcome is unknown: the payment may or may not have been recorded. "
                         "Once the database answers, run %s: it records the payment at most once\n",
                         Shown(failure.what()).c_str(), again.c_str());
        }
        return 1;
    }
}

}  // namespace

// Verb and argument count are tested together, so the commands can index args without checks of
// their own. Settle with 4 arguments, such as --status without its value, matches no line and ends
// in the usage message.
int RunAdminCommand(const std::vector<std::string>& args, wallet::WalletStore& database, Random& keys,
                    AdminOutput output) {
    if (args.empty()) return Usage(output, "a command is needed");
    const std::string& verb = args[0];
    try {
        if (verb == "player" && args.size() == 2) return ShowPlayer(args[1], database, output);
        if (verb == "pending" && args.size() == 1) return ShowPending(database, output);
        if (verb == "settle" && (args.size() == 3 || args.size() == 5)) return Settle(args, database, output);
        if (verb == "payment" && (args.size() == 3 || args.size() == 5)) return RecordPayment(args, database, keys, output);
        return Usage(output, "unknown command or wrong arguments");
    } catch (const std::exception& failure) {
        // Catches what a command lets through, such as a failed database read in player or
        // pending, and turns it into a message and exit code 1.
        std::fprintf(output.err, "tavorin-admin: %s\n", Shown(failure.what()).c_str());
        return 1;
    }
}

}  // namespace tavorin
