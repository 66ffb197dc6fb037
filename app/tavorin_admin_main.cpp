// tavorin-admin: the operator's tool for the wallet database of a deployment.
#include "app/ProgramOptions.h"
#include "app/WalletConnection.h"
#include "platform/Random.h"
#include "services/WalletStore.h"

#include <cstdio>
#include <exception>

namespace {

using namespace tavorin;

int Usage(const char* message) {
    std::fprintf(stderr, "tavorin-admin: %s (see --help)\n", message);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const ProgramInfo info{
        "tavorin-admin",
        "Reads and settles the wallet database: balances, pending cash-outs, payments.",
        "COMMAND [options]",
        {{"player ID", "show the wallet rows of the player with backend id ID"},
         {"pending", "list the cash-outs that await payment"},
         {"settle ROW [--status S]", "mark pending cash-out ROW as paid (status S, default 1, not 0)"},
         {"payment ID COINS", "record a paid payment of COINS coins for player ID"},
         {"--local-wallet", "work on this user's local wallet (the client's when connString is empty)"}}};
    CommandLine command;
    if (const auto exit = ParseCommandLine(argc, argv, info, command)) return *exit;
    auto& args = command.arguments;
    const bool localWallet = TakeFlag(args, "--local-wallet");
    if (args.empty()) return Usage("a command is needed");

    std::string error;
    const WalletConnectionFactory connect = OperatorWalletConnections(command, localWallet, error);
    if (!connect) return Usage(error.c_str());
    SystemRandom keys;
    wallet::WalletStore database(connect, keys);
    try {
        database.ApplySchema();
        const std::string& verb = args[0];
        if (verb == "player" && args.size() == 2) {
            const auto rows = database.PlayerRows(args[1]);
            if (rows.empty()) std::printf("no wallet row for %s\n", args[1].c_str());
            for (const auto& row : rows) {
                std::printf("row %lld: %s nickname \"%s\" e-mail %s mobile %s coins %lld first cash-out %s\n",
                            static_cast<long long>(row.rowId), row.playFabId.c_str(), row.nickname.c_str(),
                            row.email.c_str(), row.mobile.c_str(), static_cast<long long>(row.coins),
                            row.firstTransaction ? "done" : "not yet");
            }
            return 0;
        }
        if (verb == "pending" && args.size() == 1) {
            const auto rows = database.PendingCashouts();
            if (rows.empty()) std::printf("no pending cash-out\n");
            for (const auto& row : rows) {
                std::printf("row %lld: mobile %s player %s (%s) Rs. %s\n", static_cast<long long>(row.rowId),
                            row.mobile.c_str(), row.playFabId.c_str(), row.nickname.c_str(),
                            wallet::FormatRupees(row.amount).c_str());
            }
            return 0;
        }
        if (verb == "settle" && (args.size() == 2 || args.size() == 4)) {
            ArgumentReader reader({args.begin() + 1, args.end()});
            const auto status = args.size() == 4 ? reader.Number("--status", -2147483647, 2147483647) : 1;
            if (!status || *status == 0) return Usage("--status takes a whole number other than 0");
            long long row = 0;
            try {
                std::size_t used = 0;
                row = std::stoll(args[1], &used);
                if (used != args[1].size()) throw std::invalid_argument("row");
            } catch (const std::exception&) {
                return Usage("settle takes a row number");
            }
            if (!database.SettleCashout(row, static_cast<int>(*status))) {
                std::fprintf(stderr, "tavorin-admin: no cash-out row %lld\n", row);
                return 1;
            }
            std::printf("settled row %lld with status %lld\n", row, static_cast<long long>(*status));
            return 0;
        }
        if (verb == "payment" && args.size() == 3) {
            long long coins = 0;
            try {
                std::size_t used = 0;
                coins = std::stoll(args[2], &used);
                if (used != args[2].size() || coins <= 0) throw std::invalid_argument("coins");
            } catch (const std::exception&) {
                return Usage("payment takes a positive whole number of coins");
            }
            const auto row = database.RecordPayment(args[1], coins);
            std::printf("recorded payment row %lld: %lld coins for %s\n", static_cast<long long>(row), coins,
                        args[1].c_str());
            return 0;
        }
        return Usage("unknown command or wrong arguments");
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tavorin-admin: %s\n", failure.what());
        return 1;
    }
}
