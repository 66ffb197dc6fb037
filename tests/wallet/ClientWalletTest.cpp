#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/WorkQueue.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SilentPlayerBackend.h"
#include "tests/support/SqlTestSupport.h"
#include "wallet/ClientWallet.h"

#include <gtest/gtest.h>

#include <thread>

namespace tavorin {
namespace {

using sql::testing::ScratchDatabase;

// A connection whose commit reaches the server but whose answer is lost, `failures` times.
class LostAnswerConnection final : public sql::SqlConnection {
public:
    LostAnswerConnection(std::unique_ptr<sql::SqlConnection> inner, int& failures) : inner_(std::move(inner)), failures_(failures) {}
    sql::Result Execute(std::string_view s, const std::vector<sql::Value>& p) override { return inner_->Execute(s, p); }
    void Begin() override { inner_->Begin(); }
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
    Device(ScratchDatabase& db, ManualClock& clock, std::string playFabId, int recordCoins)
        : database([this, &db]() -> std::unique_ptr<sql::SqlConnection> {
              ++connections;
              if (serverDown) throw sql::SqlError("the wallet server cannot be reached");
              if (lostAnswers > 0) return std::make_unique<LostAnswerConnection>(db.Connect(), lostAnswers);
              return db.Connect();
          }, ids),
          playerData(session, backend, log, [] { return std::int64_t{0}; }),
          handler({database, queue, clock, session, playerData, log, ids}) {
        session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Coins", std::to_string(recordCoins)}});
        handler.Player_Playfab_id = std::move(playFabId);
        handler.Player_Mobile_number = "9876543210";
        handler.Start();
    }
    int Record() const { return *session.myPlayerData.GetCoins(); }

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
    ClientWallet handler;
};

class WalletComponent : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!sql::testing::DriverAvailable(GetParam())) GTEST_SKIP() << "no MariaDB server in this run";
        db = std::make_unique<ScratchDatabase>(GetParam());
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
    EXPECT_TRUE(device.backend.writes.empty());
}

TEST_P(WalletComponent, NoReconciliationBeforeTheRecordHoldsABalance) {
    Register(500);
    Device device(*db, clock, kPlayer, 0);
    device.session.myPlayerData = MyPlayerData();  // the placeholder: balance -1
    const int before = device.connections;
    clock.Advance(5.0);
    EXPECT_EQ(device.connections, before);
    EXPECT_FALSE(device.handler.CrossCheckedDB);
    EXPECT_EQ(device.handler.Player_Coins, "-1");
    EXPECT_FALSE(device.handler.ChangeCoins(-10));
}

TEST_P(WalletComponent, ASpendLowersBothStores) {
    Register(5000);
    Device device(*db, clock, kPlayer, 5000);
    clock.Advance(0.1);
    ASSERT_TRUE(device.handler.ChangeCoins(-1000));
    clock.Advance(0.1);
    EXPECT_EQ(device.Record(), 4000);
    EXPECT_EQ(DatabaseCoins(), 4000);
    EXPECT_EQ(device.handler.PendingChanges(), 0u);
}

TEST_P(WalletComponent, APaymentCreditedBeforeARefreshIsNeitherLostNorDoubled) {
    Register(40);
    Device device(*db, clock, kPlayer, 40);
    clock.Advance(0.1);
    admin->RecordPayment(kPlayer, 100);
    admin->RecordPayment(kPlayer, 250);
    std::int64_t credited = 0;
    device.handler.UPdatePurchaseCoin(2, [&](std::int64_t coins) { credited = coins; });
    EXPECT_EQ(credited, 350);
    // The record has not seen the payment yet; an entry fee and a spend start from it.
    device.handler.ChangeCoins(-20);
    device.handler.ChangeCoins(-15);
    EXPECT_EQ(device.Record(), 5);
    clock.Advance(0.1);
    EXPECT_EQ(DatabaseCoins(), 40 + 350 - 20 - 15);
    device.handler.EqualizeCoins();
    EXPECT_EQ(device.Record(), 355);
}

TEST_P(WalletComponent, TwoDevicesChangingTheBalanceAtOnceAddUp) {
    Register(1000);
    Device phone(*db, clock, kPlayer, 1000);
    Device tablet(*db, clock, kPlayer, 1000);
    clock.Advance(0.1);
    std::thread a([&] {
        for (int i = 0; i < 10; ++i) phone.handler.ChangeCoins(-7);
    });
    std::thread b([&] {
        for (int i = 0; i < 10; ++i) tablet.handler.ChangeCoins(+5);
    });
    a.join();
    b.join();
    EXPECT_EQ(DatabaseCoins(), 1000 - 70 + 50);
    phone.handler.EqualizeCoins();
    tablet.handler.EqualizeCoins();
    EXPECT_EQ(phone.Record(), 980);
    EXPECT_EQ(tablet.Record(), 980);
}

TEST_P(WalletComponent, WhileTheServerIsAwayChangesWaitAndTheReconciliationBacksOff) {
    Register(200);
    Device device(*db, clock, kPlayer, 200);
    device.serverDown = true;
    clock.Advance(0.05);
    EXPECT_FALSE(device.handler.CrossCheckedDB);
    device.handler.ChangeCoins(-50);  // an entry fee while the server is away
    EXPECT_EQ(device.Record(), 150);
    EXPECT_EQ(device.handler.PendingChanges(), 1u);

    // Attempts come after 1, 2, 4, … seconds, never every frame, and at most 60 s apart.
    const int before = device.connections;
    clock.Advance(10.0);
    const int inTenSeconds = device.connections - before;
    EXPECT_GT(inTenSeconds, 0);
    EXPECT_LT(inTenSeconds, 12);  // 600 frames passed
    clock.Advance(600.0);
    const int beforeMinute = device.connections;
    clock.Advance(60.5);
    EXPECT_LE(device.connections - beforeMinute, 4);

    device.serverDown = false;
    clock.Advance(61.0);
    EXPECT_TRUE(device.handler.CrossCheckedDB);
    EXPECT_EQ(device.handler.PendingChanges(), 0u);
    EXPECT_EQ(DatabaseCoins(), 150);
    EXPECT_EQ(device.Record(), 150);
}

TEST_P(WalletComponent, AChangeWhoseAnswerWasLostIsNotAppliedTwice) {
    Register(100);
    Device device(*db, clock, kPlayer, 100);
    clock.Advance(0.1);
    device.lostAnswers = 1;
    device.handler.ChangeCoins(-30);
    EXPECT_EQ(device.handler.PendingChanges(), 1u);  // the client could not know it landed
    clock.Advance(5.0);
    EXPECT_EQ(device.handler.PendingChanges(), 0u);
    EXPECT_EQ(DatabaseCoins(), 70);
}

TEST_P(WalletComponent, AFailedCashOutGivesTheRecordItsCoinsBack) {
    Register(100);
    Device device(*db, clock, kPlayer, 100);
    clock.Advance(0.1);
    device.serverDown = true;
    bool recorded = true;
    device.handler.CashoutRequest(30, 2550, [&](bool ok) { recorded = ok; });
    EXPECT_FALSE(recorded);
    EXPECT_EQ(device.Record(), 100);
    EXPECT_FALSE(device.handler.FirstTractionDone);
    device.serverDown = false;
    device.handler.CashoutRequest(30, 2550, [&](bool ok) { recorded = ok; });
    EXPECT_TRUE(recorded);
    EXPECT_EQ(device.Record(), 70);
    EXPECT_EQ(DatabaseCoins(), 70);
    EXPECT_TRUE(device.handler.FirstTractionDone);
}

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

INSTANTIATE_TEST_SUITE_P(Drivers, WalletComponent, ::testing::ValuesIn(sql::testing::AvailableDrivers()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tavorin

#include "platform/Preferences.h"
#include "wallet/PaymentCheck.h"

namespace tavorin {
namespace {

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
    EXPECT_EQ(preferences.GetInt(PaymentCheck::kStatusKey), 1);  // failed: asked again later
    device.serverDown = false;
    check.MenuFrame();  // within the pause: not yet
    EXPECT_EQ(DatabaseCoins(), 40);
    clock.Advance(1.5);
    check.MenuFrame();
    EXPECT_EQ(DatabaseCoins(), 390);
    EXPECT_EQ(preferences.GetInt(PaymentCheck::kStatusKey), 0);
    EXPECT_EQ(device.Record(), 40);  // the record learns of it at the next refresh

    check.RefreshCoins();
    EXPECT_EQ(device.Record(), 390);
    EXPECT_EQ(preferences.GetInt(PaymentCheck::kStatusKey), 1);
    check.MenuFrame();
    EXPECT_EQ(DatabaseCoins(), 390);  // already credited rows are not credited again
}

}  // namespace
}  // namespace tavorin

#include "wallet/MatchCoinWallet.h"

namespace tavorin {
namespace {

TEST_P(WalletComponent, TheMatchsFeeAndPrizeReachTheDatabaseOnly) {
    Register(500);
    Device device(*db, clock, kPlayer, 500);
    clock.Advance(0.1);
    MatchCoinWallet wallet(device.handler);
    // The match writes the record itself, then tells the wallet.
    device.playerData.UpdateUserData({{"Coins", "450"}});
    wallet.UpdateScore({CoinWallet::Reason::EntryFee, -50, 450});
    device.playerData.UpdateUserData({{"Coins", "540"}});
    wallet.UpdateScore({CoinWallet::Reason::Prize, 90, 540});
    EXPECT_EQ(device.Record(), 540);
    EXPECT_EQ(DatabaseCoins(), 540);
}

}  // namespace
}  // namespace tavorin
