#pragma once
// Recording versions of the match's outside ports, for tests and the simulator: they keep
// what the match asked of them and answer nothing.

#include "match/MatchPorts.h"

#include <string>
#include <vector>

namespace tavorin {

// Keeps every change.
class RecordingCoinWallet final : public CoinWallet {
public:
    void UpdateScore(const Change& change) override { changes.push_back(change); }
    std::vector<Change> changes;
};

// Keeps every request shown.
class RecordingFriendRequestDialog final : public FriendRequestDialog {
public:
    struct Request {
        std::string senderId;
        std::string displayName;
        bool operator==(const Request&) const = default;
    };
    void ShowFriendRequest(const std::string& senderId, const std::string& displayName) override {
        shown.push_back({senderId, displayName});
    }
    std::vector<Request> shown;
};

}  // namespace tavorin
