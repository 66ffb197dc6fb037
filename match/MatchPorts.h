#pragma once
// What the match screen's components reach beyond the screen: the coin wallet, the friends
// backend, the friend request dialog, and the ready notices of the other clients.
//
// The wallet and the friends operation belong to later pieces of the client; the match
// calls them through these small interfaces, which those pieces implement. Recording
// versions for tests and the simulator live with the test harness.

#include <functional>
#include <string>
#include <string_view>

namespace tavorin {

// The wallet's side of a coin change. The player data record is written first; then the
// wallet is told the change and the balance it leads to.
class CoinWallet {
public:
    enum class Reason { EntryFee, Prize };
    struct Change {
        Reason reason = Reason::EntryFee;
        int delta = 0;         // coins added (negative: paid)
        int balanceAfter = 0;  // the record's balance after the change
    };
    virtual ~CoinWallet() = default;
    virtual void UpdateScore(const Change& change) = 0;
};

// Adds a friend in the player-data backend; answers on a later step through exactly one of
// the callbacks.
class FriendBackend {
public:
    virtual ~FriendBackend() = default;
    virtual void AddFriend(const std::string& friendPlayerId, std::function<void()> onSuccess,
                           std::function<void(const std::string& errorCode)> onError) = 0;
};

// The invitations' friend request dialog.
class FriendRequestDialog {
public:
    virtual ~FriendRequestDialog() = default;
    virtual void ShowFriendRequest(const std::string& senderId, const std::string& displayName) = 0;
};

}  // namespace tavorin
