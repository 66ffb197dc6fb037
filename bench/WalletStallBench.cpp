// The main thread's longest stall while wallet operations run against a slow server.
//
// Every statement waits an added latency (default 20 ms, as a distant server would), and the
// database is an SQLite file, or the MariaDB server named by TAVORIN_BENCH_MARIADB. The main
// thread runs frames at 60 per second and issues reconciliations, spends, cash-outs and
// payment credits through the wallet component; each frame's own work is timed. Prints the
// longest and the mean frame work and how many operations completed. It asserts nothing.
#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "platform/Log.h"
#include "platform/LoopScheduler.h"
#include "platform/Random.h"
#include "platform/WorkQueue.h"
#include "platform/sim/SilentPlayerBackend.h"
#include "platform/sql/MariaDbConnection.h"
#include "platform/sql/SqliteConnection.h"
#include "wallet/ClientWallet.h"
#include "wallet/DirectWalletService.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using namespace tavorin;
using Clock = std::chrono::steady_clock;

class SlowConnection final : public sql::SqlConnection {
public:
    SlowConnection(std::unique_ptr<sql::SqlConnection> inner, std::chrono::milliseconds latency)
        : inner_(std::move(inner)), latency_(latency) {}
    sql::Result Execute(std::string_view s, const std::vector<sql::Value>& p) override {
        std::this_thread::sleep_for(latency_);
        return inner_->Execute(s, p);
    }
    void Begin() override { std::this_thread::sleep_for(latency_), inner_->Begin(); }
    void Commit() override { std::this_thread::sleep_for(latency_), inner_->Commit(); }
    void Rollback() override { inner_->Rollback(); }
    std::string Driver() const override { return inner_->Driver(); }

private:
    std::unique_ptr<sql::SqlConnection> inner_;
    std::chrono::milliseconds latency_;
};

// A scheduler the benchmark drives by hand, at the wall clock.
class ManualLoop final : public LoopScheduler {
public:
    void Step(double now, double frameTime) {
        RunTimersUntil(now);
        RunFrame(frameTime);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int latencyMs = argc > 1 ? std::atoi(argv[1]) : 20;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    const std::string path = (std::filesystem::temp_directory_path() / "tavorin-wallet-stall.sqlite").string();
    std::filesystem::remove(path);
    const char* server = std::getenv("TAVORIN_BENCH_MARIADB");
    const auto latency = std::chrono::milliseconds(latencyMs);
    std::optional<sql::ConnectionSettings> settings;
    if (server) {
        std::string error;
        settings = sql::ParseConnectionSettings(server, error);
        if (!settings) {
            std::fprintf(stderr, "TAVORIN_BENCH_MARIADB: %s\n", error.c_str());
            return 2;
        }
    }
    auto connect = [&]() -> std::unique_ptr<sql::SqlConnection> {
        auto inner = settings ? sql::OpenMariaDb(*settings) : sql::OpenSqlite(path);
        return std::make_unique<SlowConnection>(std::move(inner), latency);
    };

    SystemRandom ids;
    ManualLoop loop;
    ThreadWorkQueue queue(loop);
    PlayerSession session;
    SilentPlayerBackend backend;
    NullLog log;
    wallet::WalletStore database(connect, ids);
    database.ApplySchema();
    const std::string player = MakeHexToken(ids, 8);
    database.RegisterNewUser({player, "bench", "bench@example.invalid", "9000000000"}, "d", 100000);
    session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Coins", "100000"}});
    PlayerDataService playerData(session, backend, log, [] { return std::int64_t{0}; });
    DirectWalletService service(database, queue, loop);
    ClientWallet wallet({service, loop, session, playerData, log, ids});
    wallet.Player_Playfab_id = player;
    wallet.Player_Mobile_number = "9000000000";
    wallet.Start();

    int issued = 0;
    int completed = 0;
    double longest = 0;
    double total = 0;
    long frames = 0;
    const auto start = Clock::now();
    auto next = start;
    for (;;) {
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        if (elapsed >= seconds) break;
        const auto work = Clock::now();
        // Every tenth frame the game asks the wallet for something.
        if (frames % 10 == 0) {
            switch (issued++ % 4) {
                case 0: wallet.ChangeCoins(-10, wallet_reason::kEntryFee); break;
                case 1: wallet.EqualizeCoins([&](bool) { ++completed; }); break;
                case 2: wallet.CashoutRequest(20, 1700, [&](bool) { ++completed; }); break;
                default: wallet.UPdatePurchaseCoin(2, [&](std::int64_t) { ++completed; }); break;
            }
        }
        loop.Step(elapsed, 1.0 / 60.0);
        const double spent = std::chrono::duration<double, std::milli>(Clock::now() - work).count();
        longest = std::max(longest, spent);
        total += spent;
        ++frames;
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    std::printf("wallet stall: %s with %d ms added per statement, %.1f s, %ld frames\n",
                server ? "MariaDB" : "SQLite", latencyMs, seconds, frames);
    std::printf("  main thread: longest frame work %.3f ms, mean %.4f ms\n", longest, total / frames);
    std::printf("  operations issued %d, completed in time %d, balance changes waiting %zu\n", issued, completed,
                wallet.PendingChanges());
    std::filesystem::remove(path);
    return 0;
}
