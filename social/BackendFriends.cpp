/*
 * Passes the match screen's friend requests on to the player backend, reducing the friends list to
 * plain account ids on the way back.
 */
#include "social/BackendFriends.h"

#include "platform/PlayerBackend.h"

namespace tavorin {

void BackendFriends::AddFriend(const std::string& friendPlayerId, std::function<void()> onSuccess,
                               std::function<void(const std::string& errorCode)> onError) {
    backend_.AddFriend(friendPlayerId, std::move(onSuccess), std::move(onError));
}

void BackendFriends::GetFriendIds(std::function<void(const std::vector<std::string>& ids)> onSuccess,
                                  std::function<void(const std::string& errorCode)> onError) {
    backend_.GetFriendsList(
        [onSuccess = std::move(onSuccess)](const std::vector<FriendInfo>& friends) {
            // Ids keep the backend's order. An empty friends list still calls onSuccess, with an
            // empty vector, so the caller gets an answer.
            std::vector<std::string> ids;
            ids.reserve(friends.size());
            for (const FriendInfo& info : friends) ids.push_back(info.FriendPlayFabId);
            onSuccess(ids);
        },
        std::move(onError));
}

}  // namespace tavorin
