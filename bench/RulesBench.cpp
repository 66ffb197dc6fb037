// Figures for the rule functions on the hot path and for whole matches, on the fast path and
// through the match controller (the fast path's reference: the same matches). The boards
// are real mid-match positions: fast matches stopped by a turn cap, so the mix of pawns in
// bases, joints and home columns is the one the simulator meets.

#include "harness/FastMatch.h"
#include "harness/HeadlessMatch.h"
#include "harness/Match.h"
#include "platform/Random.h"
#include "rules/LudoRules.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace tavorin;

sim::TableSetup MakeSetup(MyGameMode mode, std::uint64_t seed) {
    sim::TableSetup setup;
    setup.mode = mode;
    setup.seats = 4;
    SeededRandom random(seed);
    sim::MakeBotLists(random, setup.botDiceValues, setup.botDelays);
    setup.firstSeat = random.Range(0, 3);
    setup.checkInvariants = false;
    return setup;
}

// Boards after 10 to 300 turns of a number of master matches (master has every rule:
// joints, blockades, the home lock).
const std::vector<BoardState>& Boards() {
    static const std::vector<BoardState> boards = [] {
        std::vector<BoardState> out;
        for (std::uint64_t seed = 1; seed <= 16; ++seed) {
            for (int cap = 10; cap <= 300; cap += 10) {
                sim::TableSetup setup = MakeSetup(MyGameMode::Master, seed);
                setup.turnCap = cap;
                sim::FastMatch match(setup);
                const sim::MatchRecord record = match.Play();
                if (record.turnCapReached) out.push_back(match.State());
            }
        }
        return out;
    }();
    return boards;
}

std::array<board::PawnId, board::kPawnsPerSeat> SeatPawns(int position) {
    std::array<board::PawnId, board::kPawnsPerSeat> pawns{};
    for (int i = 0; i < board::kPawnsPerSeat; ++i) pawns[i] = board::MakePawnId(position, i);
    return pawns;
}

void BM_CanMove(benchmark::State& st) {
    const auto& boards = Boards();
    const rules::RuleSet rules = rules::RuleSet::ForMode(MyGameMode::Master);
    std::size_t b = 0;
    for (auto _ : st) {
        const BoardState& state = boards[b];
        b = b + 1 == boards.size() ? 0 : b + 1;
        int accepted = 0;
        for (board::PawnId pawn = 0; pawn < board::kPawnCount; ++pawn) {
            for (int steps = 1; steps <= 6; ++steps) accepted += rules::CanMove(state, rules, pawn, steps);
        }
        benchmark::DoNotOptimize(accepted);
    }
    st.SetItemsProcessed(st.iterations() * board::kPawnCount * 6);
    st.counters["boards"] = static_cast<double>(boards.size());
}
BENCHMARK(BM_CanMove);

void BM_FindMovable(benchmark::State& st) {
    const auto& boards = Boards();
    const rules::RuleSet rules = rules::RuleSet::ForMode(MyGameMode::Master);
    const std::array<std::array<board::PawnId, board::kPawnsPerSeat>, board::kPositions> seats{
        SeatPawns(0), SeatPawns(1), SeatPawns(2), SeatPawns(3)};
    std::size_t b = 0;
    for (auto _ : st) {
        const BoardState& state = boards[b];
        b = b + 1 == boards.size() ? 0 : b + 1;
        int found = 0;
        for (const auto& seat : seats) {
            for (int steps = 1; steps <= 6; ++steps) found += rules::FindMovable(state, rules, seat, steps).count;
        }
        benchmark::DoNotOptimize(found);
    }
    st.SetItemsProcessed(st.iterations() * board::kPositions * 6);
}
BENCHMARK(BM_FindMovable);

// A bot's decision for every seat and value of a board: the three calls the match controller
// makes (FindMovable, AutoMovePawn, ChooseBotPawn when there is a choice) against the fast
// path's one pass (DecideBotMove), on the same boards.
template <bool kOnePass>
void BotDecisions(benchmark::State& st) {
    const auto& boards = Boards();
    const rules::RuleSet rules = rules::RuleSet::ForMode(MyGameMode::Master);
    const std::array<std::array<board::PawnId, board::kPawnsPerSeat>, board::kPositions> seats{
        SeatPawns(0), SeatPawns(1), SeatPawns(2), SeatPawns(3)};
    std::size_t b = 0;
    for (auto _ : st) {
        const BoardState& state = boards[b];
        b = b + 1 == boards.size() ? 0 : b + 1;
        int chosen = 0;
        for (const auto& seat : seats) {
            for (int steps = 1; steps <= 6; ++steps) {
                if constexpr (kOnePass) {
                    chosen += rules::DecideBotMove(state, rules, seat, steps).pawn;
                } else {
                    const rules::MovablePawns movable = rules::FindMovable(state, rules, seat, steps);
                    board::PawnId pawn = rules::AutoMovePawn(state, movable);
                    if (pawn < 0 && movable.count > 0) pawn = rules::ChooseBotPawn(state, rules, movable, steps);
                    chosen += pawn;
                }
            }
        }
        benchmark::DoNotOptimize(chosen);
    }
    st.SetItemsProcessed(st.iterations() * board::kPositions * 6);
}
void BM_BotDecisionThreeCalls(benchmark::State& st) { BotDecisions<false>(st); }
BENCHMARK(BM_BotDecisionThreeCalls);
void BM_BotDecisionOnePass(benchmark::State& st) { BotDecisions<true>(st); }
BENCHMARK(BM_BotDecisionOnePass);

// One move each: every legal (pawn, value) of every board, single pawns and joints.
struct Move {
    std::size_t board;
    board::PawnId pawn;
    int steps;
};

const std::vector<Move>& Moves() {
    static const std::vector<Move> moves = [] {
        std::vector<Move> out;
        const auto& boards = Boards();
        const rules::RuleSet rules = rules::RuleSet::ForMode(MyGameMode::Master);
        for (std::size_t b = 0; b < boards.size(); ++b) {
            for (board::PawnId pawn = 0; pawn < board::kPawnCount; ++pawn) {
                if (boards[b].pawns[pawn].position < 0) continue;
                for (int steps = 1; steps <= 6; ++steps) {
                    // A joint's main member arrives first; its partner's arrival is not handled.
                    if (boards[b].InJoint(pawn) && !boards[b].pawns[pawn].mainInJoint) continue;
                    if (rules::CanMove(boards[b], rules, pawn, steps)) out.push_back({b, pawn, steps});
                }
            }
        }
        return out;
    }();
    return moves;
}

// The board copy each arrival needs, to subtract from the figure below.
void BM_BoardCopy(benchmark::State& st) {
    const auto& boards = Boards();
    const auto& moves = Moves();
    BoardState scratch;
    std::size_t m = 0;
    for (auto _ : st) {
        scratch = boards[moves[m].board];
        m = m + 1 == moves.size() ? 0 : m + 1;
        benchmark::DoNotOptimize(scratch);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BoardCopy);

// A board copy, BeginMove and ResolveArrival of the moving pawn (the main member of a joint).
void BM_BeginMoveResolveArrival(benchmark::State& st) {
    const auto& boards = Boards();
    const auto& moves = Moves();
    const rules::RuleSet rules = rules::RuleSet::ForMode(MyGameMode::Master);
    BoardState scratch;
    std::size_t m = 0;
    int captures = 0;
    for (auto _ : st) {
        const Move& move = moves[m];
        m = m + 1 == moves.size() ? 0 : m + 1;
        scratch = boards[move.board];
        rules::TurnState turn;
        const int squares = scratch.InJoint(move.pawn) ? move.steps / 2 : move.steps;
        rules::BeginMove(scratch, move.pawn, squares);
        captures += rules::ResolveArrival(scratch, rules, move.pawn, turn).captureCount;
        benchmark::DoNotOptimize(scratch);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(captures);
    st.counters["moves"] = static_cast<double>(moves.size());
}
BENCHMARK(BM_BeginMoveResolveArrival);

// Whole four-seat all-bot matches played to the end by `Path`; items are games.
template <class Path>
void PlayWholeMatches(benchmark::State& st) {
    const auto mode = static_cast<MyGameMode>(st.range(0));
    std::vector<sim::TableSetup> setups;
    for (std::uint64_t seed = 0; seed < 64; ++seed) setups.push_back(MakeSetup(mode, 99 * 1000003ull + seed));
    std::size_t i = 0;
    long long turns = 0;
    for (auto _ : st) {
        const sim::MatchRecord record = Path(setups[i]).Play();
        i = i + 1 == setups.size() ? 0 : i + 1;
        turns += record.turns;
        benchmark::DoNotOptimize(record.digest);
    }
    st.SetItemsProcessed(st.iterations());
    st.counters["turns/game"] = benchmark::Counter(static_cast<double>(turns) / static_cast<double>(st.iterations()));
}

// On the fast path.
void BM_FastMatch(benchmark::State& st) { PlayWholeMatches<sim::FastMatch>(st); }
BENCHMARK(BM_FastMatch)
    ->ArgName("mode")
    ->Arg(static_cast<int>(MyGameMode::Classic))
    ->Arg(static_cast<int>(MyGameMode::Master))
    ->Arg(static_cast<int>(MyGameMode::Quick));

// The same matches through the match controller offline, on a headless screen and a manual
// clock.
void BM_ControllerMatch(benchmark::State& st) { PlayWholeMatches<sim::HeadlessMatch>(st); }
BENCHMARK(BM_ControllerMatch)
    ->ArgName("mode")
    ->Arg(static_cast<int>(MyGameMode::Classic))
    ->Arg(static_cast<int>(MyGameMode::Master))
    ->Arg(static_cast<int>(MyGameMode::Quick));

}  // namespace

BENCHMARK_MAIN();
