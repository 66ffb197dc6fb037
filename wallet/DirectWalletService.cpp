/*
 * Splits each wallet operation into a job that calls the store on the work queue and an answer
 * that hands the result back, and gives both to Run. Where there is a result, the two share it
 * through a shared pointer, because the method that made it has usually returned before they run.
 * Run sorts the outcome into answer, refusal or failure and schedules one of them. The closures
 * refer to the store and the scheduler directly, not through this object, so both must outlive the
 * queued work.
 */
#include "wallet/DirectWalletService.h"

#include "platform/Scheduler.h"
#include "platform/WorkQueue.h"

namespace tavorin {

DirectWalletService::DirectWalletService(wallet::WalletStore& database, WorkQueue& queue, Scheduler& scheduler)
    : database_(database), queue_(queue), scheduler_(scheduler) {}

void DirectWalletService::Run(std::function<void()> job, std::function<void()> answer,
                              std::function<void(const std::string&)> refused, Failed failed) {
    // The completion holds a weak pointer instead of `this`, so it can tell that the service is
    // gone without touching it.
    std::weak_ptr<int> alive = alive_;
    Scheduler& scheduler = scheduler_;
    queue_.Post(std::move(job), [alive, &scheduler, answer = std::move(answer), refused = std::move(refused),
                                 failed = std::move(failed)](std::exception_ptr error) mutable {
        // This is the first of two checks: the service can also be destroyed between the job's end
        // and the scheduled step, so delivery checks again.
        if (alive.expired()) return;
        std::function<void()> deliver;
        if (!error) {
            deliver = std::move(answer);
        } else {
            // This text survives only when the thrown object matches neither typed handler below.
            std::string why = "the wallet database failed";
            bool refusal = false;
            // The refusal handler stands first so that a refusal is marked as one even if its type
            // is also a std::exception.
            try {
                std::rethrow_exception(error);
            } catch (const wallet::WalletRefusal& e) {
                why = e.what();
                refusal = true;
            } catch (const std::exception& e) {
                why = e.what();
            } catch (...) {
            }
            // Operations that pass no `refused`, such as ReadBalance, get a refusal through
            // `failed` with the store's reason, so they are still told.
            if (refusal && refused) {
                deliver = [refused = std::move(refused), why] { refused(why); };
            } else {
                deliver = [failed = std::move(failed), why] {
                    if (failed) failed(why);
                };
            }
        }
        // The inline queue completes inside Post: the answer still waits for a later step.
        scheduler.After(0, [alive, deliver = std::move(deliver)] {
            // `deliver` is empty when Cashout was given no `done`, since that callback arrives
            // here unwrapped; calling an empty function would throw.
            if (!alive.expired() && deliver) deliver();
        });
    });
}

void DirectWalletService::ReadBalance(const wallet::WalletIdentity& identity, std::function<void(const Balance&)> done,
                                      Failed failed) {
    auto balance = std::make_shared<Balance>();
    wallet::WalletStore& database = database_;
    const std::string id = identity.playFabId;
    Run(
        [&database, balance, id] {
            const auto sum = database.SumCoins(id);
            // `hasRow` keeps a player without a row apart from one whose balance is 0, as `coins`
            // is 0 for both.
            balance->hasRow = sum.has_value();
            balance->coins = sum.value_or(0);
            balance->firstTransactionDone = database.FirstTransactionDone(id);
        },
        [balance, done = std::move(done)] {
            if (done) done(*balance);
        },
        nullptr, std::move(failed));
}

void DirectWalletService::ApplyChanges(const std::vector<WalletChange>& changes,
                                       std::function<void(const ChangeResult&)> done, Failed failed) {
    // The lists reach the caller only if the loop finishes. With changes a, b and c where b is
    // refused, the answer holds applied {a, c} and refused {b}; if c throws instead, the lists are
    // dropped and `failed` is called, although a may already be in the database.
    auto result = std::make_shared<ChangeResult>();
    wallet::WalletStore& database = database_;
    Run(
        [&database, changes, result] {
            // One change the store refuses (outside its limits) must not hold every later one
            // back for good: it is noted and the others still go. Other failures throw, and
            // the caller tries the whole list again (each id is applied once).
            for (const WalletChange& change : changes) {
                try {
                    database.ApplyChange(change.id, change.playFabId, change.amount);
                    result->applied.push_back(change.id);
                } catch (const wallet::WalletRefusal&) {
                    result->refused.push_back(change.id);
                }
            }
        },
        [result, done = std::move(done)] {
            if (done) done(*result);
        },
        nullptr, std::move(failed));
}

void DirectWalletService::Bind(const wallet::WalletIdentity& identity, std::int64_t coins,
                               std::function<void(bool made)> done, Failed failed) {
    // `made` stays false unless the store reports that it created a row.
    auto made = std::make_shared<bool>(false);
    wallet::WalletStore& database = database_;
    Run([&database, identity, coins, made] { *made = database.BindWallet(identity, coins); },
        [made, done = std::move(done)] {
            if (done) done(*made);
        },
        nullptr, std::move(failed));
}

void DirectWalletService::Cashout(const wallet::WalletIdentity& identity, std::int64_t coinsTaken,
                                  wallet::Paise rupees, std::function<void()> done,
                                  std::function<void(const std::string& why)> refused, Failed failed) {
    wallet::WalletStore& database = database_;
    Run([&database, identity, coinsTaken, rupees] { database.CashoutRequest(identity, coinsTaken, rupees); },
        std::move(done), std::move(refused), std::move(failed));
}

void DirectWalletService::CreditPayments(const std::string& playFabId, int credited,
                                         std::function<void(std::int64_t)> done, Failed failed) {
    auto total = std::make_shared<std::int64_t>(0);
    wallet::WalletStore& database = database_;
    Run([&database, playFabId, credited, total] { *total = database.CreditPayments(playFabId, credited); },
        [total, done = std::move(done)] {
            if (done) done(*total);
        },
        nullptr, std::move(failed));
}

}  // namespace tavorin
