/*
 * Checks how PlayerDataService moves user data between the session and the backend: write-backs,
 * the initial set of a new account, the load at sign-in and the fortune wheel time. Most tests use
 * a backend that stores the requests, so a test can inspect what was asked and then answer it by
 * calling the kept callback. The effects are read from the session, the recorded writes and the
 * log. The last test runs the same service over a real store, where the clock has to be run for
 * answers to arrive.
 */
#include "accounts/PlayerDataService.h"

#include "accounts/PlayerSession.h"
#include "config/StaticStrings.h"
#include "platform/Log.h"
#include "platform/local/LocalPlayerBackend.h"
#include "platform/sim/ManualClock.h"
#include "platform/sql/SqliteConnection.h"
#include "services/PlayerStore.h"
#include "platform/sim/SilentPlayerBackend.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavorin {
namespace {

// A fixed time for the service, so values derived from it can be compared as exact text.
constexpr std::int64_t kNow = 638448111301234567;

// Records what the game asks of the backend; the test answers each request.
class RecordingBackend final : public GuestOnlyPlayerBackend {
public:
    // The success callback is not kept, so a test can answer a write just with an error.
    struct Write {
        UserDataEntries entries;
        UserDataPermission permission;
        ErrorCallback onError;
    };
    // Both callbacks are held until the test calls one, which lets several reads be open at once
    // and be answered by index.
    struct Read {
        std::string playFabId;
        UserDataCallback onSuccess;
        ErrorCallback onError;
    };

    // Sign-in, display name and token requests are dropped here: neither callback runs.
    void LoginWithCustomID(const std::string&, bool, LoginCallback, ErrorCallback) override {}
    void UpdateUserTitleDisplayName(const std::string&, DoneCallback, ErrorCallback) override {}
    void GetUserData(const std::string& playFabId, UserDataCallback onSuccess, ErrorCallback onError) override {
        reads.push_back({playFabId, std::move(onSuccess), std::move(onError)});
    }
    void UpdateUserData(const UserDataEntries& entries, UserDataPermission permission, DoneCallback,
                        ErrorCallback onError) override {
        writes.push_back({entries, permission, std::move(onError)});
    }
    void GetPhotonAuthenticationToken(const std::string&, TokenCallback, ErrorCallback) override {}

    std::vector<Write> writes;
    std::vector<Read> reads;
};

UserDataRecords Records(const MyPlayerData::UserData& values) {
    UserDataRecords records;
    for (const auto& [key, value] : values) records[key] = UserDataRecord{value, UserDataPermission::Public};
    return records;
}

// The service is built from the session, backend and log, and members are initialised in
// declaration order, so it has to stay below them.
class PlayerDataServiceTest : public ::testing::Test {
protected:
    PlayerSession session;
    RecordingBackend backend;
    MemoryLog log;
    PlayerDataService service{session, backend, log, [] { return kNow; }};
};

// The session starts without data. The write must still go out, but it must not turn the
// placeholder into a record holding just these two entries.
TEST_F(PlayerDataServiceTest, WriteBackOnThePlaceholderSendsAllEntriesPublicAndChangesNothing) {
    const MyPlayerData::Entries entries = {{"LoggedType", "Guest"}, {"PlayerName", "Guest123456"}};
    service.UpdateUserData(entries);
    ASSERT_EQ(backend.writes.size(), 1u);
    EXPECT_EQ(backend.writes[0].entries, entries);
    EXPECT_EQ(backend.writes[0].permission, UserDataPermission::Public);
    EXPECT_FALSE(session.myPlayerData.HasData());
}

TEST_F(PlayerDataServiceTest, WriteBackReplacesKnownKeysAndOnlySendsUnknownOnes) {
    session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Coins", "40"}, {"PlayerName", "Old"}});
    const MyPlayerData::Entries entries = {{"PlayerAvatarUrl", "http://pictures.test/me.png"}, {"Coins", "90"}};
    service.UpdateUserData(entries);
    ASSERT_EQ(backend.writes.size(), 1u);
    EXPECT_EQ(backend.writes[0].entries, entries);
    EXPECT_EQ(session.myPlayerData.GetCoins(), 90);
    // Coins was in the local record, so it went from 40 to 90. PlayerAvatarUrl was not, so it was
    // sent but not added locally.
    EXPECT_FALSE(session.myPlayerData.Has("PlayerAvatarUrl"));

    // A refused write is logged; the local value stays changed.
    backend.writes[0].onError("Quota exceeded");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Data updated error Quota exceeded"}));
    EXPECT_EQ(session.myPlayerData.GetCoins(), 90);
}

TEST_F(PlayerDataServiceTest, NewAccountDataIsTheInitialSetForItsKind) {
    for (const bool fb : {false, true}) {
        // Dropping the previous round's write keeps index 0 pointing at the one made for this kind
        // of account.
        backend.writes.clear();
        service.SetInitNewAccountData(fb);
        ASSERT_EQ(backend.writes.size(), 1u);
        const UserDataEntries& sent = backend.writes[0].entries;
        EXPECT_EQ(sent, MyPlayerData::InitialUserData(fb, kNow));
        // Looks for the exact key and value pair. This ties the amount to StaticStrings directly,
        // which the comparison with InitialUserData alone would not do.
        const auto coins = std::find(sent.begin(), sent.end(),
                                     std::pair<std::string, std::string>(
                                         "Coins", std::to_string(fb ? StaticStrings::initCoinsCountFacebook
                                                                    : StaticStrings::initCoinsCountGuest)));
        EXPECT_NE(coins, sent.end()) << "fb " << fb;
        const auto avatar = std::find(sent.begin(), sent.end(),
                                      std::pair<std::string, std::string>("AvatarIndex", fb ? "fb" : "0"));
        EXPECT_NE(avatar, sent.end()) << "fb " << fb;
        EXPECT_EQ(backend.writes[0].permission, UserDataPermission::Public);
    }
}

TEST_F(PlayerDataServiceTest, FirstTitleLoginCheckWritesInitialDataOnlyWithoutTheMarker) {
    // All three checks are started before any is answered, so each answer below shows its own
    // effect on the number of writes.
    service.CheckIfFirstTitleLogin("AAAA", false);
    service.CheckIfFirstTitleLogin("AAAA", true);
    service.CheckIfFirstTitleLogin("AAAA", false);
    ASSERT_EQ(backend.reads.size(), 3u);
    EXPECT_EQ(backend.reads[0].playFabId, "AAAA");

    // Existing coins and a name do not count as a sign of an earlier login. Without
    // TitleFirstLogin the full guest set is written.
    backend.reads[0].onSuccess(Records({{"Coins", "5000"}, {"PlayerName", "Old"}}));
    ASSERT_EQ(backend.writes.size(), 1u);
    EXPECT_EQ(backend.writes[0].entries, MyPlayerData::InitialUserData(false, kNow));

    // The marker is present, so the count stays at the one write made for the first read.
    backend.reads[1].onSuccess(Records({{"TitleFirstLogin", "1"}, {"Coins", "5000"}}));
    EXPECT_EQ(backend.writes.size(), 1u);

    // A failed read says nothing about the marker. Treating it as missing would overwrite a good
    // account, so the error is logged and nothing is written.
    backend.reads[2].onError("Service unavailable");
    EXPECT_EQ(backend.writes.size(), 1u);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Data updated error Service unavailable"}));
}

TEST_F(PlayerDataServiceTest, LoadedRecordBecomesTheSessionsWithNameAndAvatar) {
    // The picture has bytes and an empty name, so it cannot be confused with the avatar/N pictures
    // expected in the other cases.
    session.facebookAvatar = Picture{"", std::make_shared<const std::string>("jpeg bytes")};
    struct Case {
        MyPlayerData::UserData data;
        std::optional<std::string> name;
        Picture avatar;
        bool logged;
    };
    // Spaces around the index are accepted, so " 2 " gives avatar/2. A word, a negative number or
    // a missing index gives avatar/0 and a log line, while a missing name is not logged.
    const Case cases[] = {
        {{{"PlayerName", "Anil"}, {"AvatarIndex", "3"}}, "Anil", Picture{"avatar/3", nullptr}, false},
        {{{"PlayerName", "Fb"}, {"AvatarIndex", "fb"}}, "Fb", session.facebookAvatar, false},
        {{{"AvatarIndex", " 2 "}}, std::nullopt, Picture{"avatar/2", nullptr}, false},
        {{{"PlayerName", "X"}, {"AvatarIndex", "seven"}}, "X", Picture{"avatar/0", nullptr}, true},
        {{{"PlayerName", "Y"}, {"AvatarIndex", "-1"}}, "Y", Picture{"avatar/0", nullptr}, true},
        {{{"PlayerName", "Z"}}, "Z", Picture{"avatar/0", nullptr}, true},
    };
    for (const Case& c : cases) {
        session.myPlayerData = MyPlayerData();
        // A leftover name shows that a record without PlayerName clears the old one: the third
        // case expects no name at all, not "previous".
        session.nameMy = "previous";
        log.Clear();
        backend.reads.clear();
        int loaded = 0;
        service.GetPlayerDataRequest("ME", [&] { ++loaded; });
        ASSERT_EQ(backend.reads.size(), 1u);
        EXPECT_EQ(backend.reads[0].playFabId, "ME");
        // The answer is handled inside this call, so the session and the counter can be checked
        // right after it.
        backend.reads[0].onSuccess(Records(c.data));
        EXPECT_EQ(loaded, 1);
        ASSERT_TRUE(session.myPlayerData.HasData());
        EXPECT_EQ(*session.myPlayerData.Data(), c.data);
        EXPECT_EQ(session.nameMy, c.name);
        EXPECT_EQ(session.avatarMy, c.avatar) << session.avatarMy.name;
        EXPECT_EQ(!log.Lines().empty(), c.logged);
    }
}

// The callback is what continues the sign-in. It must stay uncalled after an error, or the game
// would go on with a session that has no data.
TEST_F(PlayerDataServiceTest, AFailedLoadIsLoggedAndSignInDoesNotGoOn) {
    bool loaded = false;
    service.GetPlayerDataRequest("ME", [&] { loaded = true; });
    ASSERT_EQ(backend.reads.size(), 1u);
    backend.reads[0].onError("Not found");
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(session.myPlayerData.HasData());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Data updated error Not found"}));
}

TEST_F(PlayerDataServiceTest, LastFortuneTimeIsWrittenOnceWhenMissing) {
    // A stored time is returned as it is, without a write.
    session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"FortuneWheelLastFreeTime", "123"}});
    EXPECT_EQ(service.GetLastFortuneTime(), "123");
    EXPECT_TRUE(backend.writes.empty());

    // The record exists but lacks the time, so the current time is returned, sent to the backend
    // and kept in the session.
    session.myPlayerData = MyPlayerData(MyPlayerData::UserData{{"Coins", "1"}});
    EXPECT_EQ(service.GetLastFortuneTime(), "638448111301234567");
    ASSERT_EQ(backend.writes.size(), 1u);
    EXPECT_EQ(backend.writes[0].entries,
              (UserDataEntries{{"FortuneWheelLastFreeTime", "638448111301234567"}}));
    EXPECT_EQ(backend.writes[0].permission, UserDataPermission::Public);
    // The next visit reads the time just stored instead of writing a newer one.
    EXPECT_EQ(service.GetLastFortuneTime(), "638448111301234567");
    // The clock is constant, so the equal text alone would not show where the time came from. The
    // unchanged number of writes does.
    EXPECT_EQ(backend.writes.size(), 1u);
}

// The whole path over the in-process backend and a real store: an old account without the
// first-login marker gets the full initial set, overwriting what it had.
TEST(PlayerDataServiceOverTheStore, AccountWithoutTheMarkerGetsTheFullInitialSet) {
    // The database lives in memory as long as this connection. The store uses the connection and
    // the backend uses the store, so they are declared in that order and destroyed in reverse.
    auto connection = sql::OpenSqlite(":memory:");
    PlayerStore store(*connection);
    ManualClock clock;
    LocalPlayerBackend backend(store, clock);
    PlayerSession session;
    MemoryLog log;
    PlayerDataService service(session, backend, log, [] { return kNow; });

    // Creates the old account directly in the store, under the custom id that the client signs in
    // with below. The write needs the ticket from this login.
    const LoginResult old = store.LoginWithCustomID("device", true);
    store.UpdateUserData(old.SessionTicket, {{"Coins", "5000"}, {"AvatarIndex", "4"}, {"GamesPlayed", "77"}},
                         UserDataPermission::Public);

    std::string playFabId;
    // The id already exists, so this finds the old account. The check starts inside the login
    // callback because it needs a signed-in backend and the account's id.
    backend.LoginWithCustomID("device", true, [&](const LoginResult& r) {
        playFabId = r.PlayFabId;
        service.CheckIfFirstTitleLogin(r.PlayFabId, false);
    }, {});
    // Lets the sign-in, the marker read and the resulting write finish before the load is
    // requested, so the load sees the new set.
    clock.RunUntilIdle(1.0);
    bool loaded = false;
    service.GetPlayerDataRequest(playFabId, [&] { loaded = true; });
    clock.RunUntilIdle(1.0);

    ASSERT_TRUE(loaded);
    EXPECT_TRUE(log.Lines().empty());
    const MyPlayerData& record = session.myPlayerData;
    EXPECT_EQ(record.GetCoins(), StaticStrings::initCoinsCountGuest);
    EXPECT_EQ(record.GetAvatarIndex(), "0");
    // The old values were 5000 coins, avatar 4 and 77 games. All three have been replaced by the
    // initial ones.
    EXPECT_EQ(record.GetPlayedGamesCount(), 0);
    EXPECT_EQ(record.Value("TitleFirstLogin"), "1");
    EXPECT_EQ(record.Value("FortuneWheelLastFreeTime"), "638448111301234567");
    // Equal sizes show that the record has neither lost an initial key nor kept an extra one.
    EXPECT_EQ(record.Data()->size(), MyPlayerData::InitialUserData(false, kNow).size());
    EXPECT_EQ(session.avatarMy, AvatarPicture(0));
    // Every key was written Public: another player reads them all.
    const LoginResult other = store.LoginWithCustomID("other", true);
    EXPECT_EQ(store.GetUserData(other.SessionTicket, playFabId).size(), record.Data()->size());
}

}  // namespace
}  // namespace tavorin
