#pragma once
// The match screen's friends operations over the player-data backend: adding the chosen seat's
// player, and the ids of the player's friends (each friend's account id, FriendPlayFabId).

#include "match/MatchPorts.h"

namespace tavorin {

class PlayerBackend;

class BackendFriends final : public FriendBackend {
public:
    explicit BackendFriends(PlayerBackend& backend) : backend_(backend) {}
    void AddFriend(const std::string& friendPlayerId, std::function<void()> onSuccess,
                   std::function<void(const std::string& errorCode)> onError) override;
    void GetFriendIds(std::function<void(const std::vector<std::string>& ids)> onSuccess,
                      std::function<void(const std::string& errorCode)> onError) override;

private:
    PlayerBackend& backend_;
};

}  // namespace tavorin
