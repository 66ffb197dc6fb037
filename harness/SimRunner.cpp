#include "harness/SimRunner.h"

#include "harness/FastMatch.h"
#include "harness/HeadlessMatch.h"
#include "harness/Match.h"
#include "platform/Random.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <vector>

namespace tavorin::sim {

bool ParseMode(const std::string& text, MyGameMode& mode) {
    if (text == "classic") mode = MyGameMode::Classic;
    else if (text == "master") mode = MyGameMode::Master;
    else if (text == "quick") mode = MyGameMode::Quick;
    else return false;
    return true;
}

namespace {

const char* ModeName(MyGameMode mode) {
    switch (mode) {
        case MyGameMode::Classic: return "classic";
        case MyGameMode::Master: return "master";
        case MyGameMode::Quick: return "quick";
    }
    return "?";
}

// The set-up of match `i` of a run: its own bot lists and first seat from the run's seed.
TableSetup SetupFor(const GamesOptions& options, long long i) {
    TableSetup setup;
    setup.mode = options.mode;
    setup.seats = options.seats;
    SeededRandom random(options.seed * 1000003ull + static_cast<std::uint64_t>(i));
    MakeBotLists(random, setup.botDiceValues, setup.botDelays);
    setup.firstSeat = random.Range(0, options.seats - 1);
    return setup;
}

std::string Hex(std::uint64_t v) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(v));
    return buffer;
}

}  // namespace

int RunGames(const GamesOptions& options, std::ostream& out) {
    std::vector<long long> wins(options.seats, 0);
    long long turns = 0, maxTurns = 0, captures = 0, joints = 0, capped = 0, failures = 0, played = 0;
    for (long long i = 0; i < options.games; ++i) {
        const TableSetup setup = SetupFor(options, i);
        MatchRecord record;
        if (options.fast) {
            record = FastMatch(setup).Play();
        } else {
            record = HeadlessMatch(setup).Play();
        }
        ++played;
        turns += record.turns;
        maxTurns = std::max<long long>(maxTurns, record.turns);
        captures += record.captures;
        joints += record.jointsFormed;
        if (record.turnCapReached) ++capped;
        if (!record.error.empty()) ++failures;
        if (record.Winner() >= 0) ++wins[record.Winner()];
        if (!options.quiet || !record.error.empty()) {
            out << "match " << i + 1 << ": ";
            if (!record.error.empty()) {
                out << "INVARIANT BROKEN (" << record.error << ") ";
            } else if (record.turnCapReached) {
                out << "turn cap reached ";
            } else {
                out << "winner seat " << record.Winner() << " placings";
                for (const int seat : record.placings) out << ' ' << seat;
                out << ' ';
            }
            out << "turns " << record.turns << " rolls " << record.rolls << " captures " << record.captures
                << " joints " << record.jointsFormed << " digest " << Hex(record.digest) << '\n';
        }
    }
    out << "summary: " << played << " matches, " << ModeName(options.mode) << ", " << options.seats << " seats, seed "
        << options.seed << (options.fast ? ", fast path" : ", controllers") << '\n';
    out << "  wins per seat:";
    for (const long long w : wins) out << ' ' << w;
    out << '\n';
    out << "  turns: mean " << (played ? turns / played : 0) << ", most " << maxTurns << "; captures " << captures
        << "; joints formed " << joints << '\n';
    char share[32];
    std::snprintf(share, sizeof share, "%.2f%%", played ? 100.0 * static_cast<double>(capped) / played : 0.0);
    out << "  past the turn cap: " << capped << " (" << share << ")\n";
    out << "  invariant failures: " << failures << '\n';
    return failures == 0 ? 0 : 1;
}

namespace {

double GamesPerSecond(bool fast, MyGameMode mode, double seconds, long long& gamesOut) {
    GamesOptions options;
    options.mode = mode;
    options.seats = 4;
    options.seed = 99;
    // The set-ups are made before the clock starts: only the matches are timed.
    std::vector<TableSetup> setups;
    for (long long i = 0; i < 256; ++i) {
        setups.push_back(SetupFor(options, i));
        setups.back().checkInvariants = false;
    }
    long long games = 0;
    std::uint64_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    do {
        for (int k = 0; k < (fast ? 256 : 8); ++k) {
            const TableSetup& setup = setups[static_cast<std::size_t>(games % 256)];
            const MatchRecord record = fast ? FastMatch(setup).Play() : HeadlessMatch(setup).Play();
            sink += record.digest;
            ++games;
        }
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < seconds);
    gamesOut = games + static_cast<long long>(sink & 0);
    return static_cast<double>(games) / elapsed;
}

}  // namespace

int RunBench(double seconds, std::ostream& out) {
    out << "four-seat all-bot matches on one core, played to the end (one seat left)\n";
    for (const bool fast : {true, false}) {
        for (const MyGameMode mode : {MyGameMode::Classic, MyGameMode::Master, MyGameMode::Quick}) {
            long long games = 0;
            const double rate = GamesPerSecond(fast, mode, seconds, games);
            char line[160];
            std::snprintf(line, sizeof line, "  %-11s %-7s: %10.0f games/s (%lld games)\n",
                          fast ? "fast path," : "controllers,", ModeName(mode), rate, games);
            out << line;
        }
    }
    return 0;
}

}  // namespace tavorin::sim
