// The wallet server stops answering in the middle of a run: a MariaDB server of this test's
// own is paused (SIGSTOP) while the game changes the balance, then resumed. The game's loop
// keeps stepping meanwhile, the changes wait in the outbox, and once the server answers again
// every change is applied exactly once and the reconciliation brings the record to it.
#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "platform/Log.h"
#include "platform/LoopScheduler.h"
#include "platform/Random.h"
#include "platform/WorkQueue.h"
#include "platform/sim/SilentPlayerBackend.h"
#include "platform/sql/MariaDbConnection.h"
#include "tests/support/ShellCommand.h"
#include "wallet/ClientWallet.h"
#include "wallet/DirectWalletService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace tavorin {
namespace {

// A scheduler stepped by the test at the wall clock, as the app's frame timer does.
class WallClockLoop final : public LoopScheduler {
public:
    void Step() {
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        RunTimersUntil(now);
        RunFrame(1.0 / 60.0);
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

std::string Run(const std::string& command) { return testing::RunShellCommand(command); }

class OwnServer {
public:
    OwnServer() {
        char pattern[] = "/tmp/tavorin-outage-XXXXXX";
        dir_ = mkdtemp(pattern);
        setting_ = Run(std::string(TAVORIN_SOURCE_DIR) + "/scripts/mariadb-test-server.sh start " + dir_);
        std::ifstream(dir_ + "/mariadbd.pid") >> pid_;
    }
    ~OwnServer() {
        Resume();
        Run(std::string(TAVORIN_SOURCE_DIR) + "/scripts/mariadb-test-server.sh stop " + dir_);
    }
    bool Started() const { return pid_ > 0 && setting_.find("SERVER=") == 0; }
    const std::string& Setting() const { return setting_; }
    void Pause() { kill(pid_, SIGSTOP); }
    void Resume() {
        if (pid_ > 0) kill(pid_, SIGCONT);
    }

private:
    std::string dir_;
    std::string setting_;
    pid_t pid_ = 0;
};

TEST(WalletOutage, ChangesMadeWhileTheServerIsStoppedLandOnceWhenItIsBack) {
    // Only runs where the test command provides MariaDB servers.
    if (!std::getenv("TAVORIN_TEST_MARIADB")) GTEST_SKIP() << "no MariaDB server in this run";
    OwnServer server;
    ASSERT_TRUE(server.Started()) << server.Setting();
    std::string error;
    const auto settings = sql::ParseConnectionSettings(server.Setting(), error);
    ASSERT_TRUE(settings) << error;
    auto connect = [&] { return sql::OpenMariaDb(*settings, 2); };

    SystemRandom ids;
    WallClockLoop loop;
    ThreadWorkQueue queue(loop);
    PlayerSession session;
    SilentPlayerBackend backend;
    MemoryLog log;
    wallet::WalletStore database(connect, ids);
    database.ApplySchema();
    database.RegisterNewUser({"P1", "n", "e", "9000000000"}, "d", 1000);
    session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Coins", "1000"}});
    PlayerDataService playerData(session, backend, log, [] { return std::int64_t{0}; });
    DirectWalletService service(database, queue, loop);
    ClientWallet wallet({service, loop, session, playerData, log, ids});
    wallet.Player_Playfab_id = "P1";
    wallet.Start();

    auto stepUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i) {  // bounded: at most about a minute
            loop.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    };
    ASSERT_TRUE(stepUntil([&] { return wallet.CrossCheckedDB; }));

    server.Pause();
    wallet.ChangeCoins(-50, wallet_reason::kEntryFee);  // an entry fee
    wallet.ChangeCoins(+90, wallet_reason::kPrize);  // a prize
    // The loop keeps stepping while the worker waits on the stopped server.
    int frames = 0;
    for (; frames < 100; ++frames) {
        loop.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(frames, 100);
    EXPECT_EQ(wallet.PendingChanges(), 2u);
    EXPECT_EQ(*session.myPlayerData.GetCoins(), 1040);

    server.Resume();
    ASSERT_TRUE(stepUntil([&] { return wallet.PendingChanges() == 0; }));
    EXPECT_EQ(database.SumCoins("P1"), 1040);
    bool equalized = false;
    wallet.EqualizeCoins([&](bool ok) { equalized = ok; });
    ASSERT_TRUE(stepUntil([&] { return equalized; }));
    EXPECT_EQ(*session.myPlayerData.GetCoins(), 1040);
}

}  // namespace
}  // namespace tavorin
