/*
 * Checks how a player gets an account and how the opponents' profiles reach the table screen. The
 * sign-in tests follow a new guest to the menu and back again and compare what the client, the
 * device and the stored record say. The profile tests seat players at a four-player table and
 * control when, or with what content, their records arrive. Stored reads a record back through the
 * client's own backend, which takes a little running time.
 */
#include "OnlineTestSupport.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::Services;

// Reads one entry of the client's own record. The callback fills a local variable, so the table is
// run here until the answer is in. A failed request gives "(no answer)" and a record without the
// key gives "(missing)", so the two look different in a test's output.
std::string Stored(Services& s, OnlineClient& c, std::string_view key) {
    std::optional<UserDataRecords> out;
    c.backend->GetUserData(c.manager->PlayFabId, [&](const UserDataRecords& r) { out = r; }, [](const std::string&) {});
    s.table.RunFor(0.2);
    if (!out) return "(no answer)";
    const auto it = out->find(key);
    return it == out->end() ? "(missing)" : it->second.Value;
}

TEST(OnlineSignIn, AGuestGetsAnAccountATokenAndTheMenuAndTheDeviceKeepsIt) {
    Services s;
    // AddClient gives a client that has not signed in yet, so the test can watch the sign-in
    // itself.
    OnlineClient& a = s.table.AddClient();
    ASSERT_TRUE(s.table.SignIn(a));
    const std::string id = a.manager->PlayFabId;
    EXPECT_FALSE(id.empty());
    // Exactly one load: a sign-in that opened the menu twice would fail here.
    EXPECT_EQ(std::count(a.Loaded().begin(), a.Loaded().end(), "MenuScene"), 1);
    EXPECT_TRUE(a.room->IsConnected());
    EXPECT_TRUE(a.room->InLobby());
    EXPECT_TRUE(s.store.CheckToken(id, a.manager->authToken));
    EXPECT_EQ(s.store.DisplayNameOf(id), id);
    EXPECT_EQ(a.preferences.GetString("LoggedType"), "Guest");
    EXPECT_EQ(a.preferences.GetString("unique_identifier")->size(), 36u);
    EXPECT_EQ(Stored(s, a, "LoggedType"), "Guest");
    const std::string name = Stored(s, a, "PlayerName");
    EXPECT_TRUE(name.starts_with("Guest")) << name;
    // The search starts at index 5, just behind the five letters of "Guest", so it covers the
    // generated part of the name, which must not contain a 9.
    EXPECT_EQ(name.find('9', 5), std::string::npos);
    EXPECT_EQ(Stored(s, a, "Coins"), std::to_string(StaticStrings::initCoinsCountGuest));
    EXPECT_EQ(a.session.nameMy, name);
    // In the room service the player goes by the account id; the display name comes from the
    // stored record.
    EXPECT_EQ(a.room->Nickname(), id);

    // The same device signs in again: the same account, its name kept.
    a.manager->DisconnectFromPhoton();
    s.table.RunFor(0.5);
    EXPECT_EQ(a.Loaded().back(), "StartScene");
    ASSERT_TRUE(s.table.SignIn(a));
    // The identifier kept on the device leads back to the same account, and the second sign-in
    // does not replace the name with a newly generated one.
    EXPECT_EQ(a.manager->PlayFabId, id);
    EXPECT_EQ(Stored(s, a, "PlayerName"), name);
}

TEST(OnlineSignIn, ATokenTheStoreDidNotIssueIsRefusedByTheHub) {
    Services s;
    OnlineClient& a = s.Player();
    // A second connection to the same hub with a real account id, so the made-up token is the one
    // thing that can get it refused.
    LocalRoomClient forged(s.hub, s.clock);
    forged.Connect({a.manager->PlayFabId, a.manager->PlayFabId, "0123456789abcdef"}, "1.4");
    s.table.RunFor(0.2);
    EXPECT_FALSE(forged.IsConnected());
}

TEST(OnlineProfiles, OpponentsTakeSlotsInEntryOrderWhateverOrderTheirProfilesArriveIn) {
    Services s;
    OnlineClient& a = s.Player();
    OnlineClient& b = s.Player();
    OnlineClient& c = s.Player();
    // Requests for these two records wait until Release, which lets the test pick the order of the
    // answers. The ids are held before anyone sits down, so no request slips through.
    s.held.insert(b.manager->PlayFabId);
    s.held.insert(c.manager->PlayFabId);
    s.table.ChooseTable(a, MyGameType::FourPlayer, MyGameMode::Classic, 10);
    s.table.RunFor(0.5);
    s.table.ChooseTable(b, MyGameType::FourPlayer, MyGameMode::Classic, 10);
    s.table.RunFor(0.5);
    s.table.ChooseTable(c, MyGameType::FourPlayer, MyGameMode::Classic, 10);
    s.table.RunFor(0.5);
    const std::string bName = b.session.nameMy.value();
    const std::string cName = c.session.nameMy.value();
    // a's profiles arrive in reverse: c's first.
    ASSERT_TRUE(s.Release(a, c.manager->PlayFabId));
    s.table.RunFor(0.2);
    // c came in second among a's opponents, so it belongs in slot 1 even though its profile is the
    // first to arrive. Slot 0 stays hidden until b's answer is released.
    EXPECT_EQ(a.tableChoice.opponentsNames[1], cName);
    EXPECT_TRUE(a.Menu().Image("OppoAvatar1").IsVisible());
    EXPECT_FALSE(a.Menu().Image("OppoAvatar0").IsVisible());
    ASSERT_TRUE(s.Release(a, b.manager->PlayFabId));
    s.table.RunFor(0.2);
    EXPECT_EQ(a.tableChoice.opponentsIDs[0], b.manager->PlayFabId);
    EXPECT_EQ(a.tableChoice.opponentsIDs[1], c.manager->PlayFabId);
    EXPECT_EQ(a.tableChoice.opponentsNames[0], bName);
    // The count includes the player itself: a plus two opponents.
    EXPECT_EQ(a.tableChoice.currentPlayersCount, 3);
    EXPECT_EQ(a.tableChoice.opponentsAvatars[0], AvatarPicture(0));
}

TEST(OnlineProfiles, AnOpponentsOwnPictureIsDownloadedAndABadRecordStillTakesTheSeat) {
    struct Case {
        const char* label;
        UserDataEntries entries;
        bool serve;
        std::string name;
        Picture picture;
    };
    const auto bytes = std::make_shared<const std::string>("jpeg bytes");
    // An empty expected name means that the case leaves b's name alone, so the one from its
    // sign-in must still show. A failed download and an index without a picture, here 77, both
    // fall back to avatar 0.
    const Case cases[] = {
        {"facebook picture", {{"LoggedType", "Facebook"}, {"AvatarIndex", "fb"},
                              {"PlayerAvatarUrl", "https://pictures.example/b.jpg"}},
         true, "", Picture{"", bytes}},
        {"download failed", {{"LoggedType", "Facebook"}, {"AvatarIndex", "fb"},
                             {"PlayerAvatarUrl", "https://pictures.example/b.jpg"}},
         false, "", AvatarPicture(0)},
        {"guest avatar 3", {{"AvatarIndex", "3"}, {"PlayerName", "Rita"}}, false, "Rita", AvatarPicture(3)},
        {"bad avatar index", {{"AvatarIndex", "77"}, {"PlayerName", "Rita"}}, false, "Rita", AvatarPicture(0)},
    };
    for (const Case& c : cases) {
        Services s;
        OnlineClient& a = s.Player();
        OnlineClient& b = s.Player();
        // Changes the record after b has signed in, so a reads these values when b sits down.
        // Entries not named here, such as the name in the first two cases, are expected to stay.
        b.backend->UpdateUserData(c.entries, UserDataPermission::Public, [] {}, [](const std::string&) {});
        s.table.RunFor(0.2);
        if (c.serve) a.http->Serve("https://pictures.example/b.jpg", *bytes);
        s.table.ChooseTable(a, MyGameType::FourPlayer, MyGameMode::Classic, 10);
        s.table.RunFor(0.5);
        s.table.ChooseTable(b, MyGameType::FourPlayer, MyGameMode::Classic, 10);
        s.table.RunFor(0.5);
        EXPECT_EQ(a.tableChoice.currentPlayersCount, 2) << c.label;
        EXPECT_EQ(a.tableChoice.opponentsNames[0], c.name.empty() ? b.session.nameMy.value() : c.name) << c.label;
        const Picture& shown = a.tableChoice.opponentsAvatars[0];
        EXPECT_EQ(shown.name, c.picture.name) << c.label;
        // Compares the picture's bytes rather than the pointers, and counts a picture without
        // bytes as empty text.
        EXPECT_EQ(shown.encoded ? *shown.encoded : "", c.picture.encoded ? *c.picture.encoded : "") << c.label;
        EXPECT_TRUE(a.Menu().Image("OppoAvatar0").IsVisible()) << c.label;
    }
}

TEST(OnlineProfiles, BotSeatsNeverAskTheBackendForARecord) {
    Services s;
    OnlineClient& a = s.Player();
    s.table.ChooseTable(a, MyGameType::FourPlayer, MyGameMode::Classic, 10);
    ASSERT_TRUE(s.table.RunUntil([&] { return a.InMatch(); }, 60));
    s.table.RunFor(1);
    for (const std::string& id : s.asked) EXPECT_EQ(id.find("_BOT"), std::string::npos) << id;
    // One person and four seats means three bots. Without this check the loop above would also
    // pass if no bot had ever sat down.
    EXPECT_EQ(a.Match()->state().playerObjects.size(), 4u);
}

}  // namespace
}  // namespace tavorin
