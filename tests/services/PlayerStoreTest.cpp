#include "services/PlayerStore.h"

#include "platform/sql/SqlConnection.h"
#include "tests/support/SqlTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace tavorin {
namespace {

using sql::testing::ScratchDatabase;

class PlayerStoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!sql::testing::DriverAvailable(GetParam())) {
            GTEST_SKIP() << "no MariaDB server in this run (TAVORIN_TEST_MARIADB)";
        }
        db = std::make_unique<ScratchDatabase>(GetParam());
        store = std::make_unique<PlayerStore>(db->Main());
    }

    // The message a refused request carries.
    template <typename Call>
    static std::string Refusal(Call call) {
        try {
            call();
        } catch (const PlayerStoreError& refused) {
            return refused.what();
        }
        return "(not refused)";
    }

    std::unique_ptr<ScratchDatabase> db;
    std::unique_ptr<PlayerStore> store;
};

TEST_P(PlayerStoreTest, LoginCreatesFindsOrRefusesTheAccountOfACustomId) {
    const LoginResult created = store->LoginWithCustomID("device-1", true);
    EXPECT_TRUE(created.NewlyCreated);
    ASSERT_EQ(created.PlayFabId.size(), 16u);
    for (char c : created.PlayFabId) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << created.PlayFabId;
    EXPECT_FALSE(created.SessionTicket.empty());

    const LoginResult again = store->LoginWithCustomID("device-1", true);
    EXPECT_FALSE(again.NewlyCreated);
    EXPECT_EQ(again.PlayFabId, created.PlayFabId);
    EXPECT_NE(again.SessionTicket, created.SessionTicket);

    const LoginResult withoutCreate = store->LoginWithCustomID("device-1", false);
    EXPECT_FALSE(withoutCreate.NewlyCreated);
    EXPECT_EQ(withoutCreate.PlayFabId, created.PlayFabId);

    EXPECT_EQ(Refusal([&] { store->LoginWithCustomID("device-2", false); }), "User not found");
    // Custom ids compare exactly: a differently cased id is another device.
    const LoginResult upper = store->LoginWithCustomID("DEVICE-1", true);
    EXPECT_TRUE(upper.NewlyCreated);
    EXPECT_NE(upper.PlayFabId, created.PlayFabId);
    EXPECT_EQ(Refusal([&] { store->LoginWithCustomID("", true); }), "Invalid custom id");
}

TEST_P(PlayerStoreTest, EveryTicketOfAPlayerStandsForThatPlayerAndNoOtherTextDoes) {
    const LoginResult first = store->LoginWithCustomID("device-1", true);
    const LoginResult second = store->LoginWithCustomID("device-1", true);
    const LoginResult other = store->LoginWithCustomID("device-2", true);
    EXPECT_EQ(store->TicketPlayer(first.SessionTicket), first.PlayFabId);
    EXPECT_EQ(store->TicketPlayer(second.SessionTicket), first.PlayFabId);
    EXPECT_EQ(store->TicketPlayer(other.SessionTicket), other.PlayFabId);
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
    ASSERT_EQ(own.size(), 3u);
    EXPECT_EQ(own.at("PlayerName").Value, "Meera");
    EXPECT_EQ(own.at("Secret").Value, "hidden");
    EXPECT_EQ(own.at("Secret").Permission, UserDataPermission::Private);
    EXPECT_EQ(own.at("AvatarIndex").Permission, UserDataPermission::Public);
    EXPECT_EQ(store->GetUserData(owner.SessionTicket, "").size(), 3u);

    const UserDataRecords seen = store->GetUserData(other.SessionTicket, owner.PlayFabId);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.at("PlayerName").Value, "Meera");
    EXPECT_EQ(seen.count("Secret"), 0u);

    // Rewriting a public key as private hides it from others.
    store->UpdateUserData(owner.SessionTicket, {{"AvatarIndex", "3"}}, UserDataPermission::Private);
    EXPECT_EQ(store->GetUserData(other.SessionTicket, owner.PlayFabId).count("AvatarIndex"), 0u);

    EXPECT_EQ(Refusal([&] { store->GetUserData(other.SessionTicket, "0000000000000000"); }), "User not found");
}

TEST_P(PlayerStoreTest, ATicketWritesOnlyItsOwnPlayersData) {
    const LoginResult first = store->LoginWithCustomID("first", true);
    const LoginResult second = store->LoginWithCustomID("second", true);
    store->UpdateUserData(first.SessionTicket, {{"Coins", "100"}}, UserDataPermission::Public);
    store->UpdateUserData(second.SessionTicket, {{"Coins", "7"}}, UserDataPermission::Public);

    EXPECT_EQ(store->GetUserData(first.SessionTicket, "").at("Coins").Value, "100");
    EXPECT_EQ(store->GetUserData(second.SessionTicket, "").at("Coins").Value, "7");

    // Rewriting the same value, a new key and a repeated key in one request.
    store->UpdateUserData(first.SessionTicket, {{"Coins", "100"}, {"Chats", ""}, {"Coins", "120"}},
                          UserDataPermission::Public);
    const UserDataRecords firstData = store->GetUserData(first.SessionTicket, "");
    EXPECT_EQ(firstData.at("Coins").Value, "120");
    EXPECT_EQ(firstData.at("Chats").Value, "");
    EXPECT_EQ(store->GetUserData(second.SessionTicket, "").size(), 1u);

    struct Case {
        std::string ticket;
        UserDataEntries entries;
        std::string refusal;
    };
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
    ASSERT_NE(upperToken, token);  // hexadecimal letters are lower case

    struct Case {
        std::string player;
        std::string token;
        bool accepted;
    };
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
    for (std::size_t i = 0; i < std::size(values); ++i) entries.emplace_back("Key" + std::to_string(i), values[i]);
    store->UpdateUserData(player.SessionTicket, entries, UserDataPermission::Public);

    const UserDataRecords stored = store->GetUserData(player.SessionTicket, player.PlayFabId);
    ASSERT_EQ(stored.size(), std::size(values));
    for (std::size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(stored.at("Key" + std::to_string(i)).Value, values[i]) << i;
    }

    // Keys compare exactly too.
    store->UpdateUserData(player.SessionTicket, {{"Coins", "1"}, {"coins", "2"}}, UserDataPermission::Public);
    const UserDataRecords cased = store->GetUserData(player.SessionTicket, "");
    EXPECT_EQ(cased.at("Coins").Value, "1");
    EXPECT_EQ(cased.at("coins").Value, "2");
}

TEST_P(PlayerStoreTest, DisplayNameIsSetForTheTicketsPlayer) {
    const LoginResult first = store->LoginWithCustomID("first", true);
    const LoginResult second = store->LoginWithCustomID("second", true);
    EXPECT_EQ(store->DisplayNameOf(first.PlayFabId), std::nullopt);
    store->UpdateUserTitleDisplayName(first.SessionTicket, first.PlayFabId);
    EXPECT_EQ(store->DisplayNameOf(first.PlayFabId), first.PlayFabId);
    EXPECT_EQ(store->DisplayNameOf(second.PlayFabId), std::nullopt);
    EXPECT_EQ(Refusal([&] { store->UpdateUserTitleDisplayName(first.SessionTicket, ""); }), "Invalid display name");
    EXPECT_EQ(Refusal([&] { store->UpdateUserTitleDisplayName("", "Name"); }), "Session ticket not valid");
}

TEST_P(PlayerStoreTest, TheSchemaAppliesAgainWithoutHarm) {
    const LoginResult player = store->LoginWithCustomID("device", true);
    store->UpdateUserData(player.SessionTicket, {{"Coins", "55"}}, UserDataPermission::Public);
    const std::string token = store->GetPhotonAuthenticationToken(player.SessionTicket, "app");

    PlayerStore restarted(db->Main());  // a second start on the same database
    const LoginResult again = restarted.LoginWithCustomID("device", false);
    EXPECT_EQ(again.PlayFabId, player.PlayFabId);
    EXPECT_EQ(restarted.GetUserData(player.SessionTicket, "").at("Coins").Value, "55");
    EXPECT_TRUE(restarted.CheckToken(player.PlayFabId, token));
}

INSTANTIATE_TEST_SUITE_P(Drivers, PlayerStoreTest, ::testing::Values("sqlite", "mariadb"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tavorin
