// The shared lobby between two nodes on a real Redis server (TAVORIN_TEST_REDIS, or
// 127.0.0.1:6379): how long a room change takes from one node's Publish to the other node's
// picture, one at a time and in a burst.
#include "platform/Log.h"
#include "services/server/RedisLobby.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <random>

namespace {

using namespace tavorin;
using namespace tavorin::server;

struct Pair {
    NullLog log;
    std::unique_ptr<RedisLobby> a, b;
    std::mutex mutex;
    std::condition_variable woken;
    bool news = false;

    Pair() {
        const char* server = std::getenv("TAVORIN_TEST_REDIS");
        std::random_device random;
        const std::string prefix = "tavorin-bench:" + std::to_string(random()) + ":";
        for (auto [lobby, id] : {std::pair{&a, "a"}, std::pair{&b, "b"}}) {
            RedisLobbySettings settings;
            settings.SetServer(server ? server : "127.0.0.1:6379");
            settings.prefix = prefix;
            settings.nodeId = id;
            settings.address = std::string("ws://") + id;
            *lobby = std::make_unique<RedisLobby>(settings, log);
            (*lobby)->SetWakeUp([this] {
                std::lock_guard lock(mutex);
                news = true;
                woken.notify_all();
            });
        }
        while (!a->Connected() || !b->Connected()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // both subscribed and loaded
        b->Drain();
    }
    // Drains node B until its picture shows `room` with `players`.
    void AwaitOnB(const std::string& room, int players) {
        for (;;) {
            b->Drain();
            const auto& rooms = b->Elsewhere("1.4");
            const auto it = rooms.find(room);
            if (it != rooms.end() && it->second.playerCount == players) return;
            std::unique_lock lock(mutex);
            woken.wait_for(lock, std::chrono::milliseconds(50), [this] { return news; });
            news = false;
        }
    }
};

LobbyRoom Room(const std::string& name, int players) {
    LobbyRoom room;
    room.name = name;
    room.maxPlayers = 1 << 20;
    room.playerCount = players;
    room.properties = {{"m", std::string("ClassicFourPlayer50")}};
    room.lobbyKeys = {"m"};
    return room;
}

// One change at a time: Publish on A, applied on B.
void PublishToApply(benchmark::State& state) {
    Pair pair;
    int players = 0;
    for (auto _ : state) {
        ++players;
        pair.a->Publish("1.4", Room("r", players));
        pair.AwaitOnB("r", players);
    }
}
BENCHMARK(PublishToApply)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A burst over many rooms: every change of the burst applied on B.
void BurstOfChanges(benchmark::State& state) {
    Pair pair;
    const int rooms = static_cast<int>(state.range(0));
    int players = 0;
    for (auto _ : state) {
        ++players;
        for (int i = 0; i < rooms; ++i) pair.a->Publish("1.4", Room("r" + std::to_string(i), players));
        for (int i = 0; i < rooms; ++i) pair.AwaitOnB("r" + std::to_string(i), players);
    }
    state.SetItemsProcessed(state.iterations() * rooms);
}
BENCHMARK(BurstOfChanges)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
