// The chat and presence service on a running node, over real WebSockets: authentication with
// the player store's realtime token, statuses of registered users, private messages stamped
// with the sender, and a connection's end as its user's departure. With TAVORIN_TEST_REDIS,
// two nodes share presence and messages through that server.
#include "services/server/ServiceNode.h"

#include "platform/ChatClient.h"
#include "platform/Log.h"
#include "protocol/ServiceCalls.h"
#include "services/server/ChatOperations.h"
#include "services/server/NodeStorage.h"
#include "tests/support/WireTestClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tavorin::server {
namespace {

using testing::WireTestClient;
using NoticeKind = calls::ChatNotice::Kind;

struct Player {
    std::unique_ptr<WireTestClient> client;
    std::string id;
    std::string token;
};

// The next chat notice of `kind` (and, when given, matching `also`); other chat notices before
// it are skipped.
std::optional<calls::ChatNotice> WaitChat(WireTestClient& client, NoticeKind kind,
                                          const std::function<bool(const calls::ChatNotice&)>& also = nullptr,
                                          double timeoutSeconds = 5) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return std::nullopt;
        const std::optional<ServiceFrame> frame = client.NextFrame(left);
        if (!frame) return std::nullopt;
        calls::ChatNotice notice;
        if (calls::ReadChatNotice(*frame, notice) && notice.kind == kind && (!also || also(notice))) return notice;
    }
}

std::function<bool(const calls::ChatNotice&)> StatusOf(const std::string& user, int status) {
    return [user, status](const calls::ChatNotice& n) { return n.userId == user && n.status == status; };
}

class ChatNodes : public ::testing::Test {
protected:
    // `redis` empty: one node of its own.
    void StartNodes(int count, const std::string& redis) {
        std::random_device random;
        const std::string run = std::to_string(random()) + std::to_string(random());
        char pattern[] = "/tmp/tavorin_chat_nodes_XXXXXX";
        folder_ = mkdtemp(pattern);
        for (int i = 0; i < count; ++i) {
            NodeOptions options;
            options.log = std::make_shared<NullLog>();
            options.redis = redis;
            options.nodeId = "chat-" + run + "-" + std::to_string(i);
            // Both nodes on one players' file: a token issued by one is checked by the other.
            nodes_.push_back(std::make_unique<ServiceNode>(options, EmbeddedStorage(folder_ + "/" + std::to_string(i))));
            std::string error;
            ASSERT_TRUE(nodes_.back()->Start(error)) << error;
        }
    }
    void TearDown() override {
        nodes_.clear();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    // A signed-in player on node `node` with its realtime token, not yet connected to chat.
    Player SignedIn(int node, const std::string& device) {
        Player player;
        player.client = std::make_unique<WireTestClient>();
        EXPECT_TRUE(player.client->Connect(nodes_[node]->Port())) << player.client->Error();
        const auto login = player.client->Call(calls::PlayerLoginWithCustomId{device, true});
        EXPECT_TRUE(login);
        if (!login) return player;
        const auto token = player.client->Call(calls::PlayerGetRealtimeToken{login->SessionTicket, "app"});
        EXPECT_TRUE(token);
        player.id = login->PlayFabId;
        if (token) player.token = token->token;
        return player;
    }
    // Connected to chat (its connected notice read).
    Player Chatting(int node, const std::string& device) {
        Player player = SignedIn(node, device);
        EXPECT_TRUE(player.client->Call(calls::ChatConnect{player.id, player.token}));
        EXPECT_TRUE(WaitChat(*player.client, NoticeKind::Connected));
        return player;
    }

    // Retries the connect until the node takes it (a departure reaches the node a moment
    // after the client closed).
    static bool WaitUntilAccepted(Player& player) {
        for (int i = 0; i < 50; ++i) {
            if (player.client->Call(calls::ChatConnect{player.id, player.token})) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::vector<std::unique_ptr<ServiceNode>> nodes_;

private:
    std::string folder_;
};

TEST_F(ChatNodes, ConnectIsRefusedWithoutTheStoresToken) {
    StartNodes(1, "");
    Player ana = SignedIn(0, "device-ana");
    Player ben = SignedIn(0, "device-ben");
    std::string code;
    // Before any connect, nothing is served.
    EXPECT_FALSE(ana.client->Call(calls::ChatSetStatus{chat_status::kOnline}, &code));
    EXPECT_EQ(code, wire_error::kRefused);
    // Another player's token, and no token at all.
    for (const std::string& token : {ben.token, std::string()}) {
        EXPECT_FALSE(ana.client->Call(calls::ChatConnect{ana.id, token}, &code));
        EXPECT_EQ(code, wire_error::kRefused);
        const auto refused = WaitChat(*ana.client, NoticeKind::Disconnected);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->text, "Authentication failed");
    }
    EXPECT_FALSE(ana.client->Call(calls::ChatSendPrivate{ben.id, "hi"}, &code));
    EXPECT_EQ(code, wire_error::kRefused);
}

TEST_F(ChatNodes, StatusesMessagesAndDepartureOnOneNode) {
    StartNodes(1, "");
    Player ben = Chatting(0, "device-ben");
    Player ana = SignedIn(0, "device-ana");
    ASSERT_TRUE(ben.client->Call(calls::ChatSubscribe{{"invitationsChannel"}}));
    const auto subscribed = WaitChat(*ben.client, NoticeKind::Subscribed);
    ASSERT_TRUE(subscribed);
    EXPECT_EQ(subscribed->results, std::vector<bool>{true});

    ASSERT_TRUE(ben.client->Call(calls::ChatAddFriends{{ana.id}}));
    EXPECT_TRUE(WaitChat(*ben.client, NoticeKind::StatusUpdate, StatusOf(ana.id, chat_status::kOffline)));

    ASSERT_TRUE(ana.client->Call(calls::ChatConnect{ana.id, ana.token}));
    EXPECT_TRUE(WaitChat(*ben.client, NoticeKind::StatusUpdate, StatusOf(ana.id, chat_status::kOnline)));
    ASSERT_TRUE(ana.client->Call(calls::ChatSetStatus{chat_status::kPlaying}));
    EXPECT_TRUE(WaitChat(*ben.client, NoticeKind::StatusUpdate, StatusOf(ana.id, chat_status::kPlaying)));

    ASSERT_TRUE(ana.client->Call(calls::ChatSendPrivate{ben.id, "INVITE_TO_PLAY_PRIVATE;Ana;100;R9"}));
    const auto message = WaitChat(*ben.client, NoticeKind::PrivateMessage);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->userId, ana.id);
    EXPECT_EQ(message->text, "INVITE_TO_PLAY_PRIVATE;Ana;100;R9");

    // Ana's connection ends: she is offline for Ben.
    ana.client.reset();
    EXPECT_TRUE(WaitChat(*ben.client, NoticeKind::StatusUpdate, StatusOf(ana.id, chat_status::kOffline)));
}

TEST_F(ChatNodes, TwoNodesShareStatusesAndMessagesThroughRedis) {
    const char* redis = std::getenv("TAVORIN_TEST_REDIS");
    if (!redis || !*redis) GTEST_SKIP() << "TAVORIN_TEST_REDIS is not set";
    StartNodes(2, redis);
    Player ben = Chatting(1, "device-ben");
    // Ana signs in on node 0; her token is node 0's store's, so she chats there.
    Player ana = SignedIn(0, "device-ana");
    ASSERT_TRUE(ben.client->Call(calls::ChatAddFriends{{ana.id}}));
    EXPECT_TRUE(WaitChat(*ben.client, NoticeKind::StatusUpdate, StatusOf(ana.id, chat_status::kOffline)));

    ASSERT_TRUE(ana.client->Call(calls::ChatConnect{ana.id, ana.token}));
    EXPECT_TRUE(WaitChat(*ben.client, NoticeKind::StatusUpdate, StatusOf(ana.id, chat_status::kOnline)));
    ASSERT_TRUE(ana.client->Call(calls::ChatSendPrivate{ben.id, "hello from node 0"}));
    const auto message = WaitChat(*ben.client, NoticeKind::PrivateMessage);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->userId, ana.id);
    EXPECT_EQ(message->text, "hello from node 0");

    ana.client.reset();
    EXPECT_TRUE(WaitChat(*ben.client, NoticeKind::StatusUpdate, StatusOf(ana.id, chat_status::kOffline)));
}

TEST_F(ChatNodes, AStoppedNodesUsersGoOfflineOnTheOther) {
    const char* redis = std::getenv("TAVORIN_TEST_REDIS");
    if (!redis || !*redis) GTEST_SKIP() << "TAVORIN_TEST_REDIS is not set";
    StartNodes(2, redis);
    Player ben = Chatting(1, "device-ben");
    Player ana = Chatting(0, "device-ana");
    ASSERT_TRUE(ben.client->Call(calls::ChatAddFriends{{ana.id}}));
    EXPECT_TRUE(WaitChat(*ben.client, NoticeKind::StatusUpdate, StatusOf(ana.id, chat_status::kOnline)));
    nodes_[0]->Stop();
    EXPECT_TRUE(WaitChat(*ben.client, NoticeKind::StatusUpdate, StatusOf(ana.id, chat_status::kOffline)));
}

TEST_F(ChatNodes, APlayerHoldsABoundedNumberOfChatSessions) {
    StartNodes(1, "");
    std::vector<Player> sessions;
    for (int i = 0; i < ChatSessions::kMaxSessionsPerPlayer; ++i) sessions.push_back(Chatting(0, "device-ana"));
    Player extra = SignedIn(0, "device-ana");
    std::string code;
    EXPECT_FALSE(extra.client->Call(calls::ChatConnect{extra.id, extra.token}, &code));
    EXPECT_EQ(code, wire_error::kRefused);
    // One goes: there is room for another.
    sessions.front().client.reset();
    ASSERT_TRUE(WaitUntilAccepted(extra));
}

}  // namespace
}  // namespace tavorin::server
