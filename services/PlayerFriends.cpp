// The player store's friends lists.

#include "services/PlayerStore.h"

#include "platform/sql/SqlConnection.h"

namespace tavorin {

std::vector<FriendInfo> PlayerStore::GetFriendsList(const std::string& ticket) {
    const std::string player = PlayerOfTicket(ticket);
    const sql::Result rows = db_.Execute(
        "SELECT f.friend_id AS friend_id, a.display_name AS display_name FROM player_friends f "
        "LEFT JOIN player_accounts a ON a.player_id = f.friend_id "
        "WHERE f.player_id = ? ORDER BY f.added_order, f.friend_id",
        {player});
    std::vector<FriendInfo> friends;
    friends.reserve(rows.Size());
    for (std::size_t i = 0; i < rows.Size(); ++i) {
        const sql::Row row = rows.At(i);
        friends.push_back(
            FriendInfo{row.Text("friend_id"), row.IsNull("display_name") ? std::string() : row.Text("display_name")});
    }
    return friends;
}

void PlayerStore::AddFriend(const std::string& ticket, const std::string& friendId) {
    const std::string player = PlayerOfTicket(ticket);
    if (friendId == player) throw PlayerStoreError("You cannot add yourself as a friend");
    if (friendId.empty() || !AccountExists(friendId)) throw PlayerStoreError("User not found");
    const auto alreadyFriend = [&] {
        return !db_.Execute("SELECT friend_id FROM player_friends WHERE player_id = ? AND friend_id = ?",
                            {player, friendId})
                    .Empty();
    };
    if (alreadyFriend()) throw PlayerStoreError(kAlreadyFriend);
    // Two adds of one player at once may read the same last place; the list then orders the
    // two by id, and both stay after every earlier friend.
    const sql::Result last = db_.Execute(
        "SELECT MAX(added_order) AS last, COUNT(*) AS friends FROM player_friends WHERE player_id = ?", {player});
    if (!last.Empty() && last.At(0).Int("friends") >= kMaxFriends) throw PlayerStoreError("Your friends list is full");
    const std::int64_t next = last.Empty() || last.At(0).IsNull("last") ? 1 : last.At(0).Int("last") + 1;
    try {
        db_.Execute("INSERT INTO player_friends (player_id, friend_id, added_order) VALUES (?, ?, ?)",
                    {player, friendId, next});
    } catch (const sql::SqlError&) {
        // The same friend added from a second device at once fails on the key: that is the
        // refusal the later one gets.
        if (alreadyFriend()) throw PlayerStoreError(kAlreadyFriend);
        throw;
    }
}

void PlayerStore::RemoveFriend(const std::string& ticket, const std::string& friendId) {
    const std::string player = PlayerOfTicket(ticket);
    const sql::Result removed =
        db_.Execute("DELETE FROM player_friends WHERE player_id = ? AND friend_id = ?", {player, friendId});
    if (removed.affectedRows == 0) throw PlayerStoreError("The player is not your friend");
}

}  // namespace tavorin
