/*
 * Checks that creating a seat with a data source fetches the public user data of the player
 * sitting there. The requests go through a local backend over an in-memory store, so nothing
 * arrives until the clock is run. The opponent is set up directly in the store, while the reading
 * player signs in through the backend.
 */
#include "accounts/SeatPlayerDataSource.h"

#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/local/LocalPlayerBackend.h"
#include "platform/sim/ManualClock.h"
#include "platform/sql/SqliteConnection.h"
#include "services/PlayerStore.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

class SeatPlayerDataSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        opponent = store.LoginWithCustomID("opponent", true);
        store.UpdateUserData(opponent.SessionTicket, {{"PlayerName", "Opp"}, {"GamesPlayed", "9"}},
                             UserDataPermission::Public);
        // Written Private so the seat's record can be checked for its absence.
        store.UpdateUserData(opponent.SessionTicket, {{"Private", "x"}}, UserDataPermission::Private);
        backend.LoginWithCustomID("me", true, {}, {});
        // Completes the sign-in before a test creates a seat, whose read needs it.
        clock.RunUntilIdle(1.0);
    }

    std::unique_ptr<sql::SqlConnection> connection = sql::OpenSqlite(":memory:");
    PlayerStore store{*connection};
    ManualClock clock;
    LocalPlayerBackend backend{store, clock};
    MemoryLog log;
    SeededRandom random{7};
    SeatPlayerDataSource source{backend, log};
    LoginResult opponent;
};

TEST_F(SeatPlayerDataSourceTest, AHumanSeatGetsThePublicRecordOfItsPlayer) {
    auto seat = PlayerObject::Create("Opp", opponent.PlayFabId, Picture{}, random, &source);
    EXPECT_FALSE(seat->data.HasData());
    clock.RunUntilIdle(1.0);
    ASSERT_TRUE(seat->data.HasData());
    EXPECT_EQ(*seat->data.Data(), (MyPlayerData::UserData{{"GamesPlayed", "9"}, {"PlayerName", "Opp"}}));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(SeatPlayerDataSourceTest, AFailedReadIsLoggedAndAGoneSeatIsLeftAlone) {
    auto unknown = PlayerObject::Create("Nobody", "FFFFFFFFFFFFFFFF", Picture{}, random, &source);
    auto gone = PlayerObject::Create("Opp", opponent.PlayFabId, Picture{}, random, &source);
    std::weak_ptr<PlayerObject> watch = gone;
    // Drops the last owner while the read is still open. If the request held the seat, the watch
    // would not have expired.
    gone.reset();
    clock.RunUntilIdle(1.0);
    EXPECT_FALSE(unknown->data.HasData());
    EXPECT_TRUE(watch.expired());
    // The one line belongs to the unknown player; the answer for the gone seat logs nothing.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Data updated error User not found"}));
}

}  // namespace
}  // namespace tavorin
