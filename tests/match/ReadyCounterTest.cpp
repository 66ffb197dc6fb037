// The ready notices of a room: each player's counts once, by the id the room authenticated,
// and they are forgotten with the room.
#include "rules/MatchEvents.h"
#include "match/ReadyCounter.h"
#include "platform/Log.h"
#include "platform/local/LocalRoomClient.h"
#include "tests/support/TokenHub.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

TEST(ReadyCounter, CountsEachPlayersNoticeOnceAndForgetsThemWithTheRoom) {
    testing::TokenHub t;
    LocalRoomClient ana(t.hub, t.clock), ben(t.hub, t.clock), cara(t.hub, t.clock);
    MemoryLog log;
    ReadyCounter ready(ana, log);
    ana.Connect({"ana", "ana", "t-ana"}, "1.4");
    ben.Connect({"ben", "ben", "t-ben"}, "1.4");
    cara.Connect({"cara", "cara", "t-cara"}, "1.4");
    t.clock.Advance(1);
    ana.CreateRoom("table", RoomOptions{});
    t.clock.Advance(1);
    ben.JoinRoom("table");
    cara.JoinRoom("table");
    t.clock.Advance(1);

    ben.RaiseEvent(Code(EnumPhoton::ReadyToPlay), EncodeReadyToPlay());
    ben.RaiseEvent(Code(EnumPhoton::ReadyToPlay), EncodeReadyToPlay());        // a repeat
    cara.RaiseEvent(Code(EnumPhoton::ReadyToPlay), std::string("ready"));       // not the notice's form
    cara.RaiseEvent(Code(EnumPhoton::NextPlayerTurn), EncodeReadyToPlay());     // another event
    t.clock.Advance(1);
    EXPECT_TRUE(ready.IsReady("ben"));
    EXPECT_FALSE(ready.IsReady("cara"));
    EXPECT_EQ(ready.Count(), 1);

    cara.RaiseEvent(Code(EnumPhoton::ReadyToPlay), EncodeReadyToPlay());
    t.clock.Advance(1);
    EXPECT_EQ(ready.Count(), 2);

    ana.LeaveRoom();
    t.clock.Advance(1);
    EXPECT_EQ(ready.Count(), 0);
    EXPECT_FALSE(ready.IsReady("ben"));
}

}  // namespace
}  // namespace tavorin
