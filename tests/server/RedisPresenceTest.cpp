// The shared presence on the real Redis server of the test command (TAVORIN_TEST_REDIS), with
// two nodes under a prefix of this test's own.
#include "services/server/RedisPresence.h"
#include "tests/server/ClosingServer.h"

#include "platform/ChatClient.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

namespace tavorin::server {
namespace {

RedisLobbySettings Settings(const std::string& server, const std::string& prefix, const std::string& node) {
    RedisLobbySettings settings;
    EXPECT_TRUE(settings.SetServer(server)) << server;
    settings.prefix = prefix;
    settings.nodeId = node;
    // Short enough that a dead node is noticed within a fraction of a second.
    settings.heartbeatInterval = 0.05;
    settings.heartbeatTtl = 0.3;
    settings.commandTimeout = 1.0;
    settings.retryPause = 0.05;
    return settings;
}

class Recorder final : public PresenceDirectory::Listener {
public:
    void OnStatusElsewhere(const std::string& userId) override { changed.push_back(userId); }
    void OnMessageElsewhere(const std::string& sender, const std::string& target, const std::string& message) override {
        messages.emplace_back(sender, target, message);
    }
    std::vector<std::string> changed;
    std::vector<std::tuple<std::string, std::string, std::string>> messages;
};

class RedisPresenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* value = std::getenv("TAVORIN_TEST_REDIS");
        if (!value || !*value) GTEST_SKIP() << "TAVORIN_TEST_REDIS is not set";
        server_ = value;
        std::random_device random;
        prefix_ = "tavorin-test:" + std::to_string(random()) + std::to_string(random()) + ":";
        for (int i = 0; i < 2; ++i) {
            nodes_[i] = std::make_unique<RedisPresence>(Settings(server_, prefix_, "n" + std::to_string(i)), log_);
            nodes_[i]->SetListener(&listeners_[i]);
        }
        ASSERT_TRUE(Until([this] { return nodes_[0]->Connected() && nodes_[1]->Connected(); }));
    }

    // Drains both nodes (as their hubs' threads would) until `done` or a few seconds passed.
    bool Until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& node : nodes_) {
                if (node) node->Drain();
            }
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    NullLog log_;
    std::string server_;
    std::string prefix_;
    Recorder listeners_[2];
    std::unique_ptr<RedisPresence> nodes_[2];
};

TEST_F(RedisPresenceTest, StatusesAndMessagesReachTheOtherNode) {
    nodes_[0]->Publish("ana", chat_status::kPlaying);
    ASSERT_TRUE(Until([this] { return nodes_[1]->StatusElsewhere("ana") == chat_status::kPlaying; }));
    EXPECT_EQ(nodes_[0]->StatusElsewhere("ana"), chat_status::kOffline);  // its own users are not "elsewhere"

    nodes_[0]->SendElsewhere("ana", "ben", "INVITE_TO_PLAY_PRIVATE;Ana;50;R1");
    ASSERT_TRUE(Until([this] { return !listeners_[1].messages.empty(); }));
    EXPECT_EQ(listeners_[1].messages[0], std::make_tuple(std::string("ana"), std::string("ben"),
                                                         std::string("INVITE_TO_PLAY_PRIVATE;Ana;50;R1")));
    EXPECT_TRUE(listeners_[0].messages.empty());

    nodes_[0]->Publish("ana", chat_status::kOffline);
    ASSERT_TRUE(Until([this] { return nodes_[1]->StatusElsewhere("ana") == chat_status::kOffline; }));
}

TEST_F(RedisPresenceTest, ANodeStartingLaterLoadsTheUsersAlreadyThere) {
    nodes_[0]->Publish("ana", chat_status::kAway);
    ASSERT_TRUE(Until([this] { return nodes_[1]->StatusElsewhere("ana") == chat_status::kAway; }));
    nodes_[1] = std::make_unique<RedisPresence>(Settings(server_, prefix_, "n2"), log_);
    nodes_[1]->SetListener(&listeners_[1]);
    ASSERT_TRUE(Until([this] { return nodes_[1]->StatusElsewhere("ana") == chat_status::kAway; }));
}

TEST_F(RedisPresenceTest, ANodeThatStopsWithoutAWordTakesItsUsersOffline) {
    nodes_[0]->Publish("ana", chat_status::kOnline);
    ASSERT_TRUE(Until([this] { return nodes_[1]->StatusElsewhere("ana") == chat_status::kOnline; }));
    listeners_[1].changed.clear();
    // Gone with "ana" still published: only its heartbeat running out tells the other node.
    nodes_[0].reset();
    ASSERT_TRUE(Until([this] { return nodes_[1]->StatusElsewhere("ana") == chat_status::kOffline; }));
    EXPECT_EQ(listeners_[1].changed, std::vector<std::string>{"ana"});
}

// Needs no Redis: the server here fails every connection it takes.
TEST(RedisPresenceOutage, AServerThatFailsEveryConnectionIsAskedOnlyAfterEachPause) {
    tavorin::testing::ClosingServer server;
    class Lines final : public Log {
    public:
        void Write(std::string_view line) override { lines.emplace_back(line); }
        std::vector<std::string> lines;
    } log;
    RedisLobbySettings settings = Settings(server.Address(), "tavorin-test:outage:", "n0");
    settings.retryPause = 0.2;
    {
        RedisPresence presence(settings, log);
        presence.Publish("ana", chat_status::kOnline);
        presence.SendElsewhere("ana", "ben", "hello");
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_FALSE(presence.Connected());
        EXPECT_EQ(presence.StatusElsewhere("ben"), chat_status::kOffline);
        presence.Drain();
        // The outage is told once, not once a retry.
        EXPECT_EQ(log.lines.size(), 1u);
    }
    // Two connections (commands and subscription), each tried again at most once a pause: a
    // dozen in a second at most, where a loop without the pause makes thousands.
    EXPECT_GE(server.Accepted(), 2);
    EXPECT_LE(server.Accepted(), 14);
}

}  // namespace
}  // namespace tavorin::server
