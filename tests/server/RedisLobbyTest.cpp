// The shared lobby on the real Redis server of the test command (TAVORIN_TEST_REDIS). Each
// test keeps its keys and channels under a prefix of its own, so tests running at the same
// time never meet.
#include "services/server/RedisLobby.h"
#include "tests/support/LobbyNodes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <random>

namespace tavorin::server {
namespace {

std::optional<std::string> TestServer() {
    const char* value = std::getenv("TAVORIN_TEST_REDIS");
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::string FreshPrefix() {
    std::random_device random;
    return "tavorin-test:" + std::to_string(random()) + std::to_string(random()) + ":";
}

RedisLobbySettings Settings(const std::string& server, const std::string& prefix, const std::string& node,
                            const std::string& address) {
    RedisLobbySettings settings;
    EXPECT_TRUE(settings.SetServer(server)) << server;
    settings.prefix = prefix;
    settings.nodeId = node;
    settings.address = address;
    // Short enough that a dead node is noticed within a fraction of a second.
    settings.heartbeatInterval = 0.05;
    settings.heartbeatTtl = 0.3;
    settings.commandTimeout = 1.0;
    settings.retryPause = 0.05;
    return settings;
}

// Two nodes, each with its own connections to the server; their changes travel through it.
class RedisNodes final : public testing::LobbyNodes {
public:
    explicit RedisNodes(const std::string& server) {
        const std::string prefix = FreshPrefix();
        for (int node = 0; node < kNodes; ++node) {
            directories_[node] = std::make_unique<RedisLobby>(Settings(server, prefix, kIds[node], kAddresses[node]), log);
            directories_[node]->SetWakeUp([this] {
                std::lock_guard lock(mutex_);
                woken_ = true;
                wake_.notify_all();
            });
        }
        // Both connected and each in the other's picture once loaded: the nodes are ready.
        EXPECT_TRUE(Until([this] { return directories_[0]->Connected() && directories_[1]->Connected(); }));
        Start();
    }
    ~RedisNodes() override { Stop(); }

    bool Until(const std::function<bool()>& done) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            for (auto& directory : directories_) {
                if (directory) directory->Drain();
            }
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return woken_; });
            woken_ = false;
        }
    }

    MemoryLog log;

protected:
    LobbyDirectory& Directory(int node) override { return *directories_[node]; }
    void KillDirectory(int node) override { directories_[node].reset(); }

private:
    std::unique_ptr<RedisLobby> directories_[kNodes];
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
};

#define REDIS_NODES(name)                                                        \
    const std::optional<std::string> server = TestServer();                     \
    if (!server) GTEST_SKIP() << "TAVORIN_TEST_REDIS is not set";               \
    RedisNodes name(*server)

TEST(RedisLobby, PlayersMeetAcrossNodesByMatchmaking) {
    REDIS_NODES(nodes);
    testing::MeetByMatchmaking(nodes);
}

TEST(RedisLobby, PlayersMeetAcrossNodesByPrivateCode) {
    REDIS_NODES(nodes);
    testing::MeetByPrivateCode(nodes);
}

TEST(RedisLobby, RoomNamesStayUniqueOverNodes) {
    REDIS_NODES(nodes);
    testing::NamesStayUniqueOverNodes(nodes);
}

TEST(RedisLobby, ADeadNodeTakesOnlyItsOwnRoomsOutOfEveryLobby) {
    REDIS_NODES(nodes);
    testing::ADeadNodeTakesOnlyItsRoomsAlong(nodes);
}

TEST(RedisLobbySettings, ServerIsHostColonPort) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"127.0.0.1:6379", true, "127.0.0.1", 6379},
        {"redis.internal:7000", true, "redis.internal", 7000},
        {"127.0.0.1", false, "", 0},
        {":6379", false, "", 0},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:12a", false, "", 0},
        {"host:-1", false, "", 0},
    };
    for (const Case& c : cases) {
        RedisLobbySettings settings;
        EXPECT_EQ(settings.SetServer(c.text), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(settings.host, c.host) << c.text;
        EXPECT_EQ(settings.port, c.port) << c.text;
    }
}

}  // namespace
}  // namespace tavorin::server
