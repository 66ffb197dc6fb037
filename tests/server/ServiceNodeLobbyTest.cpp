// Two tavorin-services nodes given the same Redis server (the test command's, TAVORIN_TEST_REDIS)
// share one lobby: a room made through one node is listed by the other, and a join there is
// answered with the first node's address.
#include "services/server/ServiceNode.h"

#include "platform/Log.h"
#include "protocol/ServiceCalls.h"
#include "services/server/NodeStorage.h"
#include "tests/support/WireTestClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

namespace tavorin::server {
namespace {

using testing::WireTestClient;
using Kind = RoomMessage::Kind;

// The nodes run in this process with a data folder each, so Redis is the one store they have in
// common.
class SharedLobbyNodes : public ::testing::Test {
protected:
    // A skip or a failed ASSERT in here keeps the test body from running, but TearDown still runs.
    // That is why TearDown has to cope with null nodes and an empty folder_.
    void SetUp() override {
        const char* redis = std::getenv("TAVORIN_TEST_REDIS");
        if (!redis || !*redis) GTEST_SKIP() << "TAVORIN_TEST_REDIS is not set";
        std::random_device random;
        // Node ids of this test alone: other tests share the server.
        const std::string run = std::to_string(random()) + std::to_string(random());
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array,
        // not a string literal.
        char pattern[] = "/tmp/tavorin_lobby_nodes_XXXXXX";
        folder_ = mkdtemp(pattern);
        for (int i = 0; i < 2; ++i) {
            NodeOptions options;
            options.log = std::make_shared<NullLog>();
            options.redis = redis;
            options.nodeId = "node-" + run + "-" + std::to_string(i);
            nodes_[i] = std::make_unique<ServiceNode>(options, EmbeddedStorage(folder_ + "/" + std::to_string(i)));
            std::string error;
            ASSERT_TRUE(nodes_[i]->Start(error)) << error;
        }
    }
    // Clients go before the nodes they talk to. The folder goes last, because the nodes' storage
    // lies under it.
    void TearDown() override {
        clients_.clear();
        for (auto& node : nodes_) node.reset();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    // A client of node `i`, signed in, connected to the room service and in the lobby.
    WireTestClient& InLobby(int i, const std::string& device) {
        // Held by pointer so that the reference returned for one client stays valid when the
        // vector grows for the next.
        clients_.push_back(std::make_unique<WireTestClient>());
        WireTestClient& client = *clients_.back();
        EXPECT_TRUE(client.Connect(nodes_[i]->Port())) << client.Error();
        const auto login = client.Call(calls::PlayerLoginWithCustomId{device, true});
        EXPECT_TRUE(login);
        // The function returns a reference, so a fatal ASSERT cannot be used. It records the
        // failure and returns the half-ready client, as going on would dereference an empty reply.
        if (!login) return client;
        const auto token = client.Call(calls::PlayerGetRealtimeToken{login->SessionTicket, "app"});
        EXPECT_TRUE(token);
        if (!token) return client;
        EXPECT_TRUE(client.Call(calls::RoomConnect{login->PlayFabId, login->PlayFabId, token->token, "1.0", ""})
                        .value_or(RoomRequest::Refused("no reply")));
        EXPECT_TRUE(client.WaitRoomMessage(Kind::ConnectedToMaster));
        EXPECT_TRUE(client.Call(calls::RoomJoinLobby{}).value_or(RoomRequest::Refused("no reply")));
        EXPECT_TRUE(client.WaitRoomMessage(Kind::JoinedLobby));
        return client;
    }

    std::unique_ptr<ServiceNode> nodes_[2];

private:
    std::string folder_;
    std::vector<std::unique_ptr<WireTestClient>> clients_;
};

TEST_F(SharedLobbyNodes, ARoomOfOneNodeIsListedByTheOtherAndAJoinThereIsSentToIt) {
    WireTestClient& ana = InLobby(0, "device-ana");
    WireTestClient& ben = InLobby(1, "device-ben");
    RoomOptions options;
    options.maxPlayers = 2;
    options.customProperties = {{"m", std::string("ClassicTwoPlayer50")}};
    options.lobbyProperties = {"m"};
    ASSERT_TRUE(ana.Call(calls::RoomCreate{std::nullopt, options}).value_or(RoomRequest::Refused("no reply")));
    const auto joined = ana.WaitRoomMessage(Kind::JoinedRoom);
    ASSERT_TRUE(joined);

    // Node B's lobby hears of it through Redis.
    std::optional<RoomMessage> list;
    // An update may come before the room has crossed over, and a wait may end with nothing. So it
    // tries up to 20 times at 0.25 seconds, about 5 seconds in all, and stops at the first list of
    // exactly one room.
    for (int i = 0; i < 20 && !(list && list->rooms.size() == 1); ++i) list = ben.WaitRoomMessage(Kind::RoomListUpdate, 0.25);
    ASSERT_TRUE(list && list->rooms.size() == 1);
    EXPECT_EQ(list->rooms[0].name, joined->room.name);

    // Ben's own node accepts the request although the room is not its own. The outcome follows as
    // a separate message, RoomElsewhere in place of JoinedRoom, with the address in its text.
    ASSERT_TRUE(ben.Call(calls::RoomJoinRandom{{{"m", std::string("ClassicTwoPlayer50")}}})
                    .value_or(RoomRequest::Refused("no reply")));
    const auto elsewhere = ben.WaitRoomMessage(Kind::RoomElsewhere);
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->text, nodes_[0]->Address());
    EXPECT_EQ(elsewhere->room.name, joined->room.name);
}

}  // namespace
}  // namespace tavorin::server
