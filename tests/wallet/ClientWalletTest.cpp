/*
 * Runs the client's wallet against a real scratch database, once per driver, and compares the two
 * places that hold a balance: the player's record in the session and the wallet database. A change
 * first waits in the client, optionally stored in an outbox, then goes to the database and is sent
 * again until it is answered, while a reconciliation copies the database's balance into the
 * record. Tests take the server away, lose an answer or restart the client, then step the manual
 * clock to let retries and answers through. The later tests put the menu's payment check and a
 * match's coins on top.
 */
#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "platform/DurableText.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/WorkQueue.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SilentPlayerBackend.h"
#include "tests/support/SqlTestSupport.h"
#include "wallet/ClientWallet.h"
#include "wallet/DirectWalletService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <limits>
#include <thread>

namespace tavorin {
namespace {

using sql::testing::ScratchDatabase;

// A connection whose commit reaches the server but whose answer is lost, `failures` times.
class LostAnswerConnection final : public sql::SqlConnection {
public:
    // The counter is held by reference, so it belongs to the test's device and is used up across
    // all the connections opened from it.
    LostAnswerConnection(std::unique_ptr<sql::SqlConnection> inner, int& failures) : inner_(std::move(inner)), failures_(failures) {}
    sql::Result Execute(std::string_view s, const std::vector<sql::Value>& p) override { return inner_->Execute(s, p); }
    void Begin() override { inner_->Begin(); }
    // The inner commit comes first: the data is in the database although the caller sees an error.
    // That is the case in which sending again must not count twice.
    void Commit() override {
        inner_->Commit();
        if (failures_ > 0) {
            --failures_;
            throw sql::SqlError("connection lost after commit");
        }
    }
    void Rollback() override { inner_->Rollback(); }
    std::string Driver() const override { return inner_->Driver(); }

private:
    std::unique_ptr<sql::SqlConnection> inner_;
    int& failures_;
};

// One device of a player: its player session, its wallet component, a way to take the
// wallet server away.
struct Device {
    Device(ScratchDatabase& db, ManualClock& clock, std::string playFabId, std::int64_t recordCoins,
           DurableText* outbox = nullptr)
        : database([this, &db]() -> std::unique_ptr<sql::SqlConnection> {
              // Counts attempts, refused ones included, which is what the back-off test measures.
              ++connections;
              // The switch acts when a connection is asked for, and the flags are read at that
              // time, so a test can flip them while the device runs.
              if (serverDown) throw sql::SqlError("the wallet server cannot be reached");
              if (lostAnswers > 0) return std::make_unique<LostAnswerConnection>(db.Connect(), lostAnswers);
              return db.Connect();
          }, ids),
          playerData(session, backend, log, [] { return std::int64_t{0}; }),
          service(database, queue, clock),
          handler({service, clock, session, playerData, log, ids, outbox}) {
        // The record, the player id and the mobile number are in place before Start, as the wallet
        // works with them from then on.
        session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Coins", std::to_string(recordCoins)}});
        handler.Player_Playfab_id = std::move(playFabId);
        handler.Player_Mobile_number = "9876543210";
        handler.Start();
    }
    // -999 stands for a record without a balance and cannot be mistaken for the placeholder's -1.
    std::int64_t Record() const { return session.myPlayerData.GetCoins().value_or(-999); }

    // Members are built in this order whatever the constructor's list says: the store takes `ids`,
    // the service takes the store, and the wallet comes last because it refers to nearly all of
    // them. It is also the first to be destroyed.
    SystemRandom ids;
    InlineWorkQueue queue;
    PlayerSession session;
    SilentPlayerBackend backend;
    MemoryLog log;
    bool serverDown = false;
    int lostAnswers = 0;
    int connections = 0;
    wallet::WalletStore database;
    PlayerDataService playerData;
    DirectWalletService service;
    ClientWallet handler;
};

class WalletComponent : public ::testing::TestWithParam<std::string> {
protected:
    // A skip here keeps the test body from running, so bodies may rely on `db` and `admin` being
    // set.
    void SetUp() override {
        if (!sql::testing::DriverAvailable(GetParam())) GTEST_SKIP() << "no MariaDB server in this run";
        db = std::make_unique<ScratchDatabase>(GetParam());
        // The admin store connects straight to the scratch database. A device's `serverDown` and
        // `lostAnswers` do not touch it, so it can show the real balance while the device is cut
        // off.
        admin = std::make_unique<wallet::WalletStore>([this] { return db->Connect(); }, keys);
        admin->ApplySchema();
    }
    void Register(int coins) { admin->RegisterNewUser({kPlayer, "Asha", "a@example.invalid", "9876543210"}, "d", coins); }
    std::int64_t DatabaseCoins() { return admin->SumCoins(kPlayer).value_or(-999); }

    static constexpr const char* kPlayer = "A1B2C3D4E5F60718";
    ManualClock clock;
    SystemRandom keys;
    std::unique_ptr<ScratchDatabase> db;
    std::unique_ptr<wallet::WalletStore> admin;
};

// Database 500 against record 300: the record is the one that changes.
TEST_P(WalletComponent, TheDatabaseWinsOnceTheRecordHasABalance) {
    Register(500);
    Device device(*db, clock, kPlayer, 300);
    clock.Advance(0.1);
    EXPECT_TRUE(device.handler.CrossCheckedDB);
    EXPECT_EQ(device.Record(), 500);
    EXPECT_EQ(DatabaseCoins(), 500);
    EXPECT_EQ(device.handler.Player_Coins, "500");
}

TEST_P(WalletComponent, EqualBalancesWriteNothing) {
    Register(300);
    Device device(*db, clock, kPlayer, 300);
    clock.Advance(0.1);
    EXPECT_TRUE(device.handler.CrossCheckedDB);
    // No write reached the player backend, so equal balances do not cause a needless save.
    EXPECT_TRUE(device.backend.writes.empty());
}

TEST_P(WalletComponent, NoReconciliationBeforeTheRecordHoldsABalance) {
    Register(500);
    Device device(*db, clock, kPlayer, 0);
    // Replaced after Start but before the clock moves, so the first frame already finds no real
    // balance.
    device.session.myPlayerData = MyPlayerData();  // the placeholder: balance -1
    const int before = device.connections;
    clock.Advance(5.0);
    // Five seconds of frames without a single connection: the wait for a balance does not ask the
    // database.
    EXPECT_EQ(device.connections, before);
    EXPECT_FALSE(device.handler.CrossCheckedDB);
    EXPECT_EQ(device.handler.Player_Coins, "-1");
    EXPECT_FALSE(device.handler.ChangeCoins(-10, wallet_reason::kEntryFee));
}

TEST_P(WalletComponent, ASpendLowersBothStores) {
    Register(5000);
    Device device(*db, clock, kPlayer, 5000);
    clock.Advance(0.1);
    ASSERT_TRUE(device.handler.ChangeCoins(-1000, wallet_reason::kEntryFee));
    clock.Advance(0.1);
    EXPECT_EQ(device.Record(), 4000);
    EXPECT_EQ(DatabaseCoins(), 4000);
    EXPECT_EQ(device.handler.PendingChanges(), 0u);
}

// Payments and spends meet here: the database goes 40 + 350 - 20 - 15 = 355, while the record,
// unaware of the payments, goes 40 - 20 - 15 = 5. Copying the record's 5 into the database would
// lose the payments, so changes travel as differences.
TEST_P(WalletComponent, APaymentCreditedBeforeARefreshIsNeitherLostNorDoubled) {
    Register(40);
    Device device(*db, clock, kPlayer, 40);
    clock.Advance(0.1);
    admin->RecordPayment(kPlayer, 100);
    admin->RecordPayment(kPlayer, 250);
    std::int64_t credited = 0;
    device.handler.UPdatePurchaseCoin(2, [&](std::int64_t coins) { credited = coins; });
    EXPECT_EQ(credited, 0) << "the answer comes on a later step";
    clock.Advance(0);
    EXPECT_EQ(credited, 350);
    // The record has not seen the payment yet; an entry fee and a spend start from it.
    device.handler.ChangeCoins(-20, wallet_reason::kEntryFee);
    device.handler.ChangeCoins(-15, wallet_reason::kEntryFee);
    EXPECT_EQ(device.Record(), 5);
    clock.Advance(0.1);
    EXPECT_EQ(DatabaseCoins(), 40 + 350 - 20 - 15);
    // Only now does the record take over the database's balance, payments included.
    device.handler.EqualizeCoins();
    clock.Advance(0);
    EXPECT_EQ(device.Record(), 355);
}

// Ten times -7 and ten times +5 on 1000 give 980. Had either device written its own balance
// instead of a difference, the other's changes would be overwritten.
TEST_P(WalletComponent, TwoDevicesChangingTheBalanceAtOnceAddUp) {
    Register(1000);
    // Each device on its own main loop: the two threads below are the two devices' loops.
    ManualClock tabletClock;
    Device phone(*db, clock, kPlayer, 1000);
    Device tablet(*db, tabletClock, kPlayer, 1000);
    clock.Advance(0.1);
    tabletClock.Advance(0.1);
    std::thread a([&] {
        for (int i = 0; i < 10; ++i) phone.handler.ChangeCoins(-7, wallet_reason::kEntryFee);
    });
    std::thread b([&] {
        for (int i = 0; i < 10; ++i) tablet.handler.ChangeCoins(+5, wallet_reason::kPrize);
    });
    a.join();
    b.join();
    clock.Advance(0.1);  // the changes made while one was being sent go on the next frames
    tabletClock.Advance(0.1);
    EXPECT_EQ(DatabaseCoins(), 1000 - 70 + 50);
    // After its own changes each record knows only those: 930 on the phone and 1050 on the tablet.
    // Reading the database brings both to 980.
    phone.handler.EqualizeCoins();
    tablet.handler.EqualizeCoins();
    clock.Advance(0);
    tabletClock.Advance(0);
    EXPECT_EQ(phone.Record(), 980);
    EXPECT_EQ(tablet.Record(), 980);
}

TEST_P(WalletComponent, WhileTheServerIsAwayChangesWaitAndTheReconciliationBacksOff) {
    Register(200);
    Device device(*db, clock, kPlayer, 200);
    device.serverDown = true;
    clock.Advance(0.05);
    EXPECT_FALSE(device.handler.CrossCheckedDB);
    device.handler.ChangeCoins(-50, wallet_reason::kEntryFee);  // an entry fee while the server is away
    // The record follows the spend at once; the database part stays pending.
    EXPECT_EQ(device.Record(), 150);
    EXPECT_EQ(device.handler.PendingChanges(), 1u);

    // Attempts come after 1, 2, 4, … seconds, never every frame, and at most 60 s apart.
    const int before = device.connections;
    clock.Advance(10.0);
    const int inTenSeconds = device.connections - before;
    EXPECT_GT(inTenSeconds, 0);
    EXPECT_LT(inTenSeconds, 12);  // 600 frames passed
    // The doubling pauses up to 32 s add up to 63 s, so after ten minutes the longest pause has
    // long been reached.
    clock.Advance(600.0);
    const int beforeMinute = device.connections;
    clock.Advance(60.5);
    // With attempts 60 s apart, a window of 60.5 s holds at most two of one series; 4 leaves room
    // for the reconciliation and the waiting change side by side.
    EXPECT_LE(device.connections - beforeMinute, 4);

    device.serverDown = false;
    // Longer than the longest pause, so an attempt is sure to fall into it whatever point the
    // back-off had reached.
    clock.Advance(61.0);
    EXPECT_TRUE(device.handler.CrossCheckedDB);
    EXPECT_EQ(device.handler.PendingChanges(), 0u);
    EXPECT_EQ(DatabaseCoins(), 150);
    EXPECT_EQ(device.Record(), 150);
}

// The first try is committed, then reported as failed, so the change is sent again with its id.
// The database recognises it: 100 - 30 stays 70 and does not become 40.
TEST_P(WalletComponent, AChangeWhoseAnswerWasLostIsNotAppliedTwice) {
    Register(100);
    Device device(*db, clock, kPlayer, 100);
    clock.Advance(0.1);
    device.lostAnswers = 1;
    device.handler.ChangeCoins(-30, wallet_reason::kEntryFee);
    EXPECT_EQ(device.handler.PendingChanges(), 1u);  // the client could not know it landed
    clock.Advance(5.0);
    EXPECT_EQ(device.handler.PendingChanges(), 0u);
    EXPECT_EQ(DatabaseCoins(), 70);
}

// A caller that writes the record and then hands the wallet the new balance for the
// database (the fortune wheel's or the shop's way) moves the database by the difference:
// a payment credited meanwhile stays, and a caller that skipped the record gets it written.
TEST_P(WalletComponent, ABalanceForTheDatabaseMovesItByTheChangeAndKeepsWhatOthersAdded) {
    Register(500);
    Device device(*db, clock, kPlayer, 500);
    clock.Advance(0.1);
    admin->RecordPayment(kPlayer, 100);
    device.handler.UPdatePurchaseCoin(2);
    device.playerData.UpdateUserData({{"Coins", "450"}});
    // The record already shows 450, so the change has to be taken from the balance before that
    // write: 450 - 500 = -50. The next call finds the record at 450 and moves both stores by +20.
    EXPECT_TRUE(device.handler.UpdateScore(450, "MySQL"));
    EXPECT_TRUE(device.handler.UpdateScore(470, "MySQL"));  // the record not written first
    EXPECT_EQ(device.Record(), 470);
    clock.Advance(0.1);
    // The 100 paid in between is still there: 500 + 100 - 50 + 20 = 570. The record shows 470
    // until it is reconciled.
    EXPECT_EQ(DatabaseCoins(), 500 + 100 - 50 + 20);
    EXPECT_EQ(device.handler.PendingChanges(), 0u);
    device.handler.EqualizeCoins();
    clock.Advance(0);
    EXPECT_EQ(device.Record(), 570);
    // The reconciliation's copy and an unknown store reach no database.
    EXPECT_TRUE(device.handler.UpdateScore(999, "PlayFab"));
    EXPECT_FALSE(device.handler.UpdateScore(5, "Ledger"));
    clock.Advance(0.1);
    EXPECT_EQ(device.Record(), 999);
    EXPECT_EQ(DatabaseCoins(), 570);
}

// "MySQL" hands over a balance, but the database needs a difference. With the placeholder in the
// record there is nothing to subtract from, so the call is refused and not guessed.
TEST_P(WalletComponent, ABalanceForTheDatabaseIsRefusedWhileTheBalanceBeforeItIsUnknown) {
    Register(500);
    Device device(*db, clock, kPlayer, 0);
    device.session.myPlayerData = MyPlayerData();
    clock.Advance(0.1);
    EXPECT_FALSE(device.handler.UpdateScore(450, "MySQL"));
    clock.Advance(0.1);
    EXPECT_EQ(DatabaseCoins(), 500);
    EXPECT_TRUE(device.log.Contains("Wallet change refused: the balance before it is not known"));
}

TEST_P(WalletComponent, ABalanceBeyondThirtyTwoBitsIsCopiedAndChangedExactly) {
    Register(0);
    // Three credits of the largest change the store takes.
    for (const char* id : {"big-credit-1", "big-credit-2", "big-credit-3"}) admin->ApplyChange(id, kPlayer, 1000000000LL);
    Device device(*db, clock, kPlayer, 300);
    clock.Advance(0.1);
    EXPECT_TRUE(device.handler.CrossCheckedDB);
    EXPECT_EQ(device.Record(), 3000000000LL);
    EXPECT_EQ(device.handler.Player_Coins, "3000000000");
    ASSERT_TRUE(device.handler.ChangeCoins(-10, wallet_reason::kEntryFee));
    // The spend left 2,999,999,990, so the new balance means a change of +100, computed without
    // losing a digit.
    device.playerData.UpdateUserData({{"Coins", "3000000090"}});
    ASSERT_TRUE(device.handler.UpdateScore(3000000090LL, "MySQL"));
    clock.Advance(0.1);
    EXPECT_EQ(DatabaseCoins(), 3000000090LL);
    EXPECT_EQ(device.Record(), 3000000090LL);
}

TEST_P(WalletComponent, AChangePastTheLargestBalanceIsRefusedAndChangesNothing) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    Register(0);
    Device device(*db, clock, kPlayer, kMost - 5);
    device.serverDown = true;  // the record keeps its balance: no reconciliation
    clock.Advance(0.1);
    // Five below the limit, a change of 10 would overflow. The call after it fails for a different
    // sum: the difference between the smallest number and this balance does not fit 64 bits
    // either.
    EXPECT_FALSE(device.handler.ChangeCoins(10, wallet_reason::kPrize));
    EXPECT_FALSE(device.handler.UpdateScore(std::numeric_limits<std::int64_t>::min(), "MySQL"));
    EXPECT_EQ(device.Record(), kMost - 5);
    EXPECT_EQ(device.handler.PendingChanges(), 0u);
    EXPECT_TRUE(device.log.Contains("Wallet change refused: the balance would not fit"));
    // Reaching the limit exactly is allowed; only going past it is refused.
    EXPECT_TRUE(device.handler.ChangeCoins(5, wallet_reason::kPrize));
    EXPECT_EQ(device.Record(), kMost);
}

TEST_P(WalletComponent, AFailedCashOutGivesTheRecordItsCoinsBack) {
    Register(100);
    Device device(*db, clock, kPlayer, 100);
    clock.Advance(0.1);
    device.serverDown = true;
    bool recorded = true;
    // The coins leave the record when the request is made and come back if it fails, so the player
    // cannot spend them a second time while the answer is open.
    device.handler.CashoutRequest(30, 2550, [&](bool ok) { recorded = ok; });
    EXPECT_EQ(device.Record(), 70) << "the record shows the lowered balance until the answer";
    clock.Advance(0);
    EXPECT_FALSE(recorded);
    EXPECT_EQ(device.Record(), 100);
    // A failed request must not count as the first transaction; it does after the successful one
    // below.
    EXPECT_FALSE(device.handler.FirstTractionDone);
    device.serverDown = false;
    device.handler.CashoutRequest(30, 2550, [&](bool ok) { recorded = ok; });
    clock.Advance(0);
    EXPECT_TRUE(recorded);
    EXPECT_EQ(device.Record(), 70);
    EXPECT_EQ(DatabaseCoins(), 70);
    EXPECT_TRUE(device.handler.FirstTractionDone);
}

TEST_P(WalletComponent, ACashOutRecordedWithItsAnswerLostIsShownOnceTheDatabaseIsReadAgain) {
    Register(100);
    Device device(*db, clock, kPlayer, 100);
    clock.Advance(0.1);
    ASSERT_TRUE(device.handler.CrossCheckedDB);
    device.lostAnswers = 1;
    bool recorded = true;
    device.handler.CashoutRequest(30, 2550, [&](bool ok) { recorded = ok; });
    clock.Advance(0);
    // To the client a lost answer looks like a failure, so it reports false and gives the 30 coins
    // back to the record.
    EXPECT_FALSE(recorded);
    // The database took the coins: the record, given them back for a failure, follows it.
    EXPECT_EQ(DatabaseCoins(), 70);
    // Nothing here asks for a refresh: the failed cash-out itself makes the wallet read the
    // database again, which takes the record from 100 to 70.
    clock.Advance(0.1);
    EXPECT_TRUE(device.handler.CrossCheckedDB);
    EXPECT_EQ(device.Record(), 70);
    EXPECT_TRUE(device.handler.FirstTractionDone);
}

// Holds the jobs posted until the test runs them, each followed by its completion.
class HeldQueue final : public WorkQueue {
public:
    // Only stores the job, so a test decides when the database work happens and what is queued
    // before it runs.
    void Post(Job job, Done done) override { held.emplace_back(std::move(job), std::move(done)); }
    void RunAll() {
        // Also runs jobs that completions post while this loop is going. Each entry is moved out
        // and removed before it runs, because a new Post may change the deque.
        while (!held.empty()) {
            auto [job, done] = std::move(held.front());
            held.pop_front();
            // A job's exception is not thrown here but handed to its completion, which is how the
            // caller learns of the failure.
            const std::exception_ptr failure = RunJob(job);
            if (done) done(failure);
        }
    }
    std::deque<std::pair<Job, Done>> held;
};

// Wired by hand because Device runs its jobs inline, while this case needs two jobs in the queue
// at once. The reconciliation reads 100, then the cash-out lowers the database to 70 and its
// answer is lost. If that earlier 100 were taken as the final word, the record would keep 30 coins
// that the database no longer has.
TEST_P(WalletComponent, ACashOutLostWhileAReconciliationRunsLeavesNoCoinsInTheRecordThatTheDatabaseLacks) {
    Register(100);
    SystemRandom ids;
    HeldQueue queue;
    PlayerSession session;
    SilentPlayerBackend backend;
    MemoryLog log;
    int lostAnswers = 0;
    wallet::WalletStore database(
        [&]() -> std::unique_ptr<sql::SqlConnection> {
            if (lostAnswers > 0) return std::make_unique<LostAnswerConnection>(db->Connect(), lostAnswers);
            return db->Connect();
        },
        ids);
    PlayerDataService playerData(session, backend, log, [] { return std::int64_t{0}; });
    DirectWalletService service(database, queue, clock);
    ClientWallet wallet({service, clock, session, playerData, log, ids});
    session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Coins", "100"}});
    wallet.Player_Playfab_id = kPlayer;
    wallet.Player_Mobile_number = "9876543210";
    wallet.Start();
    // A little over one frame of 1/60 s, enough for the wallet to queue its balance read.
    clock.Advance(0.02);  // the reconciliation reads the balance first, then the cash-out runs
    ASSERT_FALSE(queue.held.empty());
    lostAnswers = 1;
    bool recorded = true;
    wallet.CashoutRequest(30, 2550, [&](bool ok) { recorded = ok; });
    queue.RunAll();
    clock.Advance(0);
    EXPECT_FALSE(recorded);
    EXPECT_EQ(DatabaseCoins(), 70);
    // Each round lets the clock start work and the queue finish it, giving the wallet time for the
    // fresh read.
    for (int i = 0; i < 5; ++i) {
        clock.Advance(0.05);
        queue.RunAll();
    }
    EXPECT_TRUE(wallet.CrossCheckedDB);
    EXPECT_EQ(*session.myPlayerData.GetCoins(), 70);
}

// The client's data folder, for the stored outbox.
class DataFolder {
public:
    DataFolder() {
        // A writable array, because mkdtemp replaces the six X in place with the name it creates.
        char pattern[] = "/tmp/tavorin-outbox-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~DataFolder() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Each write of the stored outbox also notes what the record showed at that moment.
class WatchedText final : public DurableText {
public:
    Outcome Read(std::string& text) const override { return inner.Read(text); }
    Outcome Write(std::string_view text) override {
        // Noted before the text is passed on, so `record` is the balance at the moment of storing.
        // Without a `watch` nothing is noted, so a test can leave out the writes of the start-up.
        if (watch) seen.push_back({std::string(text), watch()});
        return inner.Write(text);
    }
    struct Seen {
        std::string text;
        std::int64_t record;
    };
    MemoryDurableText inner;
    std::function<std::int64_t()> watch;
    std::vector<Seen> seen;
};

// Two changes, -50 and +90, exist only in the client's file when it quits. The record shows 240
// and the database still 200.
TEST_P(WalletComponent, ChangesMadeWhileTheServerIsAwaySurviveAQuitAndAreAppliedOnceOnTheNextStart) {
    Register(200);
    DataFolder folder;
    FileDurableText outbox(folder.File("wallet-outbox"));
    {
        Device before(*db, clock, kPlayer, 200, &outbox);
        before.serverDown = true;
        clock.Advance(0.1);
        ASSERT_TRUE(before.handler.ChangeCoins(-50, wallet_reason::kEntryFee));  // an entry fee
        ASSERT_TRUE(before.handler.ChangeCoins(+90, wallet_reason::kPrize));  // a prize
        EXPECT_EQ(before.Record(), 240);
    }  // the player quits before the server is back
    EXPECT_EQ(DatabaseCoins(), 200);
    // The first start applies the stored changes and reaches 240. The second proves that they have
    // left the file, as otherwise the balance would move again.
    for (int start = 0; start < 2; ++start) {
        Device next(*db, clock, kPlayer, 240, &outbox);
        clock.Advance(0.1);
        EXPECT_TRUE(next.handler.CrossCheckedDB) << start;
        EXPECT_EQ(DatabaseCoins(), 240) << start;
        EXPECT_EQ(next.Record(), 240) << start;
        EXPECT_EQ(next.handler.PendingChanges(), 0u) << start;
    }
    std::string left;
    ASSERT_TRUE(outbox.Read(left));
    EXPECT_EQ(left, "");
}

// The change is in the database and also still in the file, with the same id. The next start sends
// it once more and the balance stays 70; a second application would make it 40.
TEST_P(WalletComponent, AChangeWhoseAnswerWasLostBeforeAQuitIsAppliedOnceOnTheNextStart) {
    Register(100);
    DataFolder folder;
    FileDurableText outbox(folder.File("wallet-outbox"));
    {
        Device before(*db, clock, kPlayer, 100, &outbox);
        clock.Advance(0.1);
        before.lostAnswers = 1;
        ASSERT_TRUE(before.handler.ChangeCoins(-30, wallet_reason::kEntryFee));
        EXPECT_EQ(before.handler.PendingChanges(), 1u);
    }
    EXPECT_EQ(DatabaseCoins(), 70);  // it landed; the client could not know
    Device next(*db, clock, kPlayer, 70, &outbox);
    clock.Advance(0.1);
    EXPECT_EQ(next.handler.PendingChanges(), 0u);
    EXPECT_EQ(DatabaseCoins(), 70);
    EXPECT_EQ(next.Record(), 70);
}

// If the record showed a change before it was stored, a crash in between would leave a balance
// that the database never learns of. So the text is written first, and the noted record must still
// be the old one.
TEST_P(WalletComponent, AChangeIsStoredBeforeTheRecordShowsIt) {
    Register(200);
    WatchedText outbox;
    Device device(*db, clock, kPlayer, 200, &outbox);
    device.serverDown = true;
    clock.Advance(0.1);
    // Armed only now, so the three entries expected below come from the three changes and not from
    // the start.
    outbox.watch = [&device] { return device.Record(); };
    ASSERT_TRUE(device.handler.ChangeCoins(-50, wallet_reason::kEntryFee));
    device.playerData.UpdateUserData({{"Coins", "160"}});
    ASSERT_TRUE(device.handler.UpdateScore(160, "MySQL"));
    ASSERT_TRUE(device.handler.UpdateScore(185, "MySQL"));  // the record not written first
    ASSERT_EQ(outbox.seen.size(), 3u);
    // Amount, reason and an empty room end the line. The third entry is 185 - 160 = 25 and has
    // neither reason nor room, as UpdateScore is given none.
    EXPECT_NE(outbox.seen[0].text.find("\t-50\tentry-fee\t\n"), std::string::npos) << outbox.seen[0].text;
    EXPECT_EQ(outbox.seen[0].record, 200);
    EXPECT_NE(outbox.seen[2].text.find("\t25\t\t\n"), std::string::npos) << outbox.seen[2].text;
    // Still 160 while the change is being stored, and 185 afterwards. The second entry is left
    // unchecked, because there the caller wrote the record first.
    EXPECT_EQ(outbox.seen[2].record, 160);
    EXPECT_EQ(device.Record(), 185);
}

// Two players share one device and so one outbox. Each run sends only the lines of its own player
// and keeps the others for a later one.
TEST_P(WalletComponent, AnotherPlayersStoredChangesWaitForThatPlayer) {
    Register(100);
    admin->RegisterNewUser({"OTHER0000000001", "Ravi", "r@example.invalid", "9000000001"}, "d", 500);
    MemoryDurableText outbox;
    outbox.text = "change\tother-1\tOTHER0000000001\t-40\nchange\tmine-1\t" + std::string(kPlayer) + "\t25\n";
    {
        Device mine(*db, clock, kPlayer, 100, &outbox);
        clock.Advance(0.1);
        EXPECT_EQ(DatabaseCoins(), 125);
        EXPECT_EQ(mine.Record(), 125);
        EXPECT_EQ(admin->SumCoins("OTHER0000000001"), 500);
    }
    // The stored file was of the earlier four fields; it is written back with the reason and
    // the room (both empty here).
    EXPECT_EQ(outbox.text, "change\tother-1\tOTHER0000000001\t-40\t\t\n");
    // This player's record already has the stored -40 in it: 500 - 40 = 460. Once the line is
    // applied the database agrees.
    Device other(*db, clock, "OTHER0000000001", 460, &outbox);
    clock.Advance(0.1);
    EXPECT_EQ(admin->SumCoins("OTHER0000000001"), 460);
    EXPECT_EQ(outbox.text, "");
}

// A change the database refuses would fail on each new try. Keeping it at the head of the outbox
// would block the good ones behind it, so it is logged and dropped, and 100 + 25 = 125 goes
// through.
TEST_P(WalletComponent, AChangeTheDatabaseRefusesIsDroppedAndHoldsNoLaterChangeBack) {
    Register(100);
    MemoryDurableText outbox;
    const std::string me(kPlayer);
    // Left by an earlier run: a change beyond what the database takes, then a proper one.
    outbox.text = "change\thuge-1\t" + me + "\t5000000000\n" + "change\tok-1\t" + me + "\t25\n";
    Device device(*db, clock, kPlayer, 100, &outbox);
    clock.Advance(0.1);
    EXPECT_EQ(DatabaseCoins(), 125);
    EXPECT_EQ(device.Record(), 125);
    EXPECT_EQ(outbox.text, "");
    EXPECT_TRUE(device.log.Contains("Wallet change of 5000000000 coins refused by the wallet database and dropped"));
    // Such a change is refused before the record shows it; the ones after it still go.
    EXPECT_FALSE(device.handler.ChangeCoins(2000000000, wallet_reason::kPrize));
    EXPECT_TRUE(device.log.Contains("Wallet change refused: more coins than one change may move"));
    ASSERT_TRUE(device.handler.ChangeCoins(-5, wallet_reason::kEntryFee));
    clock.Advance(0.1);
    EXPECT_EQ(DatabaseCoins(), 120);
    EXPECT_EQ(device.Record(), 120);
    EXPECT_EQ(device.handler.PendingChanges(), 0u);
}

// When the read fails, the client cannot know what the file holds. Writing its own list would
// destroy the 25 coins waiting there, so this run keeps its changes in memory: the database gets
// the -10, and the file stays as it is.
TEST_P(WalletComponent, AStoredOutboxThatCannotBeReadIsNeverWrittenOver) {
    Register(100);
    MemoryDurableText outbox;
    outbox.text = "change\tmine-1\t" + std::string(kPlayer) + "\t25\n";
    outbox.failReads = true;
    Device device(*db, clock, kPlayer, 100, &outbox);
    clock.Advance(0.1);
    ASSERT_TRUE(device.handler.ChangeCoins(-10, wallet_reason::kEntryFee));  // still reaches the database
    clock.Advance(0.1);
    EXPECT_EQ(DatabaseCoins(), 90);
    EXPECT_EQ(outbox.writes, 0);
    EXPECT_EQ(outbox.text, "change\tmine-1\t" + std::string(kPlayer) + "\t25\n");
    EXPECT_TRUE(device.log.Contains("Wallet outbox not read, kept as it is: the text cannot be read"));
}

TEST_P(WalletComponent, StoredLinesThatAreNoChangeAreDroppedAndTheRestApplied) {
    Register(100);
    MemoryDurableText outbox;
    const std::string me(kPlayer);
    outbox.text = "change\tok-1\t" + me + "\t5\n" + "change\tbad\t" + me + "\t12x\n" + "garbage\n" +
                  "change\t\t" + me + "\t7\n" + "change\tok-2\t" + me + "\t-3\n";
    Device device(*db, clock, kPlayer, 102, &outbox);
    clock.Advance(0.1);
    EXPECT_EQ(DatabaseCoins(), 102);
    EXPECT_EQ(outbox.text, "");
    for (const int line : {2, 3, 4}) {
        EXPECT_TRUE(device.log.Contains("Wallet outbox line " + std::to_string(line) + " dropped: not a change")) << line;
    }
}

// The refusal comes back from the call itself, with the text for the player, and the callback is
// not used. No coins leave the record and no request is stored.
TEST_P(WalletComponent, APlayerWithoutAMobileNumberCannotCashOutAndIsToldSo) {
    Register(100);
    Device device(*db, clock, kPlayer, 100);
    device.handler.Player_Mobile_number = "";
    clock.Advance(0.1);
    bool called = false;
    const Outcome asked = device.handler.CashoutRequest(30, 2550, [&](bool) { called = true; });
    EXPECT_FALSE(asked);
    EXPECT_EQ(asked.error, ClientWallet::kNoMobileText);
    clock.Advance(0.1);
    EXPECT_FALSE(called);
    EXPECT_EQ(device.Record(), 100);
    EXPECT_EQ(DatabaseCoins(), 100);
    EXPECT_TRUE(admin->PendingCashouts().empty());
}

// Makes one copy of each test per driver and puts the driver's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Drivers, WalletComponent, ::testing::ValuesIn(sql::testing::AvailableDrivers()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tavorin

#include "platform/Preferences.h"
#include "wallet/PaymentCheck.h"

namespace tavorin {
namespace {

// "status" is a request flag: it stays 1 until a credit succeeds, so a failure is not forgotten.
// Crediting moves only the database; the record follows with RefreshCoins.
TEST_P(WalletComponent, TheMenuCreditsPaymentsOnlyWhenAskedAndTheRefreshShowsThem) {
    Register(40);
    Device device(*db, clock, kPlayer, 40);
    MemoryPreferences preferences;
    PaymentCheck check(device.handler, preferences, clock);
    clock.Advance(0.1);
    admin->RecordPayment(kPlayer, 100);
    admin->RecordPayment(kPlayer, 250);

    check.MenuFrame();  // "status" missing: nothing to do
    EXPECT_EQ(DatabaseCoins(), 40);

    preferences.SetInt(PaymentCheck::kStatusKey, 1);
    device.serverDown = true;
    check.MenuFrame();
    clock.Advance(0);
    EXPECT_EQ(preferences.GetInt(PaymentCheck::kStatusKey), 1);  // failed: asked again later
    device.serverDown = false;
    check.MenuFrame();  // within the pause: not yet
    EXPECT_EQ(DatabaseCoins(), 40);
    // Past the pause that follows a failed check, so this frame tries again and credits 40 + 100 +
    // 250 = 390.
    clock.Advance(1.5);
    check.MenuFrame();
    clock.Advance(0);
    EXPECT_EQ(DatabaseCoins(), 390);
    EXPECT_EQ(preferences.GetInt(PaymentCheck::kStatusKey), 0);
    EXPECT_EQ(device.Record(), 40);  // the record learns of it at the next refresh

    check.RefreshCoins();
    clock.Advance(0);
    EXPECT_EQ(device.Record(), 390);
    // A refresh also sets the flag again, so the next menu frame looks for payments once more.
    EXPECT_EQ(preferences.GetInt(PaymentCheck::kStatusKey), 1);
    check.MenuFrame();
    EXPECT_EQ(DatabaseCoins(), 390);  // already credited rows are not credited again
}

}  // namespace
}  // namespace tavorin

#include "match/MatchCoins.h"
#include "wallet/MatchCoinWallet.h"

namespace tavorin {
namespace {

// The wallet is told the change together with the balance after it, and the match writes the
// record itself. The database receives -50 and +90 and ends at 540.
TEST_P(WalletComponent, TheMatchsFeeAndPrizeReachTheDatabaseOnly) {
    Register(500);
    Device device(*db, clock, kPlayer, 500);
    clock.Advance(0.1);
    MatchCoinWallet wallet(device.handler);
    // The match tells the wallet, then writes the record itself.
    wallet.UpdateScore({CoinWallet::Reason::EntryFee, -50, 450});
    device.playerData.UpdateUserData({{"Coins", "450"}});
    wallet.UpdateScore({CoinWallet::Reason::Prize, 90, 540});
    device.playerData.UpdateUserData({{"Coins", "540"}});
    EXPECT_EQ(device.Record(), 540);
    clock.Advance(0.1);
    EXPECT_EQ(DatabaseCoins(), 540);
}

// Goes through MatchCoins itself, so its order is what is tested: the wallet stores each change
// before the match writes the record. The noted balances are therefore 500 for the fee and 450 for
// the prize.
TEST_P(WalletComponent, TheMatchsFeeAndPrizeAreStoredBeforeTheRecordShowsThem) {
    Register(500);
    WatchedText outbox;
    Device device(*db, clock, kPlayer, 500, &outbox);
    device.session.myPlayerData = MyPlayerData(
        MyPlayerData::UserData{{"Coins", "500"}, {"GamesPlayed", "0"}, {"TotalEarnings", "0"}, {"TwoPlayerWins", "0"}});
    // With the server away the three changes stay pending, so their sum can be checked and no
    // confirmation rewrites the outbox in between.
    device.serverDown = true;
    clock.Advance(0.1);
    outbox.watch = [&device] { return device.Record(); };
    MatchCoinWallet wallet(device.handler);
    MatchCoins coins(device.session, MatchCoinPorts{&device.playerData, &wallet}, device.log);
    coins.ChargeEntryFee(50);
    coins.PayPrize(90, true, MyGameType::TwoPlayer);
    // Another change in the same step starts from the balance the match left.
    device.playerData.UpdateUserData({{"Coins", "560"}});
    ASSERT_TRUE(device.handler.UpdateScore(560, "MySQL"));
    ASSERT_EQ(outbox.seen.size(), 3u);
    EXPECT_EQ(outbox.seen[0].record, 500);
    EXPECT_EQ(outbox.seen[1].record, 450);
    // After fee and prize the record stood at 540, so the new balance of 560 counts as +20. Taken
    // from an older balance, such as 500, the fee and prize would be counted again.
    EXPECT_EQ(device.handler.PendingSum(), -50 + 90 + 20);
    device.serverDown = false;
    // Time enough for a retry after the failed attempts; the pending 60 brings the database from
    // 500 to 560, which the record already shows.
    clock.Advance(5.0);
    EXPECT_EQ(DatabaseCoins(), 560);
    EXPECT_EQ(device.Record(), 560);
}

}  // namespace
}  // namespace tavorin
