/*
 * Runs the same PlayerStore scenarios against SQLite and MariaDB. The fixture gives a test a
 * scratch database and a store on its main connection, so tests can reuse custom ids such as
 * device-1 and still expect new accounts. A typical test logs in to get a session ticket and a
 * player id, then passes the ticket to say who is acting and the id to say who is meant. Refusals
 * are compared by their exact message, so rewording one in the store breaks the tests here.
 */
#include "services/PlayerStore.h"

#include "platform/sql/SqlConnection.h"
#include "tests/support/SqlTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace tavorin {
namespace {

using sql::testing::ScratchDatabase;

// The parameter is the driver name, which picks both the availability check and the database that
// is opened.
class PlayerStoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // Skipping here leaves db and store null. GoogleTest does not run the body of a test
        // skipped in SetUp, so the tests use both without a check.
        if (!sql::testing::DriverAvailable(GetParam())) {
            GTEST_SKIP() << "no MariaDB server in this run (TAVORIN_TEST_MARIADB)";
        }
        db = std::make_unique<ScratchDatabase>(GetParam());
        // The store works on a connection that belongs to db, so the database has to exist first.
        store = std::make_unique<PlayerStore>(db->Main());
    }

    // The message a refused request carries.
    template <typename Call>
    static std::string Refusal(Call call) {
        // Only PlayerStoreError becomes text. Another exception, such as one from the SQL layer,
        // passes through and fails the test instead of looking like a refusal.
        try {
            call();
        } catch (const PlayerStoreError& refused) {
            return refused.what();
        }
        // No expected message equals this text, so a request that wrongly succeeds shows up as a
        // mismatch.
        return "(not refused)";
    }

    // Members are destroyed in reverse order, so the store goes before the database whose
    // connection it was given. Keep db declared first.
    std::unique_ptr<ScratchDatabase> db;
    std::unique_ptr<PlayerStore> store;
};

TEST_P(PlayerStoreTest, LoginCreatesFindsOrRefusesTheAccountOfACustomId) {
    const LoginResult created = store->LoginWithCustomID("device-1", true);
    EXPECT_TRUE(created.NewlyCreated);
    // An id is sixteen upper case hexadecimal digits, which just fills the VARCHAR(16) player_id
    // column used in the older schema below.
    ASSERT_EQ(created.PlayFabId.size(), 16u);
    for (char c : created.PlayFabId) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << created.PlayFabId;
    EXPECT_FALSE(created.SessionTicket.empty());

    const LoginResult again = store->LoginWithCustomID("device-1", true);
    EXPECT_FALSE(again.NewlyCreated);
    EXPECT_EQ(again.PlayFabId, created.PlayFabId);
    // The account stays the same but a login issues a new ticket.
    EXPECT_NE(again.SessionTicket, created.SessionTicket);

    // The create flag matters only for an unknown id: a known one is found with either value.
    const LoginResult withoutCreate = store->LoginWithCustomID("device-1", false);
    EXPECT_FALSE(withoutCreate.NewlyCreated);
    EXPECT_EQ(withoutCreate.PlayFabId, created.PlayFabId);

    EXPECT_EQ(Refusal([&] { store->LoginWithCustomID("device-2", false); }), "User not found");
    // Custom ids compare exactly: a differently cased id is another device.
    const LoginResult upper = store->LoginWithCustomID("DEVICE-1", true);
    EXPECT_TRUE(upper.NewlyCreated);
    EXPECT_NE(upper.PlayFabId, created.PlayFabId);
    // An empty id is refused even though creation is allowed.
    EXPECT_EQ(Refusal([&] { store->LoginWithCustomID("", true); }), "Invalid custom id");
}

TEST_P(PlayerStoreTest, EveryTicketOfAPlayerStandsForThatPlayerAndNoOtherTextDoes) {
    const LoginResult first = store->LoginWithCustomID("device-1", true);
    const LoginResult second = store->LoginWithCustomID("device-1", true);
    const LoginResult other = store->LoginWithCustomID("device-2", true);
    // The first ticket is looked up after the second was issued, so a new login must not cancel
    // earlier tickets.
    EXPECT_EQ(store->TicketPlayer(first.SessionTicket), first.PlayFabId);
    EXPECT_EQ(store->TicketPlayer(second.SessionTicket), first.PlayFabId);
    EXPECT_EQ(store->TicketPlayer(other.SessionTicket), other.PlayFabId);
    // Text that is no ticket gives nullopt here, while requests made with it throw. The
    // one-character extension would catch a lookup that matches by prefix.
    EXPECT_EQ(store->TicketPlayer(""), std::nullopt);
    EXPECT_EQ(store->TicketPlayer(first.PlayFabId), std::nullopt);
    EXPECT_EQ(store->TicketPlayer(first.SessionTicket + "0"), std::nullopt);
}

TEST_P(PlayerStoreTest, OwnReadsSeeEverythingOtherPlayersSeePublicEntriesOnly) {
    const LoginResult owner = store->LoginWithCustomID("owner", true);
    const LoginResult other = store->LoginWithCustomID("other", true);
    store->UpdateUserData(owner.SessionTicket, {{"PlayerName", "Meera"}, {"AvatarIndex", "3"}}, UserDataPermission::Public);
    store->UpdateUserData(owner.SessionTicket, {{"Secret", "hidden"}}, UserDataPermission::Private);

    const UserDataRecords own = store->GetUserData(owner.SessionTicket, owner.PlayFabId);
    // Two public entries and one private one make three for the owner. The other player is shown
    // two of them below.
    ASSERT_EQ(own.size(), 3u);
    EXPECT_EQ(own.at("PlayerName").Value, "Meera");
    EXPECT_EQ(own.at("Secret").Value, "hidden");
    EXPECT_EQ(own.at("Secret").Permission, UserDataPermission::Private);
    EXPECT_EQ(own.at("AvatarIndex").Permission, UserDataPermission::Public);
    // An empty player id means the player the ticket belongs to.
    EXPECT_EQ(store->GetUserData(owner.SessionTicket, "").size(), 3u);

    const UserDataRecords seen = store->GetUserData(other.SessionTicket, owner.PlayFabId);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.at("PlayerName").Value, "Meera");
    // A private entry is left out without an error, so the reader cannot tell it from a key that
    // was never written.
    EXPECT_EQ(seen.count("Secret"), 0u);

    // Rewriting a public key as private hides it from others.
    store->UpdateUserData(owner.SessionTicket, {{"AvatarIndex", "3"}}, UserDataPermission::Private);
    // The rewrite kept the value "3" and changed only the permission, so the store must not skip a
    // write because the value is equal.
    EXPECT_EQ(store->GetUserData(other.SessionTicket, owner.PlayFabId).count("AvatarIndex"), 0u);

    EXPECT_EQ(Refusal([&] { store->GetUserData(other.SessionTicket, "0000000000000000"); }), "User not found");
}

TEST_P(PlayerStoreTest, ATicketWritesOnlyItsOwnPlayersData) {
    const LoginResult first = store->LoginWithCustomID("first", true);
    const LoginResult second = store->LoginWithCustomID("second", true);
    store->UpdateUserData(first.SessionTicket, {{"Coins", "100"}}, UserDataPermission::Public);
    // Both players use the same key. A write that matched on the key alone would turn the first
    // player's 100 into 7.
    store->UpdateUserData(second.SessionTicket, {{"Coins", "7"}}, UserDataPermission::Public);

    EXPECT_EQ(store->GetUserData(first.SessionTicket, "").at("Coins").Value, "100");
    EXPECT_EQ(store->GetUserData(second.SessionTicket, "").at("Coins").Value, "7");

    // Rewriting the same value, a new key and a repeated key in one request.
    store->UpdateUserData(first.SessionTicket, {{"Coins", "100"}, {"Chats", ""}, {"Coins", "120"}},
                          UserDataPermission::Public);
    const UserDataRecords firstData = store->GetUserData(first.SessionTicket, "");
    // Within one request the last entry for a key wins, so Coins ends at 120 and not 100.
    EXPECT_EQ(firstData.at("Coins").Value, "120");
    // An empty value is stored as an entry of its own; it does not delete the key.
    EXPECT_EQ(firstData.at("Chats").Value, "");
    EXPECT_EQ(store->GetUserData(second.SessionTicket, "").size(), 1u);

    struct Case {
        std::string ticket;
        UserDataEntries entries;
        std::string refusal;
    };
    // The length cases are one byte over the limit, the smallest sizes refused. In the last case a
    // valid Coins entry comes before the oversized one, so a store that wrote entries as it
    // checked them would leave Coins at 1.
    const Case cases[] = {
        {"", {{"Coins", "1"}}, "Session ticket not valid"},
        {first.SessionTicket + "0", {{"Coins", "1"}}, "Session ticket not valid"},
        {second.SessionTicket, {{"", "1"}}, "Invalid user data key"},
        {second.SessionTicket, {{std::string(PlayerStore::kMaxKeyBytes + 1, 'k'), "1"}}, "Invalid user data key"},
        {second.SessionTicket,
         {{"Coins", "1"}, {"Big", std::string(PlayerStore::kMaxValueBytes + 1, 'v')}},
         "User data value too long: Big"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Refusal([&] { store->UpdateUserData(c.ticket, c.entries, UserDataPermission::Public); }), c.refusal);
    }
    // A refused request writes none of its entries.
    EXPECT_EQ(store->GetUserData(second.SessionTicket, "").at("Coins").Value, "7");
    // This covers the ticket with the extra character: had it matched the first player, Coins
    // would now be 1.
    EXPECT_EQ(store->GetUserData(first.SessionTicket, "").at("Coins").Value, "120");
}

TEST_P(PlayerStoreTest, TokensAreCheckedForThePlayerTheyWereIssuedTo) {
    const LoginResult first = store->LoginWithCustomID("first", true);
    const LoginResult second = store->LoginWithCustomID("second", true);
    const std::string token = store->GetPhotonAuthenticationToken(first.SessionTicket, "app");
    const std::string secondToken = store->GetPhotonAuthenticationToken(second.SessionTicket, "app");
    EXPECT_NE(token, secondToken);

    std::string upperToken = token;
    for (char& c : upperToken) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Without a letter in the token both strings would be equal, and the row below that expects
    // the upper case form to be rejected would be wrong.
    ASSERT_NE(upperToken, token);  // hexadecimal letters are lower case

    struct Case {
        std::string player;
        std::string token;
        bool accepted;
    };
    // The first two rows show that both tokens work side by side, and the next two swap them
    // between real players. The rest change one part of a valid pair. CheckToken answers false for
    // these and does not throw.
    const Case cases[] = {
        {first.PlayFabId, token, true},
        {second.PlayFabId, secondToken, true},
        {second.PlayFabId, token, false},
        {first.PlayFabId, secondToken, false},
        {first.PlayFabId, upperToken, false},
        {first.PlayFabId, token.substr(1), false},
        {first.PlayFabId, "", false},
        {"", token, false},
    };
    for (const Case& c : cases) EXPECT_EQ(store->CheckToken(c.player, c.token), c.accepted) << c.player << " " << c.token;

    EXPECT_EQ(Refusal([&] { store->GetPhotonAuthenticationToken("no ticket", "app"); }), "Session ticket not valid");
}

TEST_P(PlayerStoreTest, ValuesWithAwkwardCharactersRoundTrip) {
    const LoginResult player = store->LoginWithCustomID("device", true);
    // Quotes, separators and SQL text would break or alter a statement that had values pasted into
    // it. The last value is exactly at the length limit, the accepted neighbour of the oversized
    // one refused in the ticket test above.
    const std::string values[] = {
        "",
        "plain",
        "it's \"quoted\"",
        ";'1';'10'",
        "line one\nline two\r\n\ttabbed",
        "back\\slash % _ wildcard",
        "Robert'); DROP TABLE player_user_data;--",
        "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 \xF0\x9F\x8E\xB2",  // Devanagari and a die
        std::string(PlayerStore::kMaxValueBytes, 'x'),
    };
    UserDataEntries entries;
    // The index in the key lets a failure name the value that was damaged.
    for (std::size_t i = 0; i < std::size(values); ++i) entries.emplace_back("Key" + std::to_string(i), values[i]);
    store->UpdateUserData(player.SessionTicket, entries, UserDataPermission::Public);

    const UserDataRecords stored = store->GetUserData(player.SessionTicket, player.PlayFabId);
    // Stopping on a wrong count matters because at() throws for a missing key.
    ASSERT_EQ(stored.size(), std::size(values));
    for (std::size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(stored.at("Key" + std::to_string(i)).Value, values[i]) << i;
    }

    // Keys compare exactly too.
    store->UpdateUserData(player.SessionTicket, {{"Coins", "1"}, {"coins", "2"}}, UserDataPermission::Public);
    // Under a collation that ignores case the two keys would collide and one value would be lost.
    const UserDataRecords cased = store->GetUserData(player.SessionTicket, "");
    EXPECT_EQ(cased.at("Coins").Value, "1");
    EXPECT_EQ(cased.at("coins").Value, "2");
}

TEST_P(PlayerStoreTest, DisplayNameIsSetForTheTicketsPlayer) {
    const LoginResult first = store->LoginWithCustomID("first", true);
    const LoginResult second = store->LoginWithCustomID("second", true);
    // A new account has no display name at all, which is reported as nullopt and not as an empty
    // string.
    EXPECT_EQ(store->DisplayNameOf(first.PlayFabId), std::nullopt);
    store->UpdateUserTitleDisplayName(first.SessionTicket, first.PlayFabId);
    EXPECT_EQ(store->DisplayNameOf(first.PlayFabId), first.PlayFabId);
    EXPECT_EQ(store->DisplayNameOf(second.PlayFabId), std::nullopt);
    // Each of these two requests has just one thing wrong, so the message shows which check
    // refused it.
    EXPECT_EQ(Refusal([&] { store->UpdateUserTitleDisplayName(first.SessionTicket, ""); }), "Invalid display name");
    EXPECT_EQ(Refusal([&] { store->UpdateUserTitleDisplayName("", "Name"); }), "Session ticket not valid");
}

TEST_P(PlayerStoreTest, TheSchemaAppliesAgainWithoutHarm) {
    const LoginResult player = store->LoginWithCustomID("device", true);
    store->UpdateUserData(player.SessionTicket, {{"Coins", "55"}}, UserDataPermission::Public);
    const std::string token = store->GetPhotonAuthenticationToken(player.SessionTicket, "app");

    // The first store is still open on this connection, and the new one has to accept tables that
    // already exist and hold rows.
    PlayerStore restarted(db->Main());  // a second start on the same database
    // With creation off, this login succeeds only if the account row survived.
    const LoginResult again = restarted.LoginWithCustomID("device", false);
    EXPECT_EQ(again.PlayFabId, player.PlayFabId);
    // The ticket came from the first store, so tickets must not live only in that object's memory.
    // The token check below shows the same for tokens.
    EXPECT_EQ(restarted.GetUserData(player.SessionTicket, "").at("Coins").Value, "55");
    EXPECT_TRUE(restarted.CheckToken(player.PlayFabId, token));
}

// The ids of a friends list, in its order.
std::vector<std::string> FriendIds(const std::vector<FriendInfo>& friends) {
    std::vector<std::string> ids;
    for (const FriendInfo& entry : friends) ids.push_back(entry.FriendPlayFabId);
    return ids;
}

TEST_P(PlayerStoreTest, FriendsAreListedInTheOrderTheyWereAddedWithTheirDisplayNames) {
    const LoginResult asha = store->LoginWithCustomID("asha", true);
    const LoginResult ravi = store->LoginWithCustomID("ravi", true);
    const LoginResult kasim = store->LoginWithCustomID("kasim", true);
    const LoginResult mira = store->LoginWithCustomID("mira", true);
    // The three friends cover a name equal to the id, an ordinary name and, for Kasim, no name.
    store->UpdateUserTitleDisplayName(ravi.SessionTicket, ravi.PlayFabId);
    store->UpdateUserTitleDisplayName(mira.SessionTicket, "Mira");
    EXPECT_TRUE(store->GetFriendsList(asha.SessionTicket).empty());

    // Added in an order that is neither the ids' nor the accounts'.
    store->AddFriend(asha.SessionTicket, mira.PlayFabId);
    store->AddFriend(asha.SessionTicket, ravi.PlayFabId);
    store->AddFriend(asha.SessionTicket, kasim.PlayFabId);
    const std::vector<FriendInfo> friends = store->GetFriendsList(asha.SessionTicket);
    // Comparing whole vectors checks order and length together, and stopping here protects the
    // indexing below.
    ASSERT_EQ(FriendIds(friends), (std::vector<std::string>{mira.PlayFabId, ravi.PlayFabId, kasim.PlayFabId}));
    EXPECT_EQ(friends[0].TitleDisplayName, "Mira");
    EXPECT_EQ(friends[1].TitleDisplayName, ravi.PlayFabId);
    // The list gives an empty string where DisplayNameOf gives nullopt for the same state.
    EXPECT_EQ(friends[2].TitleDisplayName, "") << "a friend without a display name";

    // One-directional: nobody else's list changed.
    EXPECT_TRUE(store->GetFriendsList(mira.SessionTicket).empty());
    EXPECT_TRUE(store->GetFriendsList(ravi.SessionTicket).empty());

    // Removed from the middle, then added again: it goes to the end.
    store->RemoveFriend(asha.SessionTicket, ravi.PlayFabId);
    EXPECT_EQ(FriendIds(store->GetFriendsList(asha.SessionTicket)),
              (std::vector<std::string>{mira.PlayFabId, kasim.PlayFabId}));
    // The new place cannot come from counting rows: if the orders were 1, 2 and 3, removing the
    // middle leaves 1 and 3, and count plus one would be 3 again, a tie with Kasim.
    store->AddFriend(asha.SessionTicket, ravi.PlayFabId);
    EXPECT_EQ(FriendIds(store->GetFriendsList(asha.SessionTicket)),
              (std::vector<std::string>{mira.PlayFabId, kasim.PlayFabId, ravi.PlayFabId}));
}

TEST_P(PlayerStoreTest, FriendsRequestsAreRefusedWithTheirReasons) {
    const LoginResult asha = store->LoginWithCustomID("asha", true);
    const LoginResult ravi = store->LoginWithCustomID("ravi", true);
    const LoginResult kasim = store->LoginWithCustomID("kasim", true);
    store->AddFriend(asha.SessionTicket, ravi.PlayFabId);
    // Kasim also lists Ravi, so the end of the test can show that a removal is limited to one
    // owner's list.
    store->AddFriend(kasim.SessionTicket, ravi.PlayFabId);

    EXPECT_EQ(Refusal([&] { store->AddFriend(asha.SessionTicket, ravi.PlayFabId); }), "The player is already your friend");
    EXPECT_EQ(Refusal([&] { store->AddFriend(asha.SessionTicket, asha.PlayFabId); }),
              "You cannot add yourself as a friend");
    EXPECT_EQ(Refusal([&] { store->AddFriend(asha.SessionTicket, "00000000DEADBEEF"); }), "User not found");
    EXPECT_EQ(Refusal([&] { store->AddFriend(asha.SessionTicket, ""); }), "User not found");
    // Ids compare exactly: another case is another (here unknown) account.
    std::string lower = ravi.PlayFabId;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An id made of digits alone has no other case. The request would then name Ravi himself and
    // be refused as already a friend.
    if (lower != ravi.PlayFabId) {
        EXPECT_EQ(Refusal([&] { store->AddFriend(asha.SessionTicket, lower); }), "User not found");
    }
    // Kasim has an account and the next id is unknown, yet RemoveFriend gives one reason for both,
    // unlike AddFriend.
    EXPECT_EQ(Refusal([&] { store->RemoveFriend(asha.SessionTicket, kasim.PlayFabId); }), "The player is not your friend");
    EXPECT_EQ(Refusal([&] { store->RemoveFriend(asha.SessionTicket, "00000000DEADBEEF"); }),
              "The player is not your friend");
    // Ravi is on Asha's list at this point, so the ticket must be checked before the friendship or
    // the message would differ.
    for (const std::string& ticket : {std::string(), std::string("not-a-ticket")}) {
        EXPECT_EQ(Refusal([&] { store->GetFriendsList(ticket); }), "Session ticket not valid");
        EXPECT_EQ(Refusal([&] { store->AddFriend(ticket, ravi.PlayFabId); }), "Session ticket not valid");
        EXPECT_EQ(Refusal([&] { store->RemoveFriend(ticket, ravi.PlayFabId); }), "Session ticket not valid");
    }

    // Asha's removal takes Ravi from her list only.
    store->RemoveFriend(asha.SessionTicket, ravi.PlayFabId);
    EXPECT_TRUE(store->GetFriendsList(asha.SessionTicket).empty());
    EXPECT_EQ(FriendIds(store->GetFriendsList(kasim.SessionTicket)), (std::vector<std::string>{ravi.PlayFabId}));
    // Removing twice is an error, not a silent success.
    EXPECT_EQ(Refusal([&] { store->RemoveFriend(asha.SessionTicket, ravi.PlayFabId); }), "The player is not your friend");
}

TEST_P(PlayerStoreTest, AFriendsListIsFullAtItsLimit) {
    const LoginResult asha = store->LoginWithCustomID("asha", true);
    const LoginResult ravi = store->LoginWithCustomID("ravi", true);
    // Filled directly: a thousand accounts would make the test slow for nothing.
    const std::string player = asha.PlayFabId;
    {
        // One transaction spares a commit per row. The block ends it before the store uses the
        // same connection again.
        sql::Transaction fill(db->Main());
        for (std::int64_t i = 0; i < PlayerStore::kMaxFriends; ++i) {
            // These friend ids have no accounts, so an enforced foreign key on friend_id would
            // reject them. Orders start at 1: F0 gets 1 and F7 gets 8.
            db->Main().Execute("INSERT INTO player_friends (player_id, friend_id, added_order) VALUES (?, ?, ?)",
                               {player, "F" + std::to_string(i), i + 1});
        }
        fill.Commit();
    }
    // The list holds exactly kMaxFriends entries, so the limit itself can be reached and the next
    // friend is the first refused.
    EXPECT_EQ(Refusal([&] { store->AddFriend(asha.SessionTicket, ravi.PlayFabId); }), "Your friends list is full");
    // This frees one place, and adding Ravi fills the list again.
    store->RemoveFriend(asha.SessionTicket, "F7");
    store->AddFriend(asha.SessionTicket, ravi.PlayFabId);
    // Ravi must come after the highest order in use, not in the gap at 8 that F7 left.
    EXPECT_EQ(store->GetFriendsList(asha.SessionTicket).back().FriendPlayFabId, ravi.PlayFabId);
}

// A database from before the friends lists: its accounts get theirs when the store starts.
TEST_P(PlayerStoreTest, AnOlderDatabaseGetsTheFriendsLists) {
    // The fixture's own database already had a store opened on it, so an older layout needs a
    // second, untouched one.
    ScratchDatabase older(GetParam());
    // Only the accounts table is created. Whatever else the store needs has to be added when it is
    // constructed, without losing these rows.
    older.Main().Execute(
        "CREATE TABLE player_accounts (player_id VARCHAR(16) COLLATE BINARY NOT NULL PRIMARY KEY, "
        "custom_id VARCHAR(100) COLLATE BINARY NOT NULL UNIQUE, display_name VARCHAR(100) COLLATE BINARY, "
        "created BIGINT NOT NULL)");
    older.Main().Execute("INSERT INTO player_accounts (player_id, custom_id, display_name, created) VALUES "
                         "('00000000000000AA', 'device-a', 'Old A', 1), ('00000000000000BB', 'device-b', NULL, 1)");
    PlayerStore upgraded(older.Main());
    // Creation is off, so both logins succeed only by finding the old rows.
    const LoginResult a = upgraded.LoginWithCustomID("device-a", false);
    const LoginResult b = upgraded.LoginWithCustomID("device-b", false);
    // The account with a stored name is the one added, so the list can also show that the old name
    // was kept.
    upgraded.AddFriend(b.SessionTicket, a.PlayFabId);
    PlayerStore again(older.Main());  // a second start keeps the lists
    const std::vector<FriendInfo> friends = again.GetFriendsList(b.SessionTicket);
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0].FriendPlayFabId, "00000000000000AA");
    EXPECT_EQ(friends[0].TitleDisplayName, "Old A");
}

// Each test runs once per driver, with the driver name as its suffix. GoogleTest needs suffixes
// that are unique and made of letters, digits or underscores, so a new driver name must fit that
// too.
INSTANTIATE_TEST_SUITE_P(Drivers, PlayerStoreTest, ::testing::Values("sqlite", "mariadb"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tavorin
