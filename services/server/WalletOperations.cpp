#include "services/server/WalletOperations.h"

#include "protocol/ServiceCalls.h"
#include "services/MatchLedger.h"
#include "services/MatchReferee.h"
#include "services/PlayerStore.h"
#include "services/RoomHub.h"
#include "services/WalletGate.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tavorin::server {

namespace {

// How long a coin change waits for the ledger's writes of what the hub saw before the change
// arrived (the fee's room, the finish of the prize's match); past it the change is answered
// "unavailable" and the client sends it again, rather than refused for good.
constexpr auto kLedgerWait = std::chrono::seconds(2);

// The wallet's pieces of one node: the gate over the node's wallet store, and the ledger that
// follows the hub's rooms and takes the places from the referee's boards. The ledger is the
// hub's observer and the referee's results for as long as these live; the node stops its
// threads before the table (and so this) goes.
struct WalletParts {
    WalletParts(NodeContext& context)
        : hub(context.hub), referee(context.referee),
          // The Facebook identity is read on the store worker, where the gate's checks run.
          gate(context.wallet, context.settings, wallet::WalletGate::SystemSeconds,
               [&players = context.players](const std::string& player) { return players.FacebookIdOf(player); }),
          ledger(context.walletConnections, context.random) {
        hub.SetObserver(&ledger);
        referee.SetResults(&ledger);
    }
    ~WalletParts() {
        referee.SetResults(nullptr);
        hub.SetObserver(nullptr);
    }
    WalletParts(const WalletParts&) = delete;
    WalletParts& operator=(const WalletParts&) = delete;

    RoomHub& hub;
    MatchReferee& referee;
    wallet::WalletGate gate;
    wallet::MatchLedger ledger;
};

template <class Result, class Work>
void AnswerFromWallet(const std::shared_ptr<Call>& call, Work work) {
    AnswerOffThread<Result, wallet::WalletRefusal>(call, std::move(work), "The wallet is unavailable");
}

}  // namespace

// Every entry acts for the player of the call's session ticket; no argument names a player.
void AddWalletOperations(OperationTable& table, NodeContext& context) {
    auto parts = std::make_shared<WalletParts>(context);
    PlayerStore& players = context.players;

    table.Add(TypedOperation<calls::WalletReadBalance>([parts](std::shared_ptr<Call> call, calls::WalletReadBalance) {
        const std::string player = call->Player();
        AnswerFromWallet<calls::WalletBalance>(call, [parts, player] {
            const wallet::WalletGate::Balance read = parts->gate.ReadBalance(player);
            return calls::WalletBalance{read.hasRow, read.coins, read.firstTransactionDone};
        });
    }));
    table.Add(TypedOperation<calls::WalletApplyChanges>(
        [parts](std::shared_ptr<Call> call, calls::WalletApplyChanges arguments) {
            const std::string player = call->Player();
            // What the hub had seen when the change arrived (on this thread) is written first.
            const std::uint64_t seen = parts->ledger.Queued();
            std::vector<wallet::WalletGate::Change> changes;
            changes.reserve(arguments.changes.size());
            for (calls::WalletChangeItem& item : arguments.changes) {
                changes.push_back({std::move(item.id), item.amount, std::move(item.reason), std::move(item.room)});
            }
            AnswerFromWallet<calls::WalletChangeResult>(call, [parts, player, seen, changes = std::move(changes)] {
                if (!parts->ledger.AwaitWritten(seen, kLedgerWait)) {
                    throw std::runtime_error("the match ledger has not caught up");
                }
                const wallet::WalletGate::ChangeResult result = parts->gate.ApplyChanges(player, changes);
                calls::WalletChangeResult answer;
                answer.applied = result.applied;
                for (const auto& refused : result.refused) answer.refused.push_back(refused.id);
                return answer;
            });
        }));
    table.Add(TypedOperation<calls::WalletBind>([parts, &players](std::shared_ptr<Call> call, calls::WalletBind) {
        const std::string player = call->Player();
        AnswerFromWallet<calls::WalletBound>(call, [parts, &players, player] {
            const PlayerStore::Contact contact = players.ContactOf(player);
            return calls::WalletBound{parts->gate.Bind(
                wallet::WalletIdentity{player, contact.nickname, contact.email, contact.mobile},
                players.KindOf(player) == AccountKind::Facebook)};
        });
    }));
    table.Add(TypedOperation<calls::WalletCashout>([parts](std::shared_ptr<Call> call, calls::WalletCashout arguments) {
        const std::string player = call->Player();
        AnswerFromWallet<calls::Empty>(call, [parts, player, arguments] {
            parts->gate.Cashout(player, arguments.coinsTaken, arguments.paise);
            return calls::Empty{};
        });
    }));
    table.Add(TypedOperation<calls::WalletCreditPayments>(
        [parts](std::shared_ptr<Call> call, calls::WalletCreditPayments arguments) {
            const std::string player = call->Player();
            AnswerFromWallet<calls::WalletCredited>(call, [parts, player, arguments] {
                return calls::WalletCredited{parts->gate.CreditPayments(player, arguments.credited)};
            });
        }));
}

}  // namespace tavorin::server
