#pragma once
// The wallet port over the wallet store in this process (the embedded default): every
// operation is a job on the work queue, so no statement runs on the main thread, and its
// answer comes back on a later step of the main loop, in call order. The store's refusals
// (WalletRefusal) are the port's refusals; any other failure is `failed`.
//
// Nothing here checks a change's reason: the embedded default has one player on his own
// device and his own database, which is what the services' checks protect against.

#include "wallet/WalletService.h"

#include <memory>

namespace tavorin {

class Scheduler;
class WorkQueue;

class DirectWalletService final : public WalletService {
public:
    DirectWalletService(wallet::WalletStore& database, WorkQueue& queue, Scheduler& scheduler);

    void ReadBalance(const wallet::WalletIdentity& identity, std::function<void(const Balance&)> done,
                     Failed failed) override;
    void ApplyChanges(const std::vector<WalletChange>& changes, std::function<void(const ChangeResult&)> done,
                      Failed failed) override;
    void Bind(const wallet::WalletIdentity& identity, std::int64_t coins, std::function<void(bool made)> done,
              Failed failed) override;
    void Cashout(const wallet::WalletIdentity& identity, std::int64_t coinsTaken, wallet::Paise rupees,
                 std::function<void()> done, std::function<void(const std::string& why)> refused,
                 Failed failed) override;
    void CreditPayments(const std::string& playFabId, int credited, std::function<void(std::int64_t)> done,
                        Failed failed) override;

private:
    // Runs `job` on the queue; then, on a later main-loop step, `answer` when it finished,
    // `refused` with the store's reason when it refused (or `failed` without a `refused`),
    // `failed` with the error's text otherwise. Answers are dropped once this service is gone.
    void Run(std::function<void()> job, std::function<void()> answer, std::function<void(const std::string&)> refused,
             Failed failed);

    wallet::WalletStore& database_;
    WorkQueue& queue_;
    Scheduler& scheduler_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
