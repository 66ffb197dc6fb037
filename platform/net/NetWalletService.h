#pragma once
// The wallet port over tavorin-services: every operation is one wallet.* request on the player
// backend's connection, with the ticket of its last sign-in. The services act for the ticket's
// player only and check every change; no player id travels, so a request for anyone else
// (a change of another player still in the outbox, another player's identity) fails here
// without being sent, and waits for that player's own sign-in.
//
// A reply with the error code "refused" is the wallet's refusal (final, nothing written):
// the cash-out's `refused`, or every change of the batch refused; any other failure (the
// node unreachable, the connection lost before the answer, storage unavailable) is `failed`,
// whose outcome is unknown and which the caller may retry.

#include "wallet/WalletService.h"

namespace tavorin {

class NetPlayerBackend;

class NetWalletService final : public WalletService {
public:
    // The backend must outlive this object.
    explicit NetWalletService(NetPlayerBackend& backend) : backend_(backend) {}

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
    // Whether the signed-in player is `playFabId`; otherwise `failed` is told why, later.
    bool ActsFor(const std::string& playFabId, const Failed& failed);

    NetPlayerBackend& backend_;
};

}  // namespace tavorin
