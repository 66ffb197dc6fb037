// tavorin-admin: the operator's tool for the wallet database of a deployment.
#include "app/AdminTool.h"
#include "app/ProgramOptions.h"
#include "app/WalletConnection.h"
#include "platform/Random.h"
#include "platform/TextEscape.h"
#include "services/WalletStore.h"

#include <cstdio>
#include <exception>

// Settles which wallet is meant before touching a database, brings its schema up to date and then
// hands over to the command. A bad command line or setting exits with 2, a failed schema step with
// 1, and otherwise the command's own result is the exit code.
int main(int argc, char** argv) {
    using namespace tavorin;
    const ProgramInfo info{
        "tavorin-admin",
        "Reads and settles the wallet database: balances, pending cash-outs, payments.",
        "COMMAND [options]",
        {{"player ID", "show the wallet rows of the player with backend id ID"},
         {"pending", "list the cash-outs that await payment"},
         {"settle ROW RUPEES [--status S]",
          "mark pending cash-out ROW as paid (status S, default 1, not 0) if it still holds RUPEES, the amount pending "
          "showed"},
         {"payment ID COINS [--key K]",
          "record a paid payment of COINS coins for player ID once under key K; without K a fresh key is printed "
          "first, to run the same payment again with when the outcome is unknown"},
         {"--local-wallet", "work on this user's local wallet (the client's when connString is empty)"}}};
    CommandLine command;
    if (const auto exit = ParseCommandLine(argc, argv, info, command)) return *exit;
    auto& args = command.arguments;
    // Taken out before the empty test, so --local-wallet alone still counts as no command, and the
    // command never sees the flag.
    const bool localWallet = TakeFlag(args, "--local-wallet");
    if (args.empty()) {
        std::fprintf(stderr, "tavorin-admin: a command is needed (see --help)\n");
        return 2;
    }

    std::string error;
    const WalletConnectionFactory connect = OperatorWalletConnections(command, localWallet, error);
    if (!connect) {
        std::fprintf(stderr, "tavorin-admin: %s (see --help)\n", error.c_str());
        return 2;
    }
    // Declared before the store, which is built on it, so it is destroyed after it.
    SystemRandom keys;
    wallet::WalletStore database(connect, keys);
    try {
        database.ApplySchema();
    } catch (const std::exception& failure) {
        // The exception text may carry bytes from outside the program, so it is escaped before it
        // reaches the terminal.
        std::fprintf(stderr, "tavorin-admin: %s\n", EscapeForTerminal(failure.what()).c_str());
        return 1;
    }
    return RunAdminCommand(args, database, keys);
}
