#include "wallet/ClientWallet.h"

#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "config/StaticStrings.h"
#include "platform/DurableText.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/TextEscape.h"
#include "platform/WorkQueue.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace tavorin {

ClientWallet::ClientWallet(Ports ports) : ports_(ports) { LoadOutbox(); }

ClientWallet::~ClientWallet() {
    if (frame_) ports_.scheduler.Cancel(frame_);
}

void ClientWallet::Start() {
    CrossCheckedDB = false;
    if (!frame_) frame_ = ports_.scheduler.OnFrame([this](double) { Frame(); });
}

wallet::WalletIdentity ClientWallet::Identity() const {
    return wallet::WalletIdentity{Player_Playfab_id, Player_NickName, Player_Email, Player_Mobile_number};
}

std::int64_t ClientWallet::RecordBalance() const {
    const auto coins = ports_.session.myPlayerData.GetCoins();
    return coins ? *coins : MyPlayerData::kNoCoins;
}

void ClientWallet::WriteRecordBalance(std::int64_t balance) {
    ports_.playerData.UpdateUserData({{std::string(MyPlayerData::CoinsKey), std::to_string(balance)}});
    knownBalance_ = balance;
}

std::vector<ClientWallet::Change> ClientWallet::OwnChanges() const {
    std::vector<Change> own;
    if (Player_Playfab_id.empty()) return own;
    for (const auto& change : outbox_) {
        if (change.playFabId == Player_Playfab_id) own.push_back(change);
    }
    return own;
}

std::size_t ClientWallet::PendingChanges() const { return OwnChanges().size(); }

std::int64_t ClientWallet::PendingSum() const {
    std::int64_t sum = 0;
    for (const auto& change : OwnChanges()) sum += change.amount;
    return sum;
}

// The stored outbox: one change a line, "change<TAB>id<TAB>player id<TAB>amount", each field
// escaped. A line that does not parse cannot be sent and is dropped, with a note in the log.
void ClientWallet::LoadOutbox() {
    if (!ports_.outbox) return;
    std::string text;
    if (const Outcome read = ports_.outbox->Read(text); !read) {
        outboxUnreadable_ = true;
        ports_.log.Write("Wallet outbox not read, kept as it is: " + read.error);
        return;
    }
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty()) continue;
        const auto fields = SplitEscaped(line, '\t');
        const auto amount = fields.size() == 4 ? ParseInt64(fields[3]) : std::nullopt;
        if (!amount || fields[0] != "change" || fields[1].empty() || fields[2].empty()) {
            ports_.log.Write("Wallet outbox line " + std::to_string(number) + " dropped: not a change");
            continue;
        }
        outbox_.push_back(Change{fields[1], fields[2], *amount});
    }
}

void ClientWallet::SaveOutbox() {
    if (!ports_.outbox || outboxUnreadable_) return;
    std::string text;
    for (const auto& change : outbox_) {
        text += "change\t" + EscapeField(change.id) + "\t" + EscapeField(change.playFabId) + "\t" +
                std::to_string(change.amount) + "\n";
    }
    if (const Outcome written = ports_.outbox->Write(text); !written) {
        ports_.log.Write("Wallet outbox not saved: " + written.error);
    }
}

void ClientWallet::Run(const char* what, std::function<void()> job, std::function<void(bool)> done) {
    ++jobsInFlight_;
    ports_.queue.Post(std::move(job), [this, what, done = std::move(done)](std::exception_ptr failure) {
        --jobsInFlight_;
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                ports_.log.Write(std::string("Wallet ") + what + " failed: " + error.what());
            } catch (...) {
                ports_.log.Write(std::string("Wallet ") + what + " failed");
            }
        }
        if (done) done(!failure);
    });
}

void ClientWallet::Frame() {
    const std::int64_t balance = RecordBalance();
    Player_Coins = std::to_string(balance);
    knownBalance_ = balance;
    const double now = ports_.scheduler.Now();
    if (balance >= 0 && !CrossCheckedDB && !reconciling_ && now >= nextAttempt_) Reconcile();
    if (!flushing_ && now >= nextAttempt_ && PendingChanges() > 0) FlushOutbox();
}

void ClientWallet::Reconcile() {
    reconciling_ = true;
    // A cash-out that fails while this runs may have been recorded after the balance was
    // read: then this reconciliation does not count, and the next frame's starts over.
    const int failedCashouts = failedCashouts_;
    EqualizeCoins([this, failedCashouts](bool equalized) {
        if (!equalized) {
            reconciling_ = false;
            retryPause_ = retryPause_ == 0 ? kFirstRetryPause : std::min(retryPause_ * 2, kLongestRetryPause);
            nextAttempt_ = ports_.scheduler.Now() + retryPause_;
            return;
        }
        CheckFirstTransaction([this, failedCashouts](bool checked) {
            reconciling_ = false;
            if (failedCashouts != failedCashouts_) return;
            if (!checked) {
                retryPause_ = retryPause_ == 0 ? kFirstRetryPause : std::min(retryPause_ * 2, kLongestRetryPause);
                nextAttempt_ = ports_.scheduler.Now() + retryPause_;
                return;
            }
            retryPause_ = 0;
            CrossCheckedDB = true;
        });
    });
}

void ClientWallet::EqualizeCoins(std::function<void(bool)> done) {
    // The job first applies the changes still waiting, so the sum it reads includes them;
    // changes made after this call are not in it and are added back on the main thread.
    auto applying = std::make_shared<std::vector<Change>>(OwnChanges());
    auto refused = std::make_shared<std::vector<std::string>>();
    auto sum = std::make_shared<std::int64_t>(0);
    wallet::WalletStore& database = ports_.database;
    const std::string id = Player_Playfab_id;
    Run(
        "reconciliation",
        [&database, applying, refused, sum, id] {
            ApplyEach(database, *applying, *refused);
            const auto total = database.SumCoins(id);
            if (!total) throw std::runtime_error("the player has no wallet row");
            *sum = *total;
        },
        [this, applying, refused, sum, done = std::move(done)](bool ok) {
            if (ok) {
                Confirm(*applying, *refused);
                const auto balance = MyPlayerData::AddAmounts(*sum, PendingSum());
                if (!balance) {
                    ports_.log.Write("Wallet reconciliation failed: the balance does not fit");
                    ok = false;
                } else if (*balance != RecordBalance()) {
                    UpdateScore(*balance, "PlayFab");
                }
            }
            if (done) done(ok);
        });
}

void ClientWallet::CheckFirstTransaction(std::function<void(bool)> done) {
    auto first = std::make_shared<bool>(false);
    wallet::WalletStore& database = ports_.database;
    const std::string id = Player_Playfab_id;
    Run(
        "first cash-out check", [&database, first, id] { *first = database.FirstTransactionDone(id); },
        [this, first, done = std::move(done)](bool ok) {
            if (ok) FirstTractionDone = *first;
            if (done) done(ok);
        });
}

bool ClientWallet::ChangeCoins(std::int64_t change) {
    if (change > wallet::kMaxCoinChange || change < -wallet::kMaxCoinChange) {
        ports_.log.Write("Wallet change refused: more coins than one change may move");
        return false;
    }
    const std::int64_t balance = RecordBalance();
    if (balance < 0) {
        ports_.log.Write("Wallet change refused: the player data has no balance yet");
        return false;
    }
    const auto after = MyPlayerData::AddAmounts(balance, change);
    if (!after) {
        ports_.log.Write("Wallet change refused: the balance would not fit");
        return false;
    }
    // Kept in the outbox (and its file) before the record shows it.
    QueueChange(change);
    WriteRecordBalance(*after);
    return true;
}

void ClientWallet::ChangeDatabaseCoins(std::int64_t change, std::int64_t balanceAfter) {
    knownBalance_ = balanceAfter;
    QueueChange(change);
}

void ClientWallet::QueueChange(std::int64_t change) {
    // A guest has no wallet row: the record is the only store.
    if (Player_Playfab_id.empty() || change == 0) return;
    outbox_.push_back(Change{MakeUuidV4(ports_.ids), Player_Playfab_id, change});
    SaveOutbox();
    if (!flushing_) FlushOutbox();
}

bool ClientWallet::UpdateScore(std::int64_t newScore, std::string_view databaseName) {
    if (databaseName == "PlayFab") {
        WriteRecordBalance(newScore);
        return true;
    }
    if (databaseName != "MySQL") return false;
    // The database is changed only by relative changes: an absolute balance computed on this
    // device would overwrite a payment or another device's change made meanwhile.
    if (knownBalance_ < 0) {
        ports_.log.Write("Wallet change refused: the balance before it is not known");
        return false;
    }
    const auto change = MyPlayerData::AddAmounts(newScore, -knownBalance_);
    if (change && (*change > wallet::kMaxCoinChange || *change < -wallet::kMaxCoinChange)) {
        ports_.log.Write("Wallet change refused: more coins than one change may move");
        return false;
    }
    if (!change) {
        ports_.log.Write("Wallet change refused: the balance would not fit");
        return false;
    }
    knownBalance_ = newScore;
    QueueChange(*change);
    if (RecordBalance() != newScore) WriteRecordBalance(newScore);
    return true;
}

void ClientWallet::FlushOutbox() {
    flushing_ = true;
    auto applying = std::make_shared<std::vector<Change>>(OwnChanges());
    auto refused = std::make_shared<std::vector<std::string>>();
    wallet::WalletStore& database = ports_.database;
    Run(
        "balance change", [&database, applying, refused] { ApplyEach(database, *applying, *refused); },
        [this, applying, refused](bool ok) {
            flushing_ = false;
            if (ok) {
                Confirm(*applying, *refused);
                flushPause_ = 0;
                return;
            }
            // Kept in the outbox; the frame step tries again after a growing pause.
            flushPause_ = flushPause_ == 0 ? kFirstRetryPause : std::min(flushPause_ * 2, kLongestRetryPause);
            nextAttempt_ = std::max(nextAttempt_, ports_.scheduler.Now() + flushPause_);
        });
}

void ClientWallet::ApplyEach(wallet::WalletStore& database, const std::vector<Change>& changes,
                             std::vector<std::string>& refused) {
    for (const auto& change : changes) {
        try {
            database.ApplyChange(change.id, change.playFabId, change.amount);
        } catch (const wallet::WalletRefusal&) {
            refused.push_back(change.id);
        }
    }
}

void ClientWallet::Confirm(const std::vector<Change>& applied, const std::vector<std::string>& refused) {
    for (const auto& change : applied) {
        if (std::find(refused.begin(), refused.end(), change.id) == refused.end()) continue;
        ports_.log.Write("Wallet change of " + std::to_string(change.amount) +
                         " coins refused by the wallet database and dropped");
    }
    // The record showed the refused changes: the database's balance is set right again.
    if (!refused.empty()) CrossCheckedDB = false;
    outbox_.erase(std::remove_if(outbox_.begin(), outbox_.end(),
                                 [&applied](const Change& change) {
                                     return std::any_of(applied.begin(), applied.end(),
                                                        [&change](const Change& a) { return a.id == change.id; });
                                 }),
                  outbox_.end());
    if (!applied.empty()) SaveOutbox();
}

void ClientWallet::RegisterNewUser(const std::string& playFabId, const std::string& nickName,
                                        const std::string& emailId, const std::string& mobile,
                                        const std::string& deviceId) {
    wallet::WalletStore& database = ports_.database;
    const wallet::WalletIdentity identity{playFabId, nickName, emailId, mobile};
    Run("registration",
        [&database, identity, deviceId] {
            database.RegisterNewUser(identity, deviceId, StaticStrings::initCoinsCountGuest);
        },
        nullptr);
}

void ClientWallet::UpdateOtp(const std::string& mobile, int otp, const std::string& playFabId,
                                 const std::string& email, const std::string& nickname) {
    wallet::WalletStore& database = ports_.database;
    Run("code update", [=, &database] { database.UpdateOtp(mobile, otp, playFabId, email, nickname); }, nullptr);
}

void ClientWallet::UpdateDeviceId(const std::string& deviceId, const std::string& mobile) {
    wallet::WalletStore& database = ports_.database;
    Run("device update", [=, &database] { database.UpdateDeviceId(deviceId, mobile); }, nullptr);
}

Outcome ClientWallet::CashoutRequest(std::int64_t coinsTaken, wallet::Paise rupees, std::function<void(bool)> done) {
    // Guests have no mobile number: their requests would all land on one pending row, keyed by
    // the empty number, that nobody can be paid from.
    if (Player_Mobile_number.empty()) {
        ports_.log.Write("Cash-out refused: the player has no mobile number");
        return Outcome::Failed(std::string(kNoMobileText));
    }
    const std::int64_t balance = RecordBalance();
    const auto lowered = MyPlayerData::AddAmounts(balance, -coinsTaken);
    if (balance < 0 || coinsTaken <= 0 || !lowered) {
        if (done) done(false);
        return Outcome::Ok();
    }
    // The record shows the lowered balance at once; the database lowers it in the same
    // transaction that records the rupees, so either both happen there or neither does.
    WriteRecordBalance(*lowered);
    wallet::WalletStore& database = ports_.database;
    const wallet::WalletIdentity identity = Identity();
    Run("cash-out", [&database, identity, coinsTaken, rupees] { database.CashoutRequest(identity, coinsTaken, rupees); },
        [this, coinsTaken, done = std::move(done)](bool ok) {
            if (ok) {
                FirstTractionDone = true;
            } else {
                // Most often nothing was recorded: give the record its coins back. A failure
                // can also be an answer lost after the commit, so the record is reconciled
                // with the database again: it wins, and the first-cash-out flag is read anew.
                WriteRecordBalance(RecordBalance() + coinsTaken);
                CrossCheckedDB = false;
                ++failedCashouts_;
            }
            if (done) done(ok);
        });
    return Outcome::Ok();
}

void ClientWallet::UPdatePurchaseCoin(int credited, std::function<void(std::int64_t)> done) {
    auto total = std::make_shared<std::int64_t>(0);
    wallet::WalletStore& database = ports_.database;
    const std::string id = Player_Playfab_id;
    Run("payment credit", [&database, total, id, credited] { *total = database.CreditPayments(id, credited); },
        [total, done = std::move(done)](bool ok) {
            if (done) done(ok ? *total : -1);
        });
}

}  // namespace tavorin
