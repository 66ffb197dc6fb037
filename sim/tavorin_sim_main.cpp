// tavorin-sim: headless matches through the real game code on a manual clock.
#include "app/ProgramOptions.h"
#include "harness/MultiClient.h"
#include "harness/OnlineSim.h"
#include "harness/SimRunner.h"

#include <cstdio>
#include <iostream>

// Reads every option up front, then starts at most one run, testing in a fixed order: replay,
// bench, online, clients, games. The first one present wins and the rest are ignored. Each branch
// fills an options struct with the values given, so a setting left out mostly keeps the struct's
// own default, and hands it to the matching runner, whose result becomes the exit code. A bad or
// unknown argument ends with code 2 and a line on stderr before a run begins.
int main(int argc, char** argv) {
    using namespace tavorin;
    // Feeds the help text only. The ranges are enforced by the reads below and the defaults come
    // from the options structs or the branches, so a change there has to be repeated here by hand.
    const ProgramInfo info{"tavorin-sim",
                           "Plays Ludo matches headless, at full speed, through the game's own code.",
                           "[options]",
                           {{"--games N", "play N all-bot matches through the match controller, checking the board"},
                            {"--seats 2|4", "seats per match (default 4)"},
                            {"--mode classic|master|quick", "rule set (default classic)"},
                            {"--seed S", "seed of the bot lists and first seats (default 1)"},
                            {"--fast", "with --games: the fast path instead of the match controller; with --bench: the fast path only"},
                            {"--quiet", "with --games: the summary only"},
                            {"--replay FILE", "play a scenario file and print the board after every move"},
                            {"--bench", "games and rolls per second of all-bot matches on one core (--games N a line, --mode, --seats, --fast: no controller lines)"},
                            {"--clients N", "with --games: N complete clients over the in-process hub (with --bots B)"},
                            {"--bots B", "with --clients: bot seats beside the clients (default 0)"},
                            {"--online", "guests through the real matchmaking (with --people, --table, --mode, --fee)"},
                            {"--people P", "with --online: people at the table (default 1)"},
                            {"--table two|four|private", "with --online: the table (default four)"},
                            {"--fee F", "with --online: the entry fee (default 10)"}}};
    CommandLine command;
    if (const auto exit = ParseCommandLine(argc, argv, info, command)) return *exit;
    ArgumentReader reader(command.arguments);
    const auto games = reader.Number("--games", 1, 100000000);
    // The range lets 3 through, so the bench and games branches turn it away themselves. The other
    // runs never look at the seat count.
    const auto seats = reader.Number("--seats", 2, 4);
    const auto mode = reader.Value("--mode");
    const auto seed = reader.Number("--seed", 0, 1000000000000LL);
    const bool fast = reader.Flag("--fast");
    const bool quiet = reader.Flag("--quiet");
    const auto replay = reader.Value("--replay");
    const bool bench = reader.Flag("--bench");
    const auto clients = reader.Number("--clients", 1, 4);
    const auto bots = reader.Number("--bots", 0, 3);
    const bool online = reader.Flag("--online");
    const auto people = reader.Number("--people", 1, 4);
    const auto tableName = reader.Value("--table");
    const auto fee = reader.Number("--fee", 1, 1000000);
    // Checked once after all the reads, so a malformed value stops the program even when the
    // chosen run would not have used that option.
    if (!reader.Error().empty()) {
        std::fprintf(stderr, "tavorin-sim: %s (see --help)\n", reader.Error().c_str());
        return 2;
    }
    // Has to follow the last read: an option read further down would still count as left over
    // here.
    if (const std::string left = reader.Leftovers(); !left.empty()) {
        std::fprintf(stderr, "tavorin-sim: %s (see --help)\n", left.c_str());
        return 2;
    }
    if (replay) return sim::RunReplay(*replay, std::cout, std::cerr);
    if (bench) {
        sim::BenchOptions options;
        if (games) options.games = *games;
        if (seats) {
            if (*seats == 3) {
                std::fprintf(stderr, "tavorin-sim: --seats is 2 or 4\n");
                return 2;
            }
            options.seats = static_cast<int>(*seats);
        }
        if (mode) {
            MyGameMode chosen{};
            if (!sim::ParseMode(*mode, chosen)) {
                std::fprintf(stderr, "tavorin-sim: --mode is classic, master or quick\n");
                return 2;
            }
            options.mode = chosen;
        }
        // Zero controller games leaves only the fast path to measure. It is independent of
        // --games, which sets the other count.
        if (fast) options.controllerGames = 0;
        return sim::RunBench(options, std::cout);
    }
    if (online) {
        sim::OnlineOptions options;
        if (people) options.people = static_cast<int>(*people);
        // The parser writes straight into the options. A failed parse returns at once, so a
        // half-set table never reaches the run.
        if (tableName && !sim::ParseTable(*tableName, options.table)) {
            std::fprintf(stderr, "tavorin-sim: --table is two, four or private\n");
            return 2;
        }
        if (mode && !sim::ParseMode(*mode, options.mode)) {
            std::fprintf(stderr, "tavorin-sim: --mode is classic, master or quick\n");
            return 2;
        }
        if (fee) options.fee = static_cast<int>(*fee);
        if (seed) options.seed = static_cast<std::uint64_t>(*seed);
        return sim::RunOnline(options, std::cout, std::cerr);
    }
    // Must stand before the games branch: "--clients 2 --games 5" means five matches among two
    // clients, and the games branch would otherwise take it as five all-bot matches.
    if (clients) {
        sim::MultiClientOptions options;
        options.clients = static_cast<int>(*clients);
        options.bots = bots ? static_cast<int>(*bots) : 0;
        // Here --games is optional and one match is played without it, while further down its
        // presence is what selects the run.
        options.games = games ? *games : 1;
        if (mode && !sim::ParseMode(*mode, options.mode)) {
            std::fprintf(stderr, "tavorin-sim: --mode is classic, master or quick\n");
            return 2;
        }
        if (seed) options.seed = static_cast<std::uint64_t>(*seed);
        return sim::RunMultiClient(options, std::cout, std::cerr);
    }
    if (games) {
        sim::GamesOptions options;
        options.games = *games;
        if (seats) {
            if (*seats == 3) {
                std::fprintf(stderr, "tavorin-sim: --seats is 2 or 4\n");
                return 2;
            }
            options.seats = static_cast<int>(*seats);
        }
        if (mode && !sim::ParseMode(*mode, options.mode)) {
            std::fprintf(stderr, "tavorin-sim: --mode is classic, master or quick\n");
            return 2;
        }
        // The read allows no seed below 0, so the cast to unsigned cannot wrap.
        if (seed) options.seed = static_cast<std::uint64_t>(*seed);
        options.fast = fast;
        options.quiet = quiet;
        return sim::RunGames(options, std::cout);
    }
    // Reached when no option selects a run: "--seed 5" alone prints the help and still exits with
    // 0.
    std::fputs(HelpText(info).c_str(), stdout);
    return 0;
}
