/*
 * Plays all-bot matches in bulk, either to gather statistics or to measure speed. Both uses build
 * their tables with SetupFor, which makes a match depend only on the options and its index, so any
 * single match can be played again. RunGames plays through the fast path or the controllers,
 * prints matches and totals, and returns 1 if a match recorded an error. RunBench prepares its
 * set-ups first, times the same ones in each chosen mode and prints a line for each.
 */
#include "harness/SimRunner.h"

#include "harness/FastMatch.h"
#include "harness/HeadlessMatch.h"
#include "harness/InstructionCounter.h"
#include "harness/Match.h"
#include "platform/Random.h"
#include "rules/MatchEnd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <vector>

namespace tavorin::sim {

// The match is exact and lower case. An unknown word leaves `mode` as it was.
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
    // The generator is seeded from the run's seed and the index, not carried over from the
    // previous match. Seed 1 with index 4, printed as match 5, gives 1000007 whether or not the
    // first four were played.
    SeededRandom random(options.seed * 1000003ull + static_cast<std::uint64_t>(i));
    // The lists are drawn before the first seat. Swapping the draws would change every match of a
    // given seed.
    MakeBotLists(random, setup.botDiceValues, setup.botDelays);
    setup.firstSeat = random.Range(0, options.seats - 1);
    return setup;
}

std::string Hex(std::uint64_t v) {
    // Sixteen digits and the terminator fit in the buffer. Leading zeros are kept so that digests
    // line up: 255 ends in "00ff".
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(v));
    return buffer;
}

}  // namespace

namespace {

std::string Share(long long part, long long whole) {
    char buffer[32];
    // With nothing to divide by, the share is 0.00%. One of eight is 12.50%.
    std::snprintf(buffer, sizeof buffer, "%.2f%%", whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
    return buffer;
}

// The values that still move a pawn of a seat left in a match stopped by the turn cap, as
// "2 5"; "none" for a dead board.
std::string MovingValuesText(const BoardState& state, const TableSetup& setup, const MatchRecord& record) {
    // Starts with no seat playing, so the places beyond a two-seat table stay out. Seats already
    // placed are then taken off, since their pawns no longer matter to whether the match could go
    // on.
    rules::SeatsPlaying playing{};
    for (int seat = 0; seat < setup.seats; ++seat) playing[seat] = true;
    for (const int seat : record.placings) playing[seat] = false;
    const unsigned values = rules::MovingValues(state, rules::RuleSet::ForMode(setup.mode), playing);
    std::string text;
    for (int value = 1; value <= 6; ++value) {
        // Bit n stands for the dice value n, and bit 0 is not looked at. A mask of 36 has bits 2
        // and 5 set and reads "2 5".
        if ((values & (1u << value)) == 0) continue;
        if (!text.empty()) text += ' ';
        text += std::to_string(value);
    }
    return text.empty() ? "none" : text;
}

}  // namespace

int RunGames(const GamesOptions& options, std::ostream& out) {
    std::vector<long long> wins(options.seats, 0);
    long long turns = 0, maxTurns = 0, captures = 0, joints = 0, dead = 0, capped = 0, failures = 0, played = 0;
    for (long long i = 0; i < options.games; ++i) {
        const TableSetup setup = SetupFor(options, i);
        MatchRecord record;
        std::string movingValues;
        // The moving values need the final board, so they are read while the match object still
        // exists, and only for a capped match.
        if (options.fast) {
            FastMatch match(setup);
            record = match.Play();
            if (record.turnCapReached) movingValues = MovingValuesText(match.State(), setup, record);
        } else {
            HeadlessMatch match(setup);
            record = match.Play();
            if (record.turnCapReached) movingValues = MovingValuesText(match.State(), setup, record);
        }
        ++played;
        turns += record.turns;
        maxTurns = std::max<long long>(maxTurns, record.turns);
        captures += record.captures;
        joints += record.jointsFormed;
        if (record.deadBoard) ++dead;
        if (record.turnCapReached) ++capped;
        if (!record.error.empty()) ++failures;
        // A negative winner means there is none, so the wins per seat can add up to less than the
        // matches played.
        if (record.Winner() >= 0) ++wins[record.Winner()];
        // A dead board ends its match: one still running at the turn cap is worth a line
        // even in the summary-only mode.
        if (!options.quiet || !record.error.empty() || record.turnCapReached) {
            out << "match " << i + 1 << ": ";
            // An error takes precedence over the turn cap in the line, although such a match is
            // counted in both totals.
            if (!record.error.empty()) {
                out << "INVARIANT BROKEN (" << record.error << ") ";
            } else if (record.turnCapReached) {
                out << "TURN CAP REACHED on a live board (values that still move a pawn: " << movingValues << ") ";
            } else {
                out << (record.deadBoard ? "dead board, " : "") << "winner seat " << record.Winner() << " placings";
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
    // The mean is a whole-number division: 7 turns over 2 matches print as 3.
    out << "  turns: mean " << (played ? turns / played : 0) << ", most " << maxTurns << "; captures " << captures
        << "; joints formed " << joints << '\n';
    out << "  dead boards: " << dead << " (" << Share(dead, played) << ")\n";
    out << "  past the turn cap: " << capped << " (" << Share(capped, played) << ")"
        << (capped ? ": boards that are not dead and yet did not end" : "") << '\n';
    out << "  invariant failures: " << failures << '\n';
    // Matches past the turn cap show in the summary but do not change the result; recorded errors
    // do.
    return failures == 0 ? 0 : 1;
}

namespace {

// The set-ups of a benchmark line, made before the clock starts: only the matches are timed.
// Distinct bot lists for each, so the figures are not those of a few matches learned by heart.
std::vector<TableSetup> BenchSetups(int seats, std::size_t count) {
    // The seed is fixed, so repeated runs time the same tables and their figures can be compared.
    // The mode is left for PlayBench to set.
    GamesOptions options;
    options.seats = seats;
    options.seed = 99;
    std::vector<TableSetup> setups;
    setups.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        setups.push_back(SetupFor(options, static_cast<long long>(i)));
        setups.back().checkInvariants = false;
    }
    return setups;
}

struct BenchLine {
    long long games = 0;
    long long rolls = 0;
    long long dead = 0;
    long long capped = 0;
    double seconds = 0;
    std::uint64_t instructions = 0;  // 0 without a counter
};

// Path is a match class built from a TableSetup whose Play returns a MatchRecord. The mode is
// written into the caller's set-ups, so the modes of one table size are measured on the same bot
// lists. The list must not be empty when games are to be played.
template <class Path>
BenchLine PlayBench(std::vector<TableSetup>& setups, MyGameMode mode, long long games, const InstructionCounter& counter) {
    for (TableSetup& setup : setups) setup.mode = mode;
    BenchLine line;
    std::uint64_t sink = 0;
    const std::uint64_t before = counter.Read();
    const auto start = std::chrono::steady_clock::now();
    std::size_t next = 0;
    for (long long g = 0; g < games; ++g) {
        const MatchRecord record = Path(setups[next]).Play();
        // The set-ups are used in turn and start over at the end: with three of them, seven games
        // use 0, 1, 2, 0, 1, 2, 0.
        next = next + 1 == setups.size() ? 0 : next + 1;
        line.rolls += record.rolls;
        line.dead += record.deadBoard;
        line.capped += record.turnCapReached;
        sink += record.digest;
    }
    line.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    line.instructions = counter.Read() - before;
    line.games = games + static_cast<long long>(sink & 0);
    return line;
}

}  // namespace

int RunBench(const BenchOptions& options, std::ostream& out) {
    const InstructionCounter counter;
    out << "all-bot matches on one core, played to the end, board checks off (" << options.games
        << " fast-path matches a line)\n";
    out << "  path         mode     seats     games/s       rolls/s  rolls/game  instr/roll  dead boards   turn caps\n";
    bool capped = false;
    const auto print = [&](const char* path, MyGameMode mode, int seats, const BenchLine& line) {
        char text[200];
        // The dash stays when there is no counter, or no rolls to divide by.
        char instructions[24] = "-";
        if (counter.available() && line.rolls > 0) {
            std::snprintf(instructions, sizeof instructions, "%.0f",
                          static_cast<double>(line.instructions) / static_cast<double>(line.rolls));
        }
        // A run too short for the clock to show any time would otherwise divide by zero.
        const double seconds = line.seconds > 0 ? line.seconds : 1e-9;
        std::snprintf(text, sizeof text, "  %-12s %-8s %5d %11.0f %13.0f %11.1f %11s %12s %11lld\n", path,
                      ModeName(mode), seats, static_cast<double>(line.games) / seconds,
                      static_cast<double>(line.rolls) / seconds,
                      static_cast<double>(line.rolls) / static_cast<double>(line.games), instructions,
                      Share(line.dead, line.games).c_str(), line.capped);
        out << text;
        capped = capped || line.capped > 0;
    };
    // An option that is not set admits every value, so without either one all three modes run at
    // both table sizes.
    const auto chosen = [&options](MyGameMode mode, int seats) {
        return (!options.mode || *options.mode == mode) && (!options.seats || *options.seats == seats);
    };
    constexpr MyGameMode kModes[] = {MyGameMode::Classic, MyGameMode::Master, MyGameMode::Quick};
    for (const int seats : {4, 2}) {
        std::vector<TableSetup> setups;
        for (const MyGameMode mode : kModes) {
            if (!chosen(mode, seats)) continue;
            // Made when the first chosen mode needs them and kept for the others at this table
            // size. A size that was filtered out costs nothing.
            if (setups.empty()) setups = BenchSetups(seats, kBenchSetups);
            print("fast path", mode, seats, PlayBench<FastMatch>(setups, mode, options.games, counter));
        }
    }
    if (options.controllerGames > 0) {
        std::vector<TableSetup> setups;
        for (const MyGameMode mode : kModes) {
            if (!chosen(mode, 4)) continue;
            // There is one set-up for each game here, so no table repeats within a line. The
            // controllers are measured with four seats only, and a choice of two seats leaves
            // these lines out.
            if (setups.empty()) setups = BenchSetups(4, static_cast<std::size_t>(options.controllerGames));
            print("controllers", mode, 4, PlayBench<HeadlessMatch>(setups, mode, options.controllerGames, counter));
        }
    }
    if (!counter.available()) {
        out << "  (no instruction counter here; valgrind --tool=callgrind --toggle-collect='tavorin::sim::FastMatch::Play()'"
               " counts them)\n";
    }
    // The note appears once, after the table, if at least one printed line had a capped match.
    if (capped) out << "  turn caps: matches on live boards that never ended (tavorin-sim --games lists them)\n";
    return 0;
}

}  // namespace tavorin::sim
