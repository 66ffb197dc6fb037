// The wallet under a failing server: one process of this program is one client of a player,
// running the real wallet component (ClientWallet over DirectWalletService and WalletStore on its own MariaDB
// connections, a worker queue, a wall-clock loop and a durable outbox in its own folder).
// scripts/wallet-stress.sh runs two of them for one player at once while it pauses, kills
// and restarts the server, then flushes both and runs the check.
//
//   bench_WalletStress schema SETTING      applies the wallet schema
//   bench_WalletStress play SETTING DIR PLAYER SECONDS [settle]
//       binds the player's wallet, then for SECONDS plays entry fees and prizes, records
//       and credits payments, requests cash-outs and (with `settle`) settles them, and quits
//       without waiting for the outbox. Everything it queued or was told goes to DIR/journal.
//   bench_WalletStress flush SETTING DIR PLAYER
//       runs the client until its outbox is empty and every paid payment is credited.
//   bench_WalletStress check SETTING PLAYER START DIR...
//       compares the database with the journals; prints the figures, exits 1 on a mismatch.
//
// A cash-out asks for as many paise as it takes coins, so the rupees recorded count the coins
// the cash-outs took.
#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "platform/DurableText.h"
#include "platform/Log.h"
#include "platform/LoopScheduler.h"
#include "platform/Random.h"
#include "platform/TextEscape.h"
#include "platform/WorkQueue.h"
#include "platform/sim/SilentPlayerBackend.h"
#include "platform/sql/MariaDbConnection.h"
#include "services/WalletStore.h"
#include "wallet/ClientWallet.h"
#include "wallet/DirectWalletService.h"
#include "wallet/GuestWalletBinding.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tavorin;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kStartCoins = 1000;
constexpr int kCreditedMark = 2;
constexpr const char* kMobile = "9000000001";

class WallClockLoop final : public LoopScheduler {
public:
    void Step() {
        RunTimersUntil(std::chrono::duration<double>(Clock::now() - start_).count());
        RunFrame(1.0 / 60.0);
    }

private:
    Clock::time_point start_ = Clock::now();
};

// Lines appended to DIR/journal, from any thread, each flushed as it is written.
class Journal {
public:
    explicit Journal(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {
        if (!file_) {
            std::perror(path.c_str());
            std::exit(2);
        }
    }
    ~Journal() { std::fclose(file_); }
    void Line(const std::string& line) {
        std::lock_guard lock(mutex_);
        std::fprintf(file_, "%s\n", line.c_str());
        std::fflush(file_);
    }

private:
    std::mutex mutex_;
    std::FILE* file_;
};

// The outbox file, noting in the journal every change id the first time a write holds it:
// a change is in the file before the record shows it, so this is every change queued.
class JournalledOutbox final : public DurableText {
public:
    JournalledOutbox(std::string path, Journal& journal) : file_(std::move(path)), journal_(journal) {}
    Outcome Read(std::string& text) const override {
        const Outcome read = file_.Read(text);
        if (read) Note(text, false);
        return read;
    }
    Outcome Write(std::string_view text) override {
        const Outcome written = file_.Write(text);
        if (written) Note(std::string(text), true);
        return written;
    }

private:
    void Note(const std::string& text, bool journal) const {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            const auto fields = SplitEscaped(line, '\t');
            // "change", id, player, amount, then the reason and the room (none in older files).
            if ((fields.size() != 4 && fields.size() != 6) || fields[0] != "change") continue;
            if (!seen_.insert(fields[1]).second || !journal) continue;
            journal_.Line("change\t" + fields[1] + "\t" + fields[3]);
        }
    }

    FileDurableText file_;
    Journal& journal_;
    mutable std::set<std::string> seen_;
};

std::function<std::unique_ptr<sql::SqlConnection>()> Connector(const std::string& setting) {
    std::string error;
    const auto settings = sql::ParseConnectionSettings(setting, error);
    if (!settings) {
        std::fprintf(stderr, "connection setting: %s\n", error.c_str());
        std::exit(2);
    }
    return [s = *settings] { return sql::OpenMariaDb(s, 2); };
}

// One client of the player: the pieces app/Client and tavorin_main build, on this loop.
struct Device {
    Device(const std::string& setting, const std::string& dir, const std::string& player)
        : journal(dir + "/journal"),
          outbox(dir + "/wallet-outbox", journal),
          database(Connector(setting), ids),
          queue(loop),
          playerData(session, backend, log, [] { return std::int64_t{0}; }),
          service(database, queue, loop),
          wallet({service, loop, session, playerData, log, ids, &outbox}),
          binding({session, wallet, service, log}) {
        session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Coins", std::to_string(kStartCoins)}});
        wallet.Player_Mobile_number = kMobile;
        wallet.Player_NickName = "stress";
        binding.Bind(player);
    }
    void Step() {
        loop.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::int64_t Record() const { return session.myPlayerData.GetCoins().value_or(-1); }

    Journal journal;
    JournalledOutbox outbox;
    SystemRandom ids;
    StderrLog log;
    WallClockLoop loop;
    wallet::WalletStore database;
    ThreadWorkQueue queue;
    PlayerSession session;
    SilentPlayerBackend backend;
    PlayerDataService playerData;
    DirectWalletService service;
    ClientWallet wallet;
    GuestWalletBinding binding;
};

// Records payments for the player under fresh keys, each retried under its key until the
// store answers (or the run ends: then the journal says it is unknown).
void Payer(const std::string& setting, const std::string& player, const std::string& tag, Journal& journal,
           const std::atomic<bool>& stop) {
    SystemRandom keys;
    wallet::WalletStore store(Connector(setting), keys);
    for (int n = 0; !stop; ++n) {
        const std::string key = tag + "-" + MakeUuidV4(keys);
        const std::int64_t coins = keys.Range(10, 500);
        journal.Line("payment-try\t" + key + "\t" + std::to_string(coins));
        while (true) {
            try {
                const auto record = store.RecordPaymentOnce(key, player, coins);
                journal.Line("payment\t" + key + "\t" + std::to_string(coins) + (record.recordedNow ? "\tnew" : "\tfound"));
                break;
            } catch (const std::exception& error) {
                if (stop) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(keys.Range(300, 900)));
    }
}

// Settles the player's pending cash-outs as the operator does, each under a status of its
// own, so that a settlement whose answer was lost can be recognised when it is asked again.
void Settler(const std::string& setting, Journal& journal, const std::atomic<bool>& stop) {
    SystemRandom keys;
    wallet::WalletStore store(Connector(setting), keys);
    int status = 100;
    while (!stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(keys.Range(800, 2000)));
        std::vector<wallet::PendingCashout> pending;
        try {
            pending = store.PendingCashouts();
        } catch (const std::exception&) {
            continue;
        }
        for (const auto& row : pending) {
            if (row.mobile != kMobile || row.amount <= 0) continue;
            const int mine = ++status;
            bool lost = false;
            while (true) {
                try {
                    const auto s = store.SettleCashout(row.rowId, row.amount, mine);
                    using R = wallet::Settlement::Result;
                    const std::string what = std::to_string(row.rowId) + "\t" + std::to_string(row.amount);
                    if (s.result == R::Settled) {
                        journal.Line("settle\t" + what + "\tsettled");
                    } else if (s.result == R::AlreadySettled && s.status == mine) {
                        journal.Line("settle\t" + what + "\tsettled");  // this one's answer was lost
                    } else if (lost && s.result == R::AmountChanged) {
                        // Settled and requested again since, or never settled: not known.
                        journal.Line("settle\t" + what + "\tunknown");
                    } else {
                        journal.Line("settle\t" + what + "\tnot");
                    }
                    break;
                } catch (const std::exception&) {
                    lost = true;
                    if (stop) {
                        journal.Line("settle\t" + std::to_string(row.rowId) + "\t" + std::to_string(row.amount) +
                                     "\tunknown");
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                }
            }
        }
    }
}

int Play(const std::string& setting, const std::string& dir, const std::string& player, double seconds,
         bool settle) {
    Device device(setting, dir, player);
    Journal& journal = device.journal;
    journal.Line("start\tplay");
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    // The first reconciliation needs the wallet row the binding makes; matches wait for it.
    while (!device.wallet.CrossCheckedDB && Clock::now() < end) device.Step();
    journal.Line(std::string("reconciled\t") + (device.wallet.CrossCheckedDB ? "yes" : "no"));

    std::atomic<bool> stop = false;
    std::thread payer(Payer, setting, player, dir.substr(dir.find_last_of('/') + 1), std::ref(journal), std::cref(stop));
    std::thread settler;
    if (settle) settler = std::thread(Settler, setting, std::ref(journal), std::cref(stop));

    SystemRandom dice;
    auto nextChange = Clock::now(), nextCashout = Clock::now(), nextCredit = Clock::now();
    bool crediting = false;
    int changes = 0, cashouts = 0;
    while (Clock::now() < end) {
        device.Step();
        const auto now = Clock::now();
        const std::int64_t record = device.Record();
        if (now >= nextChange) {
            nextChange = now + std::chrono::milliseconds(dice.Range(40, 200));
            // An entry fee when the record can pay it, otherwise (and half the time) a prize.
            const std::int64_t fee = dice.Range(10, 100);
            const bool prize = dice.Range(0, 1) == 1 || record < fee;
            if (device.wallet.ChangeCoins(prize ? dice.Range(10, 200) : -fee,
                                         prize ? wallet_reason::kPrize : wallet_reason::kEntryFee)) ++changes;
        }
        if (now >= nextCashout) {
            nextCashout = now + std::chrono::milliseconds(dice.Range(500, 1500));
            const std::int64_t coins = dice.Range(1, 50);
            if (record >= coins + 100) {
                journal.Line("cashout-try\t" + std::to_string(coins));
                ++cashouts;
                (void)device.wallet.CashoutRequest(coins, coins, [&journal, coins](bool ok) {
                    journal.Line("cashout\t" + std::to_string(coins) + (ok ? "\tok" : "\tfailed"));
                });
            }
        }
        if (!crediting && now >= nextCredit) {
            nextCredit = now + std::chrono::milliseconds(dice.Range(300, 1200));
            crediting = true;
            device.wallet.UPdatePurchaseCoin(kCreditedMark, [&](std::int64_t coins) {
                crediting = false;
                journal.Line("credit\t" + std::to_string(coins));
            });
        }
    }
    stop = true;
    payer.join();
    if (settler.joinable()) settler.join();
    journal.Line("stop\tplay\t" + std::to_string(device.wallet.PendingChanges()) + "\tpending");
    std::printf("%s: %d changes, %d cash-outs asked, %zu changes still in the outbox\n", dir.c_str(), changes,
                cashouts, device.wallet.PendingChanges());
    return 0;
}

int Flush(const std::string& setting, const std::string& dir, const std::string& player) {
    Device device(setting, dir, player);
    device.journal.Line("start\tflush");
    const auto end = Clock::now() + std::chrono::seconds(120);
    auto stepUntil = [&](const std::function<bool()>& done) {
        while (!done() && Clock::now() < end) device.Step();
        return done();
    };
    if (!stepUntil([&] { return device.wallet.CrossCheckedDB && device.wallet.PendingChanges() == 0; })) {
        std::printf("%s: outbox not emptied: %zu changes left\n", dir.c_str(), device.wallet.PendingChanges());
        return 1;
    }
    // Credits until a credit answers and finds nothing more to credit.
    for (std::int64_t credited = -1; credited != 0 && Clock::now() < end;) {
        bool answered = false;
        device.wallet.UPdatePurchaseCoin(kCreditedMark, [&](std::int64_t coins) {
            answered = true;
            credited = coins;
            device.journal.Line("credit\t" + std::to_string(coins));
        });
        stepUntil([&] { return answered; });
    }
    bool equalized = false;
    device.wallet.EqualizeCoins([&](bool ok) { equalized = ok; });
    if (!stepUntil([&] { return equalized && !device.wallet.Busy(); })) {
        std::printf("%s: final reconciliation did not finish\n", dir.c_str());
        return 1;
    }
    device.journal.Line("record\t" + std::to_string(device.Record()));
    std::printf("%s: outbox empty, record balance %lld\n", dir.c_str(), static_cast<long long>(device.Record()));
    return 0;
}

struct Figures {
    std::map<std::string, std::int64_t> changes;  // id → amount, every change queued
    std::map<std::string, std::int64_t> payments;  // key → coins, every payment tried
    std::int64_t cashoutOk = 0, cashoutTried = 0, cashoutFailed = 0;
    std::int64_t settled = 0, settledUnknown = 0;
    std::int64_t creditedTold = 0;
    std::vector<std::int64_t> records;
    int duplicateChanges = 0;
};

void ReadJournal(const std::string& dir, Figures& f) {
    std::ifstream in(dir + "/journal");
    std::string line;
    std::optional<std::int64_t> record;  // the last flush's, which came after the other client's
    while (std::getline(in, line)) {
        std::vector<std::string> x;
        std::istringstream fields(line);
        for (std::string part; std::getline(fields, part, '\t');) x.push_back(part);
        if (x.empty()) continue;
        const auto num = [&](std::size_t i) { return i < x.size() ? std::stoll(x[i]) : 0LL; };
        if (x[0] == "change") {
            if (!f.changes.emplace(x[1], num(2)).second) ++f.duplicateChanges;
        } else if (x[0] == "payment-try") {
            f.payments.emplace(x[1], num(2));
        } else if (x[0] == "cashout-try") {
            f.cashoutTried += num(1);
        } else if (x[0] == "cashout") {
            (x[2] == "ok" ? f.cashoutOk : f.cashoutFailed) += num(1);
        } else if (x[0] == "settle" && x[3] == "settled") {
            f.settled += num(2);
        } else if (x[0] == "settle" && x[3] == "unknown") {
            f.settledUnknown += num(2);
        } else if (x[0] == "credit" && num(1) > 0) {
            f.creditedTold += num(1);
        } else if (x[0] == "record") {
            record = num(1);
        }
    }
    if (record) f.records.push_back(*record);
}

int Check(const std::string& setting, const std::string& player, std::int64_t start,
          const std::vector<std::string>& dirs) {
    Figures f;
    for (const auto& dir : dirs) ReadJournal(dir, f);
    const auto db = Connector(setting)();
    int faults = 0;
    auto fault = [&](const std::string& what) {
        ++faults;
        std::printf("FAULT: %s\n", what.c_str());
    };
    auto scalar = [&](const std::string& statement) {
        return db->Execute(statement, {player}).At(0).IntOrNull("v").value_or(0);
    };

    const std::int64_t walletRows = scalar("SELECT COUNT(*) AS v FROM razuvoded_players WHERE PlayFavID = ?");
    const std::int64_t balance = scalar("SELECT SUM(Coins) AS v FROM razuvoded_players WHERE PlayFavID = ?");

    // Changes: every one queued is applied once with its amount, and nothing else is.
    std::int64_t queuedSum = 0, appliedSum = 0;
    for (const auto& [id, amount] : f.changes) queuedSum += amount;
    const auto applied = db->Execute("SELECT change_id, amount FROM wallet_changes WHERE PlayFavID = ?", {player});
    std::map<std::string, std::int64_t> appliedById;
    for (std::size_t i = 0; i < applied.Size(); ++i) {
        appliedById[applied.At(i).Text("change_id")] = applied.At(i).Int("amount");
        appliedSum += applied.At(i).Int("amount");
    }
    int missing = 0, unexpected = 0, wrongAmount = 0;
    for (const auto& [id, amount] : f.changes) {
        const auto found = appliedById.find(id);
        if (found == appliedById.end()) ++missing;
        else if (found->second != amount) ++wrongAmount;
    }
    for (const auto& [id, amount] : appliedById) unexpected += f.changes.count(id) ? 0 : 1;

    // Payments: one row per key, with the journal's amount; all credited by now.
    const auto rows = db->Execute("SELECT payment_key, TXN_AMOUNT, status FROM tblpayment WHERE CUST_ID = ?", {player});
    std::int64_t credited = 0, paidUncredited = 0, recordedPayments = 0;
    int strayPayments = 0, wrongPayments = 0;
    std::map<std::string, int> perKey;
    for (std::size_t i = 0; i < rows.Size(); ++i) {
        const sql::Row r = rows.At(i);
        const std::string key = r.IsNull("payment_key") ? "" : r.Text("payment_key");
        ++perKey[key];
        ++recordedPayments;
        const auto tried = f.payments.find(key);
        if (tried == f.payments.end()) ++strayPayments;
        else if (tried->second != r.Int("TXN_AMOUNT")) ++wrongPayments;
        if (r.Int("status") == kCreditedMark) credited += r.Int("TXN_AMOUNT");
        else if (r.Int("status") == 1) paidUncredited += r.Int("TXN_AMOUNT");
    }
    int doubledKeys = 0;
    for (const auto& [key, count] : perKey) doubledKeys += count > 1 ? 1 : 0;

    // Cash-outs: what was settled plus what is still pending is what the requests took.
    const auto pending = db->Execute(
        "SELECT status, CAST(ROUND(PendingAmount * 100) AS SIGNED INTEGER) AS paise FROM razuvoded_pendingtransaction "
        "WHERE Mobile = ?",
        {std::string(kMobile)});
    std::int64_t pendingNow = 0, pendingRows = static_cast<std::int64_t>(pending.Size());
    for (std::size_t i = 0; i < pending.Size(); ++i) {
        if (pending.At(i).Int("status") == 0) pendingNow += pending.At(i).Int("paise");
    }
    const std::int64_t cashedOut = f.settled + pendingNow;
    const std::int64_t expected = start + appliedSum + credited - cashedOut;

    std::printf("wallet rows of the player:      %lld\n", static_cast<long long>(walletRows));
    std::printf("changes queued (journals):      %zu, sum %lld\n", f.changes.size(), static_cast<long long>(queuedSum));
    std::printf("changes applied (database):     %zu, sum %lld (missing %d, unexpected %d, other amount %d)\n",
                applied.Size(), static_cast<long long>(appliedSum), missing, unexpected, wrongAmount);
    std::printf("payments tried / recorded:      %zu / %lld (stray %d, other amount %d, doubled keys %d)\n",
                f.payments.size(), static_cast<long long>(recordedPayments), strayPayments, wrongPayments, doubledKeys);
    std::printf("payments credited (database):   %lld coins; the clients were told %lld; paid, not credited %lld\n",
                static_cast<long long>(credited), static_cast<long long>(f.creditedTold),
                static_cast<long long>(paidUncredited));
    std::printf("cash-outs asked / ok / failed:  %lld / %lld / %lld coins\n", static_cast<long long>(f.cashoutTried),
                static_cast<long long>(f.cashoutOk), static_cast<long long>(f.cashoutFailed));
    std::printf("cash-outs settled + pending:    %lld + %lld = %lld (settlements not known %lld; pending rows %lld)\n",
                static_cast<long long>(f.settled), static_cast<long long>(pendingNow),
                static_cast<long long>(cashedOut), static_cast<long long>(f.settledUnknown),
                static_cast<long long>(pendingRows));
    std::printf("balance: start %lld + changes %lld + credited %lld - cashed out %lld = %lld; database %lld\n",
                static_cast<long long>(start), static_cast<long long>(appliedSum), static_cast<long long>(credited),
                static_cast<long long>(cashedOut), static_cast<long long>(expected), static_cast<long long>(balance));
    for (const auto record : f.records) std::printf("a client's record after its flush: %lld\n", static_cast<long long>(record));

    if (walletRows != 1) fault("the player has " + std::to_string(walletRows) + " wallet rows");
    if (missing || unexpected || wrongAmount || f.duplicateChanges) fault("the applied changes differ from those queued");
    if (queuedSum != appliedSum) fault("queued changes sum to another figure than applied ones");
    if (strayPayments || wrongPayments || doubledKeys) fault("the payment rows differ from those recorded");
    if (paidUncredited) fault("paid payments left uncredited");
    if (f.creditedTold > credited) fault("the clients were told of more credits than were made");
    if (cashedOut < f.cashoutOk || cashedOut > f.cashoutTried) {
        fault("the cash-outs recorded are outside what the clients asked and were told");
    }
    if (f.settledUnknown == 0 && expected != balance) fault("the balance is off by " + std::to_string(balance - expected));
    if (f.settledUnknown != 0 && expected != balance && expected - f.settledUnknown != balance) {
        fault("the balance is off by " + std::to_string(balance - expected) + " with a settlement not known");
    }
    if (f.settledUnknown != 0 && expected != balance && expected - f.settledUnknown == balance) {
        std::printf("the balance matches when the settlement whose answer was lost is counted as made\n");
    }
    for (const auto record : f.records) {
        if (record != balance) fault("a client's record differs from the database after its flush");
    }
    std::printf(faults ? "%d FAULTS\n" : "no coin lost, doubled or misplaced\n", faults);
    return faults ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() >= 5 && a[0] == "play") return Play(a[1], a[2], a[3], std::atof(a[4].c_str()), a.size() > 5 && a[5] == "settle");
    if (a.size() == 2 && a[0] == "schema") {
        SystemRandom keys;
        wallet::WalletStore(Connector(a[1]), keys).ApplySchema();
        return 0;
    }
    if (a.size() == 4 && a[0] == "flush") return Flush(a[1], a[2], a[3]);
    if (a.size() >= 5 && a[0] == "check") {
        return Check(a[1], a[2], std::atoll(a[3].c_str()), std::vector<std::string>(a.begin() + 4, a.end()));
    }
    std::fprintf(stderr,
                 "usage: %s schema SETTING | play SETTING DIR PLAYER SECONDS [settle] | flush SETTING DIR PLAYER | "
                 "check SETTING PLAYER START DIR...\n",
                 argv[0]);
    return 2;
}
