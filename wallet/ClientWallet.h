#pragma once
// The wallet component of one client: the signed-in player's wallet identity, the
// once-per-run reconciliation (the database wins), balance changes written to both stores,
// cash-out requests and crediting paid payments.
//
// The database is reached only through the wallet port (WalletService): in this process on a
// work queue, or through the services, which check every change against its reason and the
// match's room. Its answers come on later steps of the main loop, in call order. Balance
// changes go to the database as relative changes, each under an id of its own and kept in an
// outbox until the wallet has answered for it, so a change made while the server is
// unreachable is applied when it is back, and a retried change is never applied twice; a
// change the wallet refuses is dropped and the record reconciled. The player data record
// keeps the absolute balance; a reconciliation sets it to the database balance plus the
// changes the database has not seen yet.
//
// The outbox is kept in the client's data folder (the `outbox` port) as well, each change
// with its reason and room: it is written there before the record shows it, and removed once
// the wallet answered for it. The
// next start reads it back and sends the changes of the player who signs in under their own
// ids, so a change made before a quit, a crash or a lost answer is applied exactly once;
// another player's changes wait in the file for that player.

#include "platform/Outcome.h"
#include "platform/Scheduler.h"
#include "rules/MyPlayerData.h"
#include "services/WalletStore.h"
#include "wallet/WalletService.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

class DurableText;
class PlayerSession;
class Log;
class PlayerDataService;
class Preferences;
class Random;

class ClientWallet {
public:
    struct Ports {
        WalletService& service;
        Scheduler& scheduler;
        PlayerSession& session;
        PlayerDataService& playerData;
        Log& log;
        Random& ids;  // the operating system's generator, for change ids
        DurableText* outbox = nullptr;  // the outbox in the data folder; none: in memory only
    };

    static constexpr double kFirstRetryPause = 1.0;
    static constexpr double kLongestRetryPause = 60.0;

    explicit ClientWallet(Ports ports);
    ~ClientWallet();
    ClientWallet(const ClientWallet&) = delete;
    ClientWallet& operator=(const ClientWallet&) = delete;

    // The screen starts: the reconciliation is due again and the frame step runs from now on.
    void Start();
    // The per-frame step: mirrors the record's balance into Player_Coins and, once the record
    // holds a balance, reconciles once (retrying with a growing pause while it fails).
    void Frame();

    // The database balance replaces the record's (plus changes not yet confirmed), then the
    // first-cash-out flag is read. `done` gets true on success.
    void EqualizeCoins(std::function<void(bool)> done = nullptr);
    void CheckFirstTransaction(std::function<void(bool)> done = nullptr);

    // Adds `change` (negative spends) to the balance in both stores: the record at once, the
    // database through the outbox, with its `reason` (wallet_reason). False (and nothing
    // changes) while the record holds no balance, or when the new balance would not fit in 64
    // bits.
    bool ChangeCoins(std::int64_t change, std::string_view reason);
    // The database half of a change whose record half the caller writes itself, right after
    // this call (the match): `balanceAfter` is the balance the record is given; `room` is the
    // match's room, which the services check entry fees and prizes against.
    void ChangeDatabaseCoins(std::int64_t change, std::int64_t balanceAfter, std::string_view reason,
                             std::string_view room);
    // "PlayFab" writes the absolute balance to the record (the reconciliation's copy of the
    // database balance). "MySQL" is a coin change given as the balance it leads to: the
    // difference from the balance this wallet last knew (its own last write, the last change
    // it was told, or the record as the last frame saw it) goes to the database as a relative
    // change, and the record is given the new balance when the caller has not written it
    // already. Call it in the same step as the record write it follows. False (and nothing
    // changes) while that balance is not known. Any other name does nothing. Such a change
    // carries no reason: the services refuse it, so only the embedded default makes one.
    bool UpdateScore(std::int64_t newScore, std::string_view databaseName);

    // Records a cash-out: the coins taken and the rupees, in one transaction. `done` gets true
    // when it was recorded (then FirstTractionDone is true). A failure or a refusal gives the
    // record its coins back and reconciles it again: after a failure the answer may have been
    // lost after the commit. Refused at once, with the text to
    // show and without calling `done`, for a player without a mobile number: the rupees are
    // paid to that number's wallet.
    Outcome CashoutRequest(std::int64_t coinsTaken, wallet::Paise rupees, std::function<void(bool)> done = nullptr);
    static constexpr std::string_view kNoMobileText =
        "A cash-out is paid to the wallet of your mobile number. Register a mobile number to cash out.";
    // Credits paid payments to the database (marking them `credited`); the record learns of
    // them at the next reconciliation. `done` gets the coins credited, or -1 on failure.
    void UPdatePurchaseCoin(int credited, std::function<void(std::int64_t)> done = nullptr);

    // The signed-in player's changes not yet confirmed by the database, and their sum.
    std::size_t PendingChanges() const;
    std::int64_t PendingSum() const;
    bool Busy() const { return callsInFlight_ > 0; }

    // The wallet identity, filled by the sign-in flow; until then nothing matches a row.
    std::string Player_Playfab_id;
    std::string Player_Mobile_number;
    std::string Player_NickName;
    std::string Player_Email;
    // The record's balance as decimal text, refreshed every frame ("-1" until loaded).
    std::string Player_Coins = "-1";
    bool CrossCheckedDB = false;
    bool FirstTractionDone = false;

private:
    using Change = WalletChange;

    wallet::WalletIdentity Identity() const;
    std::int64_t RecordBalance() const;
    void WriteRecordBalance(std::int64_t balance);
    // Queues a relative change of the database balance (none for a guest or a zero change).
    void QueueChange(std::int64_t change, std::string_view reason, std::string_view room);
    // Counts a call to the port in flight; the returned failure handler logs `what` failed.
    WalletService::Failed Calling(const char* what);
    void Answered() { --callsInFlight_; }
    // The signed-in player's changes in the outbox (none before the identity is filled).
    std::vector<Change> OwnChanges() const;
    void FlushOutbox();
    // Takes the changes the wallet answered for (applied or refused) out of the outbox; those
    // it refused are logged and dropped, and the record is reconciled with the database again.
    void Confirm(const std::vector<Change>& sent, const WalletService::ChangeResult& result);
    // Reads the outbox a previous run left; writes the outbox as it stands now.
    void LoadOutbox();
    void SaveOutbox();
    void Reconcile();

    Ports ports_;
    Scheduler::Handle frame_ = 0;
    std::vector<Change> outbox_;
    // The stored outbox could not be read: it is never written over, so the changes in it
    // stay for a later start (the log says why).
    bool outboxUnreadable_ = false;
    // The record's balance as this wallet last wrote, was told or saw it; -1 until known.
    std::int64_t knownBalance_ = MyPlayerData::kNoCoins;
    bool flushing_ = false;
    bool reconciling_ = false;
    double nextAttempt_ = 0;
    double retryPause_ = 0;
    double flushPause_ = 0;
    int callsInFlight_ = 0;
    // Cash-outs that failed so far: one of them may have been recorded with its answer lost.
    int failedCashouts_ = 0;
};

}  // namespace tavorin
