/*
 * Checks WalletStore against a real SQL database, with each fixture-based test run once per
 * available driver. A fixture makes a scratch database, gives the store a factory that opens
 * connections to it and applies the schema before the test body starts. The bodies then act
 * through the store's public methods and judge the outcome by balances, row counts and payment
 * statuses, reading tables directly where the store offers no view. Concurrency tests give each
 * thread its own store on the same database, so what they share is the rows rather than a
 * connection. The rupee text conversions at the end need no database.
 */
#include "platform/Random.h"
#include "services/WalletStore.h"
#include "tests/support/LostAnswerConnection.h"
#include "tests/support/SqlTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

namespace tavorin::wallet {
namespace {

using sql::testing::ScratchDatabase;

// The parameter is the driver name, handed to ScratchDatabase. googletest builds a new fixture for
// each test, so no test sees rows left by another.
class Wallet : public ::testing::TestWithParam<std::string> {
protected:
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so db and wallet may
    // stay null after it. A driver can therefore be listed for the suite and still be skipped
    // here.
    void SetUp() override {
        if (!sql::testing::DriverAvailable(GetParam())) GTEST_SKIP() << "no MariaDB server in this run";
        db = std::make_unique<ScratchDatabase>(GetParam());
        wallet = std::make_unique<WalletStore>([this] { return db->Connect(); }, keys);
        wallet->ApplySchema();
        wallet->ApplySchema();  // applying twice is harmless
    }
    // A second client of the same database, for use in another thread. The factory captures the
    // fixture and reads db when it is called, so the store must not outlive the test.
    WalletStore Another() { return WalletStore([this] { return db->Connect(); }, keys); }
    // Reads the table directly to see the mark that crediting leaves: 1 while a payment waits, 2
    // once these tests have had it credited. At(0) relies on the row being there.
    std::int64_t PaymentStatus(std::int64_t row) {
        return db->Main().Execute("SELECT status FROM tblpayment WHERE row_id = ?", {row}).At(0).Int("status");
    }

    // Declaration order matters: members are destroyed in reverse, so the wallet goes before the
    // database its factory connects to and before the key source it was built with.
    SystemRandom keys;
    std::unique_ptr<ScratchDatabase> db;
    std::unique_ptr<WalletStore> wallet;
    const WalletIdentity asha{"A1B2C3D4E5F60718", "Asha", "asha@example.invalid", "9876543210"};
};

TEST_P(Wallet, ThePlayersBalanceIsTheSumOfHisRowsAndAbsentWithoutOne) {
    // Having no row and having a balance of 0 are different answers: SumCoins is empty here, while
    // FetchCoin gives a plain 0 for the same player.
    EXPECT_FALSE(wallet->SumCoins(asha.playFabId).has_value());
    EXPECT_EQ(wallet->FetchCoin(asha.playFabId), 0);
    EXPECT_FALSE(wallet->FirstTransactionDone(asha.playFabId));
    wallet->RegisterNewUser(asha, "device-1", 10);
    wallet->RegisterNewUser(asha, "device-2", 10);  // a duplicate row for one player
    EXPECT_EQ(wallet->SumCoins(asha.playFabId), 20);
    wallet->AddCoins(asha.playFabId, 490);
    EXPECT_EQ(wallet->SumCoins(asha.playFabId), 510);  // one row moved
    EXPECT_EQ(wallet->FetchCoin(asha.playFabId), 500);  // the last row, which took the movement
    // Setting fixes the sum, not each row: with two rows, writing 7 into both would make the
    // balance 14.
    wallet->SetCoins(asha.playFabId, 7);
    EXPECT_EQ(wallet->SumCoins(asha.playFabId), 7);
}

// Every way coins move, on a player with two rows: the balance (their sum) moves by the
// amount once, not once per row.
TEST_P(Wallet, EveryMovementOnAPlayerWithTwoRowsMovesTheBalanceOnce) {
    // Here change is the expected movement of the sum over both rows, whichever row takes it.
    struct Case {
        const char* name;
        std::function<void(WalletStore&, const WalletIdentity&)> move;
        std::int64_t change;
    };
    const Case cases[] = {
        {"relative change", [](WalletStore& w, const WalletIdentity& p) { w.AddCoins(p.playFabId, 100); }, 100},
        {"change with an id", [](WalletStore& w, const WalletIdentity& p) { w.ApplyChange("c-9", p.playFabId, -30); }, -30},
        {"credited payment",
         [](WalletStore& w, const WalletIdentity& p) {
             // Recording alone leaves the payment waiting with status 1; the coins arrive with
             // CreditPayments, so this way of moving them takes two calls.
             w.RecordPayment(p.playFabId, 100);
             w.CreditPayments(p.playFabId, 2);
         },
         100},
        {"cash-out", [](WalletStore& w, const WalletIdentity& p) { w.CashoutRequest(p, 40, 3400); }, -40},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new id and mobile number for each case (DUP1 with 9000000011, then DUP2 with
        // 9000000012) keep one case's coins and rows out of the next one's sums.
        const WalletIdentity player{"DUP" + std::to_string(++n), "Dup", "", "90000000" + std::to_string(10 + n)};
        wallet->RegisterNewUser(player, "d1", 500);
        wallet->RegisterNewUser(player, "d2", 500);
        c.move(*wallet, player);
        // Two rows of 500 make 1000. A credit of 100 must give 1100; an update that touched both
        // rows would give 1200.
        EXPECT_EQ(wallet->SumCoins(player.playFabId), 1000 + c.change) << c.name;
        EXPECT_EQ(wallet->PlayerRows(player.playFabId).size(), 2u) << c.name;
    }
}

// Sixteen clients race to create the same wallet. One must be told it made the row and the others
// must get false rather than an SQL error, so a collision has to be settled inside BindWallet. The
// balance ends at 250, not at a multiple of it.
TEST_P(Wallet, ClientsOfOnePlayerBindingAtOnceMakeOneRow) {
    constexpr int kClients = 16;
    std::atomic<int> made{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            // An exception that leaves a thread's function ends the whole process, so SQL errors
            // are counted here and checked after the join.
            try {
                WalletStore mine = Another();
                if (mine.BindWallet(asha, 250)) ++made;
            } catch (const sql::SqlError&) {
                ++failed;
            }
        });
    }
    for (auto& client : clients) client.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(wallet->PlayerRows(asha.playFabId).size(), 1u);
    EXPECT_EQ(wallet->SumCoins(asha.playFabId), 250);
}

TEST_P(Wallet, BindingAPlayerWhoHasARowChangesNothing) {
    wallet->RegisterNewUser(asha, "d", 777);
    // The offered 5 coins are ignored because a row exists, even one made by RegisterNewUser
    // rather than by an earlier bind. The balance stays 777, so repeating a bind cannot be used to
    // gain coins.
    EXPECT_FALSE(wallet->BindWallet(asha, 5));
    EXPECT_FALSE(wallet->BindWallet(asha, 5));
    EXPECT_EQ(wallet->PlayerRows(asha.playFabId).size(), 1u);
    EXPECT_EQ(wallet->SumCoins(asha.playFabId), 777);
}

// The players' table as an older version made it: no owner column, and on MariaDB the
// server's default character set and collation (latin1, case-insensitive, on the test server).
void CreateOlderPlayersTable(sql::SqlConnection& connection) {
    // row_id has neither a default nor automatic numbering, so inserts into this table have to
    // supply it. The remaining columns have defaults, which lets the migration tests name just the
    // id, the player and the coins.
    connection.Execute(
        "CREATE TABLE razuvoded_players (row_id BIGINT NOT NULL PRIMARY KEY, PlayFavID VARCHAR(64) NOT NULL DEFAULT '', "
        "Nickname VARCHAR(255) NOT NULL DEFAULT '', Player_Email VARCHAR(255) NOT NULL DEFAULT '', "
        "Mobile VARCHAR(32) NOT NULL DEFAULT '', Coins BIGINT NOT NULL DEFAULT 0, "
        "device_id VARCHAR(128) NOT NULL DEFAULT '', otpPost INTEGER NOT NULL DEFAULT 0, "
        "FirstTransaction INTEGER NOT NULL DEFAULT 0)",
        {});
}

// The names cover Devanagari, emoji outside the Basic Multilingual Plane, which take four bytes in
// UTF-8, and accented Latin letters. Comparing the value read back catches a column that accepts
// the text but alters it.
TEST_P(Wallet, NicknamesInAnyScriptGetARowAndReadBackUnchanged) {
    const std::string names[] = {"राज कुमार", "Asha 🎲🏆", "Zoë – ünïcode"};
    int n = 0;
    for (const std::string& name : names) {
        const WalletIdentity player{"U" + std::to_string(++n), name, "", ""};
        EXPECT_TRUE(wallet->BindWallet(player, 10)) << name;
        const auto rows = wallet->PlayerRows(player.playFabId);
        ASSERT_EQ(rows.size(), 1u) << name;
        EXPECT_EQ(rows[0].nickname, name);
    }
}

// Payments of 5, 7 and 11 go to three ids that a case-insensitive or blank-padding collation would
// treat as one. Crediting M1 must bring 11; a loose comparison would bring up to 23. Payments may
// be recorded for ids without a wallet row, so m1 and "M1 " still have no balance afterwards.
TEST_P(Wallet, IdentifiersDifferingInCaseOrTrailingBlanksAreDifferentPlayers) {
    wallet->BindWallet(WalletIdentity{"M1", "", "", ""}, 0);
    wallet->RecordPayment("m1", 5);
    wallet->RecordPayment("M1 ", 7);
    wallet->RecordPayment("M1", 11);
    EXPECT_EQ(wallet->CreditPayments("M1", 2), 11);
    EXPECT_EQ(wallet->SumCoins("M1"), 11);
    EXPECT_FALSE(wallet->SumCoins("m1").has_value());
    EXPECT_FALSE(wallet->SumCoins("M1 ").has_value());
    // That this bind returns true shows the lookup for an existing row is exact too: had m1
    // matched M1, it would have found a row and made none.
    EXPECT_TRUE(wallet->BindWallet(WalletIdentity{"m1", "", "", ""}, 3));
    EXPECT_EQ(wallet->SumCoins("M1"), 11);
}

TEST_P(Wallet, AnOlderTableTakesAnyScriptAndComparesExactlyOnceMigrated) {
    ScratchDatabase old(GetParam());
    CreateOlderPlayersTable(old.Main());
    old.Main().Execute("INSERT INTO razuvoded_players (row_id, PlayFavID, Coins) VALUES (1, 'M1', 60)", {});
    WalletStore store([&old] { return old.Connect(); }, keys);
    // Migration has to convert the existing table as well as add to it. With the old collation m1
    // would find the row of M1 and the bind would return false, and latin1 could not hold the
    // nickname.
    store.ApplySchema();
    EXPECT_TRUE(store.BindWallet(WalletIdentity{"m1", "राज 🎲", "", ""}, 5));
    EXPECT_EQ(store.SumCoins("M1"), 60);
    ASSERT_EQ(store.PlayerRows("m1").size(), 1u);
    EXPECT_EQ(store.PlayerRows("m1")[0].nickname, "राज 🎲");
}

// A database made before the wallet's owner column, holding two rows of one player.
TEST_P(Wallet, AnOlderDatabaseIsMigratedInPlaceAndItsDuplicateRowsKeepWorking) {
    ScratchDatabase old(GetParam());
    CreateOlderPlayersTable(old.Main());
    old.Main().Execute("INSERT INTO razuvoded_players (row_id, PlayFavID, Coins) VALUES (11, 'OLD1', 60), (12, 'OLD1', 40)",
                       {});
    WalletStore store([&old] { return old.Connect(); }, keys);
    store.ApplySchema();
    // The second run meets a table that is already migrated and must leave it working.
    store.ApplySchema();
    EXPECT_EQ(store.SumCoins("OLD1"), 100);
    // Rows from before the migration count as the player's wallet, so binding makes no third row.
    EXPECT_FALSE(store.BindWallet(WalletIdentity{"OLD1", "", "", ""}, 0));
    // The 25 goes to the row with the highest id: row 12 moves from 40 to 65 while row 11 keeps
    // 60, and the sum becomes 125.
    EXPECT_TRUE(store.ApplyChange("c-1", "OLD1", 25));
    EXPECT_EQ(store.SumCoins("OLD1"), 125);
    EXPECT_EQ(old.Main().Execute("SELECT Coins FROM razuvoded_players WHERE row_id = 12", {}).At(0).Int("Coins"), 65);
    EXPECT_TRUE(store.BindWallet(WalletIdentity{"NEW1", "", "", ""}, 10));
    EXPECT_EQ(store.SumCoins("NEW1"), 10);
}

TEST_P(Wallet, RegistrationRowsAreFoundByDeviceAndBoundByMobile) {
    // The row starts without a player id. UpdateOtp finds it by the mobile number and fills in the
    // id and the new nickname, and UpdateDeviceId, by the same number, replaces the device, after
    // which the old device finds nothing. The 10 coins given at registration survive both updates.
    wallet->RegisterNewUser(WalletIdentity{"", "Ravi", "ravi@example.invalid", "9000000001"}, "dev-9", 10);
    wallet->UpdateOtp("9000000001", 4321, "FEDCBA9876543210", "ravi@example.invalid", "Ravi K");
    wallet->UpdateDeviceId("dev-10", "9000000001");
    EXPECT_FALSE(wallet->FindByDevice("dev-9").has_value());
    const auto row = wallet->FindByDevice("dev-10");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->playFabId, "FEDCBA9876543210");
    EXPECT_EQ(row->nickname, "Ravi K");
    EXPECT_EQ(row->coins, 10);
    EXPECT_EQ(row->firstTransaction, 0);
}

TEST_P(Wallet, ACashOutLowersTheBalanceRecordsRupeesAndMarksTheFirstTransaction) {
    wallet->RegisterNewUser(asha, "d", 30);
    // Taking the whole balance is allowed: 30 of 30 leaves 0. The coins and the paise are separate
    // arguments, and the pending row holds the paise, here 1700 or 17.00 rupees.
    wallet->CashoutRequest(asha, 30, 1700);
    EXPECT_EQ(wallet->SumCoins(asha.playFabId), 0);
    EXPECT_TRUE(wallet->FirstTransactionDone(asha.playFabId));
    const auto pending = wallet->PendingCashouts();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].amount, 1700);
    EXPECT_EQ(pending[0].mobile, asha.mobile);
    EXPECT_EQ(pending[0].playFabId, asha.playFabId);
}

// Requests add to the player's open pending row, 8500 + 1700 = 10200 paise. Settling closes that
// row, so the next request opens at 1785 instead of 11985. Settling itself moves no coins: the
// balance is lowered by the requests alone, 100 + 20 + 21 = 141.
TEST_P(Wallet, AnOpenPendingAmountGrowsAndASettledOneStartsAgain) {
    wallet->RegisterNewUser(asha, "d", 1000);
    wallet->CashoutRequest(asha, 100, 8500);
    wallet->CashoutRequest(asha, 20, 1700);
    ASSERT_EQ(wallet->PendingCashouts().size(), 1u);
    EXPECT_EQ(wallet->PendingCashouts()[0].amount, 10200);  // 85 + 17 rupees

    EXPECT_EQ(wallet->SettleCashout(wallet->PendingCashouts()[0].rowId, 10200, 2).result, Settlement::Result::Settled);
    EXPECT_TRUE(wallet->PendingCashouts().empty());
    wallet->CashoutRequest(asha, 21, 1785);
    ASSERT_EQ(wallet->PendingCashouts().size(), 1u);
    EXPECT_EQ(wallet->PendingCashouts()[0].amount, 1785);  // the settled amount is not added again
    EXPECT_EQ(wallet->SumCoins(asha.playFabId), 1000 - 141);
    // A row that does not exist is reported as a result, whereas a status of 0 is a wrong argument
    // and throws.
    EXPECT_EQ(wallet->SettleCashout(123456789, 100, 2).result, Settlement::Result::NoSuchRow);
    EXPECT_THROW(wallet->SettleCashout(1, 100, 0), std::invalid_argument);
}

TEST_P(Wallet, SettlingSettlesOnlyTheAmountShownAndSaysWhenNothingMatched) {
    wallet->RegisterNewUser(asha, "d", 1000);
    wallet->CashoutRequest(asha, 100, 8500);
    const std::int64_t row = wallet->PendingCashouts().at(0).rowId;
    wallet->CashoutRequest(asha, 20, 1700);  // requested after the operator looked

    // The caller passes the amount it saw, 8500, but the row has grown to 10200. Settling it
    // anyway would close 1700 paise that nobody had looked at, so the call changes nothing and
    // returns the current amount for another try.
    const Settlement stale = wallet->SettleCashout(row, 8500, 2);
    EXPECT_EQ(stale.result, Settlement::Result::AmountChanged);
    EXPECT_EQ(stale.amount, 10200);
    ASSERT_EQ(wallet->PendingCashouts().size(), 1u) << "nothing was settled";

    EXPECT_EQ(wallet->SettleCashout(row, 10200, 2).result, Settlement::Result::Settled);
    // Repeating a settlement is told apart from a changed amount, and the answer carries the
    // status the row already has.
    const Settlement again = wallet->SettleCashout(row, 10200, 2);
    EXPECT_EQ(again.result, Settlement::Result::AlreadySettled);
    EXPECT_EQ(again.status, 2);
}

TEST_P(Wallet, ACashOutIsRefusedWithoutAMobileNumberARowOrTheCoinsItTakes) {
    // Each attempt breaks one condition: the guest has a row but no number, the stranger has a
    // number but no row, and the last asks for 51 coins of 50. The checks after them show that a
    // refusal leaves no pending row, no lower balance and no first-transaction mark.
    wallet->RegisterNewUser(asha, "d", 50);
    WalletIdentity guest = asha;
    guest.mobile = "";
    WalletIdentity stranger = asha;
    stranger.playFabId = "NOBODY";
    EXPECT_THROW(wallet->CashoutRequest(guest, 20, 1700), WalletRefusal);
    EXPECT_THROW(wallet->CashoutRequest(stranger, 20, 1700), WalletRefusal);
    EXPECT_THROW(wallet->CashoutRequest(asha, 51, 4335), WalletRefusal);
    EXPECT_TRUE(wallet->PendingCashouts().empty());
    EXPECT_EQ(wallet->SumCoins(asha.playFabId), 50);
    EXPECT_FALSE(wallet->FirstTransactionDone(asha.playFabId));
}

// The payout side settles what it sees while the player keeps cashing out: every rupee
// requested is either settled once, as the operator saw it, or still pending.
TEST_P(Wallet, CashOutsAndSettlementsAtOnceLoseNoRequestAndUndoNoSettlement) {
    wallet->RegisterNewUser(asha, "d", 100000);
    constexpr int kRequests = 30;
    std::atomic<bool> requesting{true};
    // A plain variable is enough: the payout thread alone writes it, and the test reads it after
    // join.
    Paise settled = 0;
    std::thread payout([&] {
        WalletStore mine = Another();
        while (requesting.load()) {
            for (const PendingCashout& row : mine.PendingCashouts()) {
                // A request may land between reading the row and settling it. The call then does
                // not return Settled, nothing is added, and the next pass reads the larger amount.
                if (mine.SettleCashout(row.rowId, row.amount, 2).result == Settlement::Result::Settled) settled += row.amount;
            }
        }
    });
    Paise requested = 0;
    {
        WalletStore mine = Another();
        for (int r = 1; r <= kRequests; ++r) {
            mine.CashoutRequest(asha, r, r * 85);
            requested += r * 85;
        }
    }
    // Stopping the loop may leave the last requests unsettled, so the open rows are added to the
    // settled sum. Together they must equal 85 times 1 + 2 + ... + 30, which is 85 * 465 = 39525
    // paise.
    requesting = false;
    payout.join();
    Paise open = 0;
    for (const PendingCashout& row : wallet->PendingCashouts()) open += row.amount;
    EXPECT_EQ(settled + open, requested);
}

TEST_P(Wallet, AFailedCashOutLeavesTheBalanceUntouched) {
    wallet->RegisterNewUser(asha, "d", 100);
    // Without this table the cash-out cannot be completed. Its steps must stand or fall together,
    // or the player would lose 50 coins with no payout recorded.
    db->Main().Execute("DROP TABLE razuvoded_pendingtransaction", {});
    EXPECT_THROW(wallet->CashoutRequest(asha, 50, 4250), sql::SqlError);
    EXPECT_EQ(wallet->SumCoins(asha.playFabId), 100);
    EXPECT_FALSE(wallet->FirstTransactionDone(asha.playFabId));
}

TEST_P(Wallet, PaidPaymentsAreCreditedOnceAndMarkedByKey) {
    wallet->RegisterNewUser(asha, "d", 40);
    const auto first = wallet->RecordPayment(asha.playFabId, 100);
    const auto second = wallet->RecordPayment(asha.playFabId, 250);
    const auto done = wallet->RecordPayment(asha.playFabId, 999, 2);       // credited before
    const auto other = wallet->RecordPayment("0000000000000000", 70);      // another player's
    // Credits the payments of this player that have status 1: 100 + 250 = 350, so 40 becomes 390.
    // The 999 already has status 2, and the 70 belongs to another id and stays at 1. A second call
    // finds nothing waiting and returns 0.
    EXPECT_EQ(wallet->CreditPayments(asha.playFabId, 2), 350);
    EXPECT_EQ(wallet->SumCoins(asha.playFabId), 390);
    EXPECT_EQ(PaymentStatus(first), 2);
    EXPECT_EQ(PaymentStatus(second), 2);
    EXPECT_EQ(PaymentStatus(done), 2);
    EXPECT_EQ(PaymentStatus(other), 1);
    EXPECT_EQ(wallet->CreditPayments(asha.playFabId, 2), 0);
    EXPECT_EQ(wallet->SumCoins(asha.playFabId), 390);
    // Status 1 is refused as the mark for credited payments because it is the waiting status: rows
    // marked with it would be credited again by the next call.
    EXPECT_THROW(wallet->CreditPayments(asha.playFabId, 1), std::invalid_argument);
}

TEST_P(Wallet, APaymentIsRecordedOncePerKeyAndAKeyIsNeverReusedForAnotherPayment) {
    // The key stands for one exact payment. The same key with the same player and amount is a
    // retry and returns the first row's id; with a different amount or player it is refused, not
    // answered with the old row. An empty key is refused because it could not tell payments apart.
    const PaymentRecord first = wallet->RecordPaymentOnce("k-1", asha.playFabId, 100);
    EXPECT_TRUE(first.recordedNow);
    const PaymentRecord again = wallet->RecordPaymentOnce("k-1", asha.playFabId, 100);
    EXPECT_FALSE(again.recordedNow);
    EXPECT_EQ(again.rowId, first.rowId);
    EXPECT_THROW(wallet->RecordPaymentOnce("k-1", asha.playFabId, 999), WalletRefusal);
    EXPECT_THROW(wallet->RecordPaymentOnce("k-1", "SOMEONE", 100), WalletRefusal);
    EXPECT_THROW(wallet->RecordPaymentOnce("", asha.playFabId, 100), WalletRefusal);
    EXPECT_EQ(wallet->FindPayment("k-1")->coins, 100);
    EXPECT_FALSE(wallet->FindPayment("k-2").has_value());
    EXPECT_EQ(db->Main().Execute("SELECT COUNT(*) AS n FROM tblpayment", {}).At(0).Int("n"), 1);
}

TEST_P(Wallet, APaymentWhoseAnswerWasLostIsFoundByItsKeyAndNotRecordedTwice) {
    // The insert reaches the table but its answer does not reach the store. The store must find
    // the row by its key and still report recordedNow as true for this call; inserting blindly
    // again would risk a second payment. The later call with the same key is an ordinary repeat
    // and gets false.
    sql::testing::AnswerLoss loss{"INSERT INTO tblpayment", 1};
    WalletStore lossy(sql::testing::LostAnswerConnection::Factory([this] { return db->Connect(); }, loss), keys);
    EXPECT_TRUE(lossy.RecordPaymentOnce("k-lost", asha.playFabId, 100).recordedNow);
    EXPECT_FALSE(lossy.RecordPaymentOnce("k-lost", asha.playFabId, 100).recordedNow);
    EXPECT_EQ(db->Main().Execute("SELECT COUNT(*) AS n FROM tblpayment", {}).At(0).Int("n"), 1);
}

TEST_P(Wallet, OnePaymentRecordedFromSeveralPlacesAtOnceIsOneRow) {
    std::atomic<int> recorded{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w) {
        writers.emplace_back([&] {
            try {
                WalletStore mine = Another();
                if (mine.RecordPaymentOnce("k-race", asha.playFabId, 100).recordedNow) ++recorded;
            } catch (const sql::SqlError&) {
                ++failed;
            }
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(failed.load(), 0);
    // More than one writer may be told recordedNow, so this asks for at least one. The row count
    // below is what proves the payment was stored once.
    EXPECT_GE(recorded.load(), 1);
    EXPECT_EQ(db->Main().Execute("SELECT COUNT(*) AS n FROM tblpayment", {}).At(0).Int("n"), 1);
}

TEST_P(Wallet, AmountsOutsideTheirLimitsAreRefusedAndChangeNothing) {
    wallet->RegisterNewUser(asha, "d", 500);
    constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();
    // The limits are tried one past the edge and at the ends of the 64-bit range. The value -2^63
    // matters by itself: its magnitude does not fit in a signed 64-bit integer, so a limit check
    // that negates it would overflow.
    const std::pair<const char*, std::function<void()>> refused[] = {
        {"payment of 0", [&] { wallet->RecordPayment(asha.playFabId, 0); }},
        {"payment over the limit", [&] { wallet->RecordPayment(asha.playFabId, kMaxPaymentCoins + 1); }},
        {"payment of 2^63-1", [&] { wallet->RecordPaymentOnce("k", asha.playFabId, kHuge); }},
        {"change over the limit", [&] { wallet->ApplyChange("c", asha.playFabId, kMaxCoinChange + 1); }},
        {"change of -2^63", [&] { wallet->AddCoins(asha.playFabId, std::numeric_limits<std::int64_t>::min()); }},
        {"balance of 2^63-1", [&] { wallet->SetCoins(asha.playFabId, kHuge); }},
        {"cash-out of 2^63-1 paise", [&] { wallet->CashoutRequest(asha, 20, kHuge); }},
        {"new row of 2^63-1", [&] { wallet->BindWallet(WalletIdentity{"NEW", "", "", ""}, kHuge); }},
    };
    for (const auto& [name, attempt] : refused) EXPECT_THROW(attempt(), WalletRefusal) << name;
    // Each table an attempt could have written to is checked: no coins moved, no wallet was made
    // for NEW, and no payment or change id was left behind.
    EXPECT_EQ(wallet->SumCoins(asha.playFabId), 500);
    EXPECT_FALSE(wallet->SumCoins("NEW").has_value());
    EXPECT_TRUE(wallet->PendingCashouts().empty());
    EXPECT_EQ(db->Main().Execute("SELECT COUNT(*) AS n FROM tblpayment", {}).At(0).Int("n"), 0);
    EXPECT_EQ(db->Main().Execute("SELECT COUNT(*) AS n FROM wallet_changes", {}).At(0).Int("n"), 0);
}

TEST_P(Wallet, ACreditThatWouldOverflowTheBalanceIsRefusedAndLaterPaymentsStillArrive) {
    wallet->RegisterNewUser(asha, "d", 0);
    // Leaves room for 5 more coins, so the payment of 10 and the change of 6 are both too large.
    // The refused payment keeps status 1 and remains creditable.
    wallet->SetCoins(asha.playFabId, kMaxBalance - 5);
    const auto payment = wallet->RecordPayment(asha.playFabId, 10);
    EXPECT_THROW(wallet->CreditPayments(asha.playFabId, 2), WalletRefusal);
    EXPECT_EQ(PaymentStatus(payment), 1) << "not marked without being credited";
    EXPECT_EQ(wallet->SumCoins(asha.playFabId), kMaxBalance - 5);
    EXPECT_THROW(wallet->ApplyChange("c-up", asha.playFabId, 6), WalletRefusal);

    // Lowering the balance by 100 gives kMaxBalance - 105. The waiting payment now fits and brings
    // it to kMaxBalance - 95.
    EXPECT_TRUE(wallet->ApplyChange("c-down", asha.playFabId, -100));
    EXPECT_EQ(wallet->CreditPayments(asha.playFabId, 2), 10);
    EXPECT_EQ(wallet->SumCoins(asha.playFabId), kMaxBalance - 95);
}

TEST_P(Wallet, APaymentRowWithAnImpossibleAmountIsNeverCredited) {
    wallet->RegisterNewUser(asha, "d", 40);
    // The rows are written with SQL because RecordPayment refuses amounts beyond its limits.
    // Crediting must pass over them without marking them and without holding up the good payment:
    // 40 + 100 = 140.
    db->Main().Execute("INSERT INTO tblpayment (row_id, CUST_ID, TXN_AMOUNT, status) VALUES (1, ?, ?, 1), (2, ?, ?, 1)",
                       {asha.playFabId, std::numeric_limits<std::int64_t>::max(), asha.playFabId, std::int64_t{-50}});
    wallet->RecordPayment(asha.playFabId, 100);
    EXPECT_EQ(wallet->CreditPayments(asha.playFabId, 2), 100);
    EXPECT_EQ(wallet->SumCoins(asha.playFabId), 140);
    EXPECT_EQ(PaymentStatus(1), 1);
    EXPECT_EQ(PaymentStatus(2), 1);
}

TEST_P(Wallet, TwoClientsCreditingAtOnceCreditEachPaymentExactlyOnce) {
    wallet->RegisterNewUser(asha, "d", 0);
    std::int64_t paid = 0;
    for (int i = 1; i <= 30; ++i) {
        wallet->RecordPayment(asha.playFabId, i);
        paid += i;
    }
    // Each thread adds to its own element, so the two need no lock.
    std::int64_t credited[2] = {0, 0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 2; ++c) {
        clients.emplace_back([&, c] {
            WalletStore mine = Another();
            for (int round = 0; round < 5; ++round) credited[c] += mine.CreditPayments(asha.playFabId, 2);
        });
    }
    for (auto& client : clients) client.join();
    // The payments are 1 to 30, 465 coins in all. However the two clients divide them, their
    // returned amounts must add up to 465 and so must the balance; a payment taken by both would
    // raise each sum.
    EXPECT_EQ(credited[0] + credited[1], paid);
    EXPECT_EQ(wallet->SumCoins(asha.playFabId), paid);
    EXPECT_EQ(db->Main().Execute("SELECT COUNT(*) AS n FROM tblpayment WHERE status = 1", {}).At(0).Int("n"), 0);
}

TEST_P(Wallet, ConcurrentCashOutsAddUpToTheSumRequested) {
    wallet->RegisterNewUser(asha, "d", 100000);
    std::vector<std::thread> requests;
    for (int r = 1; r <= 20; ++r) {
        requests.emplace_back([&, r] {
            WalletStore mine = Another();
            mine.CashoutRequest(asha, r, r * 85);
        });
    }
    for (auto& request : requests) request.join();
    // The twenty requests race to open the first pending row and then to add to it. They must end
    // in one row of 85 * 210 = 17850 paise, since 1 + 2 + ... + 20 = 210; an update lost between
    // two clients would show as a smaller amount.
    ASSERT_EQ(wallet->PendingCashouts().size(), 1u);
    EXPECT_EQ(wallet->PendingCashouts()[0].amount, 85 * 210);
    EXPECT_EQ(wallet->SumCoins(asha.playFabId), 100000 - 210);
}

// The driver name becomes the suffix of the test name, so it may hold just letters, digits and
// underscores, as googletest demands.
INSTANTIATE_TEST_SUITE_P(Drivers, Wallet, ::testing::ValuesIn(sql::testing::AvailableDrivers()),
                         [](const auto& info) { return info.param; });

TEST(Rupees, FormatAndParseWholeHundredths) {
    EXPECT_EQ(FormatRupees(1785), "17.85");
    EXPECT_EQ(FormatRupees(1700), "17.00");
    EXPECT_EQ(FormatRupees(5), "0.05");
    // The sign needs care of its own: -50 divided by 100 is 0 in integer arithmetic, which would
    // lose the minus.
    EXPECT_EQ(FormatRupees(-50), "-0.50");
    struct Case {
        const char* text;
        std::optional<Paise> paise;
    };
    // One decimal digit counts as tenths, so 17.8 is 1780 and not 1708. A number needs a digit
    // before the point and one or two after it if there is a point. The twenty-digit number does
    // not fit in 64 bits and must give no value instead of a wrapped one.
    const Case cases[] = {{"17.85", 1785}, {"17", 1700}, {"17.8", 1780}, {"0.05", 5}, {"-2.50", -250},
                          {"", std::nullopt}, {".5", std::nullopt}, {"1.234", std::nullopt}, {"1,5", std::nullopt},
                          {"1.", std::nullopt}, {"abc", std::nullopt}, {"99999999999999999999", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ParseRupees(c.text), c.paise) << c.text;
}

}  // namespace
}  // namespace tavorin::wallet

namespace tavorin::wallet {
namespace {

// Prepares a store in the same way for tests of changes that carry an id, which a client may send
// again when it did not hear the answer.
class WalletChanges : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!sql::testing::DriverAvailable(GetParam())) GTEST_SKIP() << "no MariaDB server in this run";
        db = std::make_unique<sql::testing::ScratchDatabase>(GetParam());
        wallet = std::make_unique<WalletStore>([this] { return db->Connect(); }, keys);
        wallet->ApplySchema();
    }
    SystemRandom keys;
    std::unique_ptr<sql::testing::ScratchDatabase> db;
    std::unique_ptr<WalletStore> wallet;
};

TEST_P(WalletChanges, AChangeRetriedUnderItsIdIsAppliedOnce) {
    wallet->RegisterNewUser(WalletIdentity{"P1", "n", "e", "9000000000"}, "d", 100);
    EXPECT_TRUE(wallet->ApplyChange("c-1", "P1", -50));
    // False means the id was already applied, which is no failure. The balance goes 100 - 50 + 30
    // = 80; applying the retry as well would leave 30.
    EXPECT_FALSE(wallet->ApplyChange("c-1", "P1", -50));  // the answer was lost; the retry
    EXPECT_TRUE(wallet->ApplyChange("c-2", "P1", 30));
    EXPECT_EQ(wallet->SumCoins("P1"), 80);
}

// Two clients of one player, and a payment credited meanwhile: every change lands once, on
// one row, and none of them fails for the others' sake.
TEST_P(WalletChanges, ChangesOfTwoClientsAndACreditAtOnceAllLandOnce) {
    wallet->BindWallet(WalletIdentity{"P1", "n", "e", "9000000000"}, 1000);
    constexpr int kChanges = 25;
    std::atomic<int> failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 2; ++c) {
        clients.emplace_back([&, c] {
            WalletStore mine([this] { return db->Connect(); }, keys);
            for (int i = 0; i < kChanges; ++i) {
                try {
                    // Ids such as c0-0 and c1-0 differ by client and by round, so none of the 50
                    // changes may be taken for a retry of another.
                    mine.ApplyChange("c" + std::to_string(c) + "-" + std::to_string(i), "P1", c == 0 ? 3 : -2);
                } catch (const sql::SqlError&) {
                    ++failed;
                }
            }
        });
    }
    // Runs on the main thread while both clients are changing the same row. The final sum is 1000
    // + 75 - 50 + 100 = 1125, and any overwritten update would show as a different number.
    wallet->RecordPayment("P1", 100);
    const std::int64_t credited = wallet->CreditPayments("P1", 2);
    for (auto& client : clients) client.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(credited, 100);
    EXPECT_EQ(wallet->SumCoins("P1"), 1000 + kChanges * 3 - kChanges * 2 + 100);
    EXPECT_EQ(wallet->PlayerRows("P1").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Drivers, WalletChanges, ::testing::ValuesIn(sql::testing::AvailableDrivers()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tavorin::wallet
