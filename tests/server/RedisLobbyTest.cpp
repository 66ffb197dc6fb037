// The shared lobby on the real Redis server of the test command (TAVORIN_TEST_REDIS). Each
// test keeps its keys and channels under a prefix of its own, so tests running at the same
// time never meet.
#include "services/server/RedisLobby.h"
#include "tests/server/ClosingServer.h"
#include "tests/support/LobbyNodes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <cstdio>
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

    RedisLobby& Lobby(int node) { return *directories_[node]; }
    bool Logged(const std::string& part) const {
        for (const std::string& line : log.Lines()) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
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

// A Redis server of the test's own, which it can crash and start again.
class OwnServer {
public:
    OwnServer() {
        char folder[] = "/tmp/tavorin-redis-own-XXXXXX";
        if (!mkdtemp(folder)) return;
        dir_ = folder;
        address_ = Run("start");
    }
    ~OwnServer() {
        if (!dir_.empty()) Run("stop");
    }
    const std::string& address() const { return address_; }
    void Crash() { Run("crash"); }
    void Revive() { Run("revive"); }

private:
    std::string Run(const std::string& action) {
        const std::string command = std::string(TAVORIN_SOURCE_DIR) + "/scripts/redis-test-server.sh " + action + " " + dir_;
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
            pclose(pipe);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    std::string dir_;
    std::string address_;
};

TEST(RedisLobby, ANodeKeepsServingItsRoomsWhileRedisIsDownAndPublishesThemAgainAfter) {
    // The test command's server says Redis is there to test with; this test needs one to crash.
    if (!TestServer()) GTEST_SKIP() << "TAVORIN_TEST_REDIS is not set";
    OwnServer server;
    ASSERT_FALSE(server.address().empty());
    RedisNodes nodes(server.address());
    using Kind = RoomMessage::Kind;
    testing::NodeProbe& watcher = nodes.InLobby(1, "eve");
    testing::NodeProbe& ana = nodes.Online(0, "ana");
    const std::string before = nodes.Host(0, ana, std::nullopt, testing::LobbyTable("ClassicTwoPlayer50", 2));
    ASSERT_TRUE(nodes.Until([&] { return watcher.Listed() == std::vector<std::string>{before}; }));

    server.Crash();
    ASSERT_TRUE(nodes.Until([&] { return !nodes.Lobby(0).Connected() && nodes.Logged("lost the connection to Redis"); }));
    // Node A goes on with its own rooms; only a named create waits for the lobby.
    testing::NodeProbe& ben = nodes.Online(0, "ben");
    ASSERT_TRUE(nodes.Hub(0).JoinRoom(ben.id, before));
    EXPECT_NE(ana.Last(Kind::PlayerEntered), nullptr);
    testing::NodeProbe& cara = nodes.Online(0, "cara");
    const std::string during = nodes.Host(0, cara, std::nullopt, testing::LobbyTable("ClassicTwoPlayer50", 2));
    ASSERT_FALSE(during.empty());
    testing::NodeProbe& dan = nodes.Online(0, "dan");
    EXPECT_FALSE(nodes.Hub(0).CreateRoom(dan.id, std::string("12345678"), testing::PrivateTable()));
    EXPECT_EQ(dan.Last(Kind::CreateRoomFailed)->text, "The room name cannot be reserved now");

    // The server comes back empty: node A publishes its rooms again, as they are now.
    server.Revive();
    ASSERT_TRUE(nodes.Until([&] {
        const RoomMessage* list = watcher.Last(Kind::RoomListUpdate);
        return watcher.Listed() == std::vector<std::string>{before, during} && list->rooms[0].playerCount == 2;
    }));
    EXPECT_TRUE(nodes.Logged("Redis reached again"));
    dan.inbox.clear();
    ASSERT_TRUE(nodes.Until([&] {
        dan.inbox.clear();
        return nodes.Host(0, dan, std::string("12345678"), testing::PrivateTable()) == "12345678";
    }));
    testing::NodeProbe& fay = nodes.Online(1, "fay");
    ASSERT_TRUE(nodes.Until([&] {
        fay.inbox.clear();
        nodes.Hub(1).JoinRoom(fay.id, "12345678");
        return fay.Got(Kind::RoomElsewhere);
    }));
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

// Needs no Redis: the server here fails every connection it takes. The node keeps serving
// and asks again only after each pause, telling the outage once.
TEST(RedisLobbyOutage, AServerThatFailsEveryConnectionIsAskedOnlyAfterEachPause) {
    tavorin::testing::ClosingServer server;
    class Lines final : public Log {
    public:
        void Write(std::string_view line) override { lines.emplace_back(line); }
        std::vector<std::string> lines;
    } log;
    RedisLobbySettings settings = Settings(server.Address(), "tavorin-test:outage:", "n0", "ws://127.0.0.1:9");
    settings.retryPause = 0.2;
    {
        RedisLobby lobby(settings, log);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_FALSE(lobby.Connected());
        lobby.Drain();
        std::size_t lost = 0;
        for (const std::string& line : log.lines) lost += line.find("lost the connection") != std::string::npos;
        EXPECT_LE(lost, 1u);
    }
    // Two connections (commands and subscription), each tried again at most once a pause.
    EXPECT_GE(server.Accepted(), 2);
    EXPECT_LE(server.Accepted(), 14);
}

}  // namespace
}  // namespace tavorin::server
