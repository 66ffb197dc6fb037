/*
 * Runs a series of matches against one shared hub, store and referee, and prints a line for each.
 * Every match gets a fresh table, which is gathered, started and played to an outcome before the
 * next is built, all on the same clock. The outcomes are counted, and the counts decide the exit
 * code. The shared services are declared ahead of the loop, so they outlive each table that uses
 * them.
 */
#include "harness/MultiClient.h"

#include "harness/MultiClientTable.h"
#include "platform/local/LocalPlayerBackend.h"
#include "platform/local/LocalRoomClient.h"
#include "platform/sim/ManualClock.h"
#include "platform/sql/SqliteConnection.h"
#include "services/PlayerStore.h"
#include "services/MatchReferee.h"
#include "services/RoomHub.h"

#include <ostream>

namespace tavorin::sim {

// Returns 2 for an impossible seat count before anything is opened, which keeps a usage error
// apart from a failed run's 1.
int RunMultiClient(const MultiClientOptions& options, std::ostream& out, std::ostream& err) {
    const int seats = options.clients + options.bots;
    if (options.clients < 1 || seats < 2 || seats > 4) {
        err << "tavorin-sim: --clients plus --bots must make 2 to 4 seats, with at least one client\n";
        return 2;
    }
    ManualClock clock(1.0 / 20.0);
    auto db = sql::OpenSqlite(":memory:");
    PlayerStore store(*db);
    // The services' referee keeps every match's board and draws the dice, as on a real node;
    // seeded, so a run is repeated exactly.
    SeededRandom dice(options.seed ^ 0xD1CEull);
    // The xor keeps the dice from starting on the first table's seed, which is options.seed
    // itself.
    MatchReferee referee(dice, nullptr);
    RoomHub hub(clock, [&store](const std::string& p, const std::string& t) { return store.CheckToken(p, t); });
    hub.SetReferee(&referee);
    long long ended = 0, capped = 0, diverged = 0, hung = 0;
    for (long long g = 0; g < options.games; ++g) {
        TableOptions table;
        table.humans = options.clients;
        table.bots = options.bots;
        table.mode = options.mode;
        // Three seats also play as the four-player type.
        table.type = seats == 2 ? MyGameType::TwoPlayer : MyGameType::FourPlayer;
        table.fee = options.fee;
        table.seed = options.seed + static_cast<std::uint64_t>(g);
        // Follows the seed, so the start moves round: with four seats, seed 7 starts at seat 3 and
        // the next match, seed 8, at seat 0.
        table.firstSeat = static_cast<int>(table.seed % static_cast<std::uint64_t>(seats));
        ClientPortsFactory factory{
            [&] { return std::unique_ptr<RoomClient>(std::make_unique<LocalRoomClient>(hub, clock)); },
            [&] { return std::unique_ptr<PlayerBackend>(std::make_unique<LocalPlayerBackend>(store, clock)); }};
        MultiClientTable match(clock, std::move(factory), table);
        // A table that cannot be gathered ends the whole run, without a summary.
        if (!match.Gather()) {
            err << "match " << g + 1 << ": " << match.Error() << "\n";
            return 1;
        }
        match.StartAll();
        const MatchOutcome outcome = match.Play();
        std::string problem;  // written to `err` once the match's line is out
        out << "match " << g + 1 << ": ";
        switch (outcome) {
            case MatchOutcome::Ended: {
                ++ended;
                out << "placings";
                for (const auto& seat : match.gui(0).playersFinished) out << " " << seat->name;
                break;
            }
            case MatchOutcome::TurnCapReached:
                ++capped;
                out << "turn cap reached after " << table.turnCap << " turns, " << match.TurnsWithoutMove()
                    << " without a move";
                break;
            case MatchOutcome::Diverged:
                ++diverged;
                out << "divergence at move " << match.DivergedAtMove();
                problem = match.Error();
                break;
            case MatchOutcome::Hung:
                ++hung;
                out << "hung";
                problem = match.Error();
                break;
        }
        for (int h = 0; h < match.HumanCount(); ++h) {
            int paid = 0;
            int won = 0;
            for (const CoinWallet::Change& change : match.human(h).wallet.changes) {
                // Every debit counts as paid, but only prizes count as won, so any other credit
                // shows in neither figure.
                if (change.delta < 0) paid -= change.delta;
                if (change.reason == CoinWallet::Reason::Prize) won += change.delta;
            }
            out << " | " << match.human(h).session.nameMy.value_or("?") << " paid " << paid << " won " << won;
        }
        out << " | turns " << match.TurnsPlayed() << " moves " << match.human(0).moves << " compared "
            << match.MovesCompared() << "\n";
        if (!problem.empty()) {
            // Flushed first, so the match's line comes before its explanation when both streams go
            // to one terminal.
            out.flush();
            err << "match " << g + 1 << ": " << problem << "\n";
        }
    }
    out << "summary: " << options.games << " matches, " << ended << " ended, " << capped << " turn cap reached, "
        << diverged << " divergences, " << hung << " hung\n";
    // Capped matches appear in the summary but leave the code at 0.
    return diverged == 0 && hung == 0 ? 0 : 1;
}

}  // namespace tavorin::sim
