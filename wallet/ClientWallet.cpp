#include "wallet/ClientWallet.h"

#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "platform/DurableText.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/TextEscape.h"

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

// The stored outbox: one change a line,
// "change<TAB>id<TAB>player id<TAB>amount<TAB>reason<TAB>room", each field escaped. A line of
// the earlier four fields (no reason, no room) is still a change, with both empty. A line
// that does not parse cannot be sent and is dropped, with a note in the log.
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
        const bool shaped = fields.size() == 4 || fields.size() == 6;
        const auto amount = shaped ? ParseInt64(fields[3]) : std::nullopt;
        if (!amount || fields[0] != "change" || fields[1].empty() || fields[2].empty()) {
            ports_.log.Write("Wallet outbox line " + std::to_string(number) + " dropped: not a change");
            continue;
        }
        Change change{fields[1], fields[2], *amount, {}, {}};
        if (fields.size() == 6) {
            change.reason = fields[4];
            change.room = fields[5];
        }
        outbox_.push_back(std::move(change));
    }
}

void ClientWallet::SaveOutbox() {
    if (!ports_.outbox || outboxUnreadable_) return;
    std::string text;
    for (const auto& change : outbox_) {
        text += "change\t" + EscapeField(change.id) + "\t" + EscapeField(change.playFabId) + "\t" +
                std::to_string(change.amount) + "\t" + EscapeField(change.reason) + "\t" + EscapeField(change.room) +
                "\n";
    }
    if (const Outcome written = ports_.outbox->Write(text); !written) {
        ports_.log.Write("Wallet outbox not saved: " + written.error);
    }
}

WalletService::Failed ClientWallet::Calling(const char* what) {
    ++callsInFlight_;
    return [this, what](const std::string& why) { ports_.log.Write(std::string("Wallet ") + what + " failed: " + why); };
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
    // The changes still waiting are applied first, and the balance is read after them (the
    // port answers in call order), so the sum includes them; changes made after this call
    // are not in it and are added back when the balance arrives.
    auto applying = std::make_shared<std::vector<Change>>(OwnChanges());
    auto applied = std::make_shared<bool>(applying->empty());
    if (!applying->empty()) {
        WalletService::Failed failed = Calling("reconciliation");
        ports_.service.ApplyChanges(
            *applying,
            [this, applying, applied](const WalletService::ChangeResult& result) {
                Answered();
                *applied = true;
                Confirm(*applying, result);
            },
            [this, failed](const std::string& why) {
                Answered();
                failed(why);
            });
    }
    WalletService::Failed failed = Calling("reconciliation");
    ports_.service.ReadBalance(
        Identity(),
        [this, applied, failed, done](const WalletService::Balance& read) {
            Answered();
            bool ok = *applied;
            if (!read.hasRow) {
                failed("the player has no wallet row");
                ok = false;
            } else if (ok) {
                const auto balance = MyPlayerData::AddAmounts(read.coins, PendingSum());
                if (!balance) {
                    ports_.log.Write("Wallet reconciliation failed: the balance does not fit");
                    ok = false;
                } else if (*balance != RecordBalance()) {
                    UpdateScore(*balance, "PlayFab");
                }
            }
            if (done) done(ok);
        },
        [this, failed, done](const std::string& why) {
            Answered();
            failed(why);
            if (done) done(false);
        });
}

void ClientWallet::CheckFirstTransaction(std::function<void(bool)> done) {
    WalletService::Failed failed = Calling("first cash-out check");
    ports_.service.ReadBalance(
        Identity(),
        [this, done](const WalletService::Balance& read) {
            Answered();
            FirstTractionDone = read.firstTransactionDone;
            if (done) done(true);
        },
        [this, failed, done](const std::string& why) {
            Answered();
            failed(why);
            if (done) done(false);
        });
}

bool ClientWallet::ChangeCoins(std::int64_t change, std::string_view reason) {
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
    QueueChange(change, reason, {});
    WriteRecordBalance(*after);
    return true;
}

void ClientWallet::ChangeDatabaseCoins(std::int64_t change, std::int64_t balanceAfter, std::string_view reason,
                                       std::string_view room) {
    knownBalance_ = balanceAfter;
    QueueChange(change, reason, room);
}

void ClientWallet::QueueChange(std::int64_t change, std::string_view reason, std::string_view room) {
    // A guest has no wallet row: the record is the only store.
    if (Player_Playfab_id.empty() || change == 0) return;
    outbox_.push_back(Change{MakeUuidV4(ports_.ids), Player_Playfab_id, change, std::string(reason), std::string(room)});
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
    QueueChange(*change, {}, {});
    if (RecordBalance() != newScore) WriteRecordBalance(newScore);
    return true;
}

void ClientWallet::FlushOutbox() {
    flushing_ = true;
    auto applying = std::make_shared<std::vector<Change>>(OwnChanges());
    WalletService::Failed failed = Calling("balance change");
    ports_.service.ApplyChanges(
        *applying,
        [this, applying](const WalletService::ChangeResult& result) {
            Answered();
            flushing_ = false;
            Confirm(*applying, result);
            flushPause_ = 0;
        },
        [this, failed](const std::string& why) {
            Answered();
            failed(why);
            flushing_ = false;
            // Kept in the outbox; the frame step tries again after a growing pause.
            flushPause_ = flushPause_ == 0 ? kFirstRetryPause : std::min(flushPause_ * 2, kLongestRetryPause);
            nextAttempt_ = std::max(nextAttempt_, ports_.scheduler.Now() + flushPause_);
        });
}

void ClientWallet::Confirm(const std::vector<Change>& sent, const WalletService::ChangeResult& result) {
    const auto listed = [](const std::vector<std::string>& ids, const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    std::vector<std::string> answered;
    for (const auto& change : sent) {
        if (listed(result.refused, change.id)) {
            ports_.log.Write("Wallet change of " + std::to_string(change.amount) +
                             " coins refused by the wallet database and dropped");
            answered.push_back(change.id);
        } else if (listed(result.applied, change.id)) {
            answered.push_back(change.id);
        }
    }
    // The record showed the refused changes: the database's balance is set right again.
    if (!result.refused.empty()) CrossCheckedDB = false;
    outbox_.erase(std::remove_if(outbox_.begin(), outbox_.end(),
                                 [&](const Change& change) { return listed(answered, change.id); }),
                  outbox_.end());
    if (!answered.empty()) SaveOutbox();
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
    // Nothing was recorded, or (a failure) perhaps it was with the answer lost: the record
    // gets its coins back and is reconciled with the database, which wins.
    const auto giveBack = [this, coinsTaken, done](bool maybeRecorded) {
        WriteRecordBalance(RecordBalance() + coinsTaken);
        CrossCheckedDB = false;
        if (maybeRecorded) ++failedCashouts_;
        if (done) done(false);
    };
    WalletService::Failed failed = Calling("cash-out");
    ports_.service.Cashout(
        Identity(), coinsTaken, rupees,
        [this, done] {
            Answered();
            FirstTractionDone = true;
            if (done) done(true);
        },
        [this, giveBack](const std::string& why) {
            Answered();
            ports_.log.Write("Wallet cash-out refused: " + why);
            giveBack(false);
        },
        [this, failed, giveBack](const std::string& why) {
            Answered();
            failed(why);
            giveBack(true);
        });
    return Outcome::Ok();
}

void ClientWallet::UPdatePurchaseCoin(int credited, std::function<void(std::int64_t)> done) {
    WalletService::Failed failed = Calling("payment credit");
    ports_.service.CreditPayments(
        Player_Playfab_id, credited,
        [this, done](std::int64_t coins) {
            Answered();
            if (done) done(coins);
        },
        [this, failed, done](const std::string& why) {
            Answered();
            failed(why);
            if (done) done(-1);
        });
}

}  // namespace tavorin
