/*
 * Runs a series of matches one after another on a single manual clock, in-memory player store and
 * room hub. Each match gets its own table, which gathers the clients, starts them and plays to the
 * end while comparing their boards. The first match that fails stops the run with its number and
 * reason on err; finished matches each add a line to out.
 */
#include "app/sim/MultiClient.h"

#include "match/MultiClientTable.h"
#include "platform/local/LocalPlayerBackend.h"
#include "platform/local/LocalRoomClient.h"
#include "platform/sim/ManualClock.h"
#include "platform/sql/SqliteConnection.h"
#include "services/PlayerStore.h"
#include "services/RoomHub.h"

#include <ostream>

namespace tavorin::sim {

int RunMultiClient(const MultiClientOptions& options, std::ostream& out, std::ostream& err) {
    const int seats = options.clients + options.bots;
    if (options.clients < 1 || seats < 2 || seats > 4) {
        err << "tavorin-sim: --clients plus --bots must make 2 to 4 seats, with at least one client\n";
        return 2;
    }
    ManualClock clock(1.0 / 20.0);
    auto db = sql::OpenSqlite(":memory:");
    PlayerStore store(*db);
    RoomHub hub(clock, [&store](const std::string& p, const std::string& t) { return store.CheckToken(p, t); });
    for (long long g = 0; g < options.games; ++g) {
        TableOptions table;
        table.humans = options.clients;
        table.bots = options.bots;
        table.mode = options.mode;
        // Three seats also use the four-player type.
        table.type = seats == 2 ? MyGameType::TwoPlayer : MyGameType::FourPlayer;
        table.fee = options.fee;
        // Each match has its own repeatable seed: with seed 7 and four seats, the third match uses
        // 9 and starts at seat 1.
        table.seed = options.seed + static_cast<std::uint64_t>(g);
        table.firstSeat = static_cast<int>(table.seed % static_cast<std::uint64_t>(seats));
        // Each call makes a new port, but all of them share one hub and one store, which is how
        // the clients meet.
        ClientPortsFactory factory{
            [&] { return std::unique_ptr<RoomClient>(std::make_unique<LocalRoomClient>(hub, clock)); },
            [&] { return std::unique_ptr<PlayerBackend>(std::make_unique<LocalPlayerBackend>(store, clock)); }};
        MultiClientTable match(clock, std::move(factory), table);
        if (!match.Gather()) {
            err << "match " << g + 1 << ": " << match.Error() << "\n";
            return 1;
        }
        match.StartAll();
        const bool ok = match.PlayToEnd();
        // Tested before ok, so that a divergence is reported with its move number.
        if (match.DivergedAtMove() != 0) {
            err << "match " << g + 1 << ": divergence at move " << match.DivergedAtMove() << "\n" << match.Error() << "\n";
            return 1;
        }
        if (!ok) {
            err << "match " << g + 1 << ": " << match.Error() << "\n";
            return 1;
        }
        // The boards agreed throughout, so the first client's placings speak for all.
        GameGUIController& first = match.gui(0);
        out << "match " << g + 1 << ": placings";
        for (const auto& seat : first.playersFinished) out << " " << seat->name;
        for (int h = 0; h < match.HumanCount(); ++h) {
            int paid = 0;
            int won = 0;
            for (const CoinWallet::Change& change : match.human(h).wallet.changes) {
                // All deductions count as paid, but only prizes count as won: changes of -10 and a
                // prize of +20 print paid 10 won 20. Other credits appear in neither sum.
                if (change.delta < 0) paid -= change.delta;
                if (change.reason == CoinWallet::Reason::Prize) won += change.delta;
            }
            out << " | " << match.human(h).session.nameMy.value_or("?") << " paid " << paid << " won " << won;
        }
        out << " | moves " << match.MovesCompared() << "\n";
    }
    return 0;
}

}  // namespace tavorin::sim
