// The room of a match without a room service: nothing connects or sends, every request is
// refused, and the three requests with a failure notification have it on a later step.
#include "platform/NullRoomClient.h"
#include "platform/sim/ManualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavorin {
namespace {

// Writes what it hears as text, in order of arrival, with the kind of notification in front. It
// also listens for a connection and for events, so that an unexpected success leaves an entry and
// breaks the checks for an empty list.
class HeardFailures final : public RoomListener {
public:
    void OnJoinRandomFailed(const std::string& message) override { heard.push_back("random: " + message); }
    void OnCreateRoomFailed(const std::string& message) override { heard.push_back("create: " + message); }
    void OnJoinRoomFailed(const std::string& message) override { heard.push_back("join: " + message); }
    void OnConnectedToMaster() override { heard.push_back("connected"); }
    void OnEvent(std::uint8_t, const RoomProperty&, int) override { heard.push_back("event"); }
    std::vector<std::string> heard;
};

TEST(NullRoomClient, IsNeverConnectedAndRefusesEveryRequest) {
    ManualClock clock;
    NullRoomClient room(clock);
    HeardFailures listener;
    room.AddListener(listener);
    // The calls are made here, from left to right, while the list is being filled; the loop below
    // only looks at their results. The three requests that do notify a failure are left to the
    // next test.
    const std::vector<RoomRequest> requests = {
        room.Connect({"p", "p", "token"}, "1.4"), room.Disconnect(),           room.JoinLobby(),
        room.LeaveLobby(),                        room.LeaveRoom(),            room.SetRoomOpen(false),
        room.SetRoomVisible(false),               room.RaiseEvent(1, "text"), room.SetKeepAliveInBackground(60),
    };
    for (const RoomRequest& request : requests) {
        EXPECT_FALSE(request.accepted);
        EXPECT_EQ(request.refusal, NullRoomClient::kRefusal);
    }
    room.SetInBackground(true);
    // Gives a queued notification the time to arrive. Without this step the empty list would only
    // show that nothing was heard at once.
    clock.Advance(1.0);
    EXPECT_TRUE(listener.heard.empty()) << "a refused connect or event has no answer";
    EXPECT_FALSE(room.IsConnected());
    EXPECT_FALSE(room.InLobby());
    EXPECT_FALSE(room.InRoom());
    EXPECT_TRUE(room.RoomList().empty());
    EXPECT_EQ(room.LocalActorNumber(), 0);
    EXPECT_FALSE(room.IsMasterClient());
    // A nickname is kept and can be read back, although nothing is connected.
    room.SetNickname("Asha");
    EXPECT_EQ(room.Nickname(), "Asha");
    // The listener was declared after the room and is destroyed before it, so it is taken out
    // while both still exist.
    room.RemoveListener(listener);
}

TEST(NullRoomClient, RoomRequestsFailOnALaterStepToTheListenersStillThere) {
    ManualClock clock;
    NullRoomClient room(clock);
    HeardFailures stays, leaves;
    room.AddListener(stays);
    room.AddListener(leaves);
    EXPECT_FALSE(room.JoinRandomRoom({{"m", std::string("ClassicTwoPlayer10")}}));
    EXPECT_FALSE(room.CreateRoom(std::nullopt, RoomOptions{}));
    EXPECT_FALSE(room.JoinRoom("12345678"));
    EXPECT_TRUE(stays.heard.empty()) << "never inside the call that asked";
    // Both listeners were registered when the requests were made. Who hears of the failures is
    // settled when the step runs, so this one hears nothing.
    room.RemoveListener(leaves);
    clock.Advance(0.1);
    const std::vector<std::string> expected = {"random: no room service", "create: no room service",
                                               "join: no room service"};
    // The failures arrive in the order of the requests.
    EXPECT_EQ(stays.heard, expected);
    EXPECT_TRUE(leaves.heard.empty());
    room.RemoveListener(stays);
}

TEST(NullRoomClient, AFailureStillOnItsWayIsDroppedWithTheRoom) {
    ManualClock clock;
    HeardFailures listener;
    {
        NullRoomClient room(clock);
        room.AddListener(listener);
        room.JoinRoom("gone");
    }
    // The room has gone with its failure still queued, while the clock and the listener live on,
    // so a failure that was not dropped would be heard here.
    clock.Advance(0.1);
    EXPECT_TRUE(listener.heard.empty());
}

}  // namespace
}  // namespace tavorin
