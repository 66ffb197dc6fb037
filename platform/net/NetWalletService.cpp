/*
 * Turns each wallet operation into one typed call on the player backend's connection, stamped with
 * the backend's current ticket. ActsFor stands before every call: when it returns false it has
 * already arranged for the failure to be told, so the operation just returns. Answers come back
 * through the connection's delivery queue, where the error code decides between a refusal and a
 * plain failure, and WalletFailureText words what the caller is shown.
 */
#include "platform/net/NetWalletService.h"

#include "platform/net/NetPlayerBackend.h"

#include <utility>

namespace tavorin {

namespace {

// The reply's own message wins; the error code is shown only when there is no message. An error
// "x" without a message, for instance, gives "The wallet service failed (x)".
std::string WalletFailureText(const ServiceReply& failure) {
    if (!failure.message.empty()) return failure.message;
    if (failure.error == kConnectionLost) return "The wallet service cannot be reached";
    return "The wallet service failed (" + failure.error + ")";
}


}  // namespace

// A false return means `failed` is already queued, so the caller must not call it as well. The
// ticket is checked before the id, so "Not signed in" is what is told even when the ids match.
bool NetWalletService::ActsFor(const std::string& playFabId, const Failed& failed) {
    std::string why;
    if (backend_.Ticket().empty()) {
        why = "Not signed in";
    } else if (playFabId != backend_.PlayerId()) {
        why = "The wallet acts only for the signed-in player";
    } else {
        return true;
    }
    // Posted instead of called here, so the caller never sees `failed` run inside its own request.
    // The copies are needed because the task runs after the references passed in may be gone.
    backend_.Connection().Post([failed, why] {
        if (failed) failed(why);
    });
    return false;
}

void NetWalletService::ReadBalance(const wallet::WalletIdentity& identity, std::function<void(const Balance&)> done,
                                   Failed failed) {
    // ActsFor takes `failed` by reference and copies it only on failure, so it is still whole to
    // be moved into the call below.
    if (!ActsFor(identity.playFabId, failed)) return;
    backend_.Connection().Call(
        calls::WalletReadBalance{backend_.Ticket()},
        [done = std::move(done)](const calls::WalletBalance& balance) {
            if (done) done(Balance{balance.hasRow, balance.coins, balance.firstTransactionDone});
        },
        [failed = std::move(failed)](const ServiceReply& failure) {
            if (failed) failed(WalletFailureText(failure));
        });
}

void NetWalletService::ApplyChanges(const std::vector<WalletChange>& changes,
                                    std::function<void(const ChangeResult&)> done, Failed failed) {
    calls::WalletApplyChanges request{backend_.Ticket(), {}};
    for (const WalletChange& change : changes) {
        // One foreign change stops the whole batch before anything is sent: with A signed in,
        // changes for A, A and B fail once, at the third.
        if (!ActsFor(change.playFabId, failed)) return;
        request.changes.push_back({change.id, change.amount, change.reason, change.room});
    }
    // An empty batch skips the loop and its checks. Passing the backend's own player id leaves the
    // missing ticket as the only reason to fail.
    if (changes.empty() && !ActsFor(backend_.PlayerId(), failed)) return;
    // A refusal carries no list of changes, so the ids are kept here to report each one as
    // refused.
    std::vector<std::string> ids;
    for (const WalletChange& change : changes) ids.push_back(change.id);
    backend_.Connection().Call(
        request,
        [done](const calls::WalletChangeResult& result) {
            if (done) done(ChangeResult{result.applied, result.refused});
        },
        [done, failed = std::move(failed), ids = std::move(ids)](const ServiceReply& failure) {
            // The batch as a whole refused: none of it was written, and none of it will be.
            if (failure.error == wire_error::kRefused) {
                // Ids "a" and "b" give an empty applied list and both as refused. This goes
                // through `done`, as the batch has a definite answer.
                if (done) done(ChangeResult{{}, ids});
                return;
            }
            if (failed) failed(WalletFailureText(failure));
        });
}

void NetWalletService::Bind(const wallet::WalletIdentity& identity, std::int64_t /*coins: the services'*/,
                            std::function<void(bool made)> done, Failed failed) {
    // The identity serves this check only; neither it nor the coins travel with the request.
    if (!ActsFor(identity.playFabId, failed)) return;
    backend_.Connection().Call(
        calls::WalletBind{backend_.Ticket()},
        [done = std::move(done)](const calls::WalletBound& bound) {
            if (done) done(bound.made);
        },
        [failed = std::move(failed)](const ServiceReply& failure) {
            if (failed) failed(WalletFailureText(failure));
        });
}

void NetWalletService::Cashout(const wallet::WalletIdentity& identity, std::int64_t coinsTaken, wallet::Paise rupees,
                               std::function<void()> done, std::function<void(const std::string& why)> refused,
                               Failed failed) {
    if (!ActsFor(identity.playFabId, failed)) return;
    backend_.Connection().Call(
        calls::WalletCashout{backend_.Ticket(), coinsTaken, rupees},
        [done = std::move(done)](const calls::Empty&) {
            if (done) done();
        },
        [refused = std::move(refused), failed = std::move(failed)](const ServiceReply& failure) {
            if (failure.error == wire_error::kRefused) {
                // The return below keeps a final refusal from also reaching `failed`, which a
                // caller may retry.
                if (refused) refused(WalletFailureText(failure));
                return;
            }
            if (failed) failed(WalletFailureText(failure));
        });
}

void NetWalletService::CreditPayments(const std::string& playFabId, int credited,
                                      std::function<void(std::int64_t)> done, Failed failed) {
    if (!ActsFor(playFabId, failed)) return;
    backend_.Connection().Call(
        calls::WalletCreditPayments{backend_.Ticket(), credited},
        [done = std::move(done)](const calls::WalletCredited& result) {
            if (done) done(result.coins);
        },
        [failed = std::move(failed)](const ServiceReply& failure) {
            // There is no separate refusal path here: a refused credit also arrives as `failed`,
            // with its text.
            if (failed) failed(WalletFailureText(failure));
        });
}

}  // namespace tavorin
