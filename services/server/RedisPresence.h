#pragma once
// The shared presence on a Redis server: one PresenceDirectory per node, beside the node's
// RedisLobby and built the same way.
//
// What Redis holds (every key under the settings' prefix P):
//   P presence-node:<id>  the node's heartbeat, expiring after the TTL; refreshed every
//                         heartbeat interval
//   P presence-nodes      the set of node ids that registered
//   P presence:<id>       a hash of the node's users: user id -> status
// and its channel P presence, which carries a user's status on a node (0: gone from it), a
// private message for a user's sessions on the other nodes, a node's reset, a node whose
// heartbeat ran out (swept by whichever node noticed first) and a load marker.
//
// Threads: one connection sends the commands on a thread of its own (status writes are
// coalesced per user, so a burst costs one write of the last status); another holds the
// subscription. Neither touches the picture: what they learn is queued, and Drain, called on
// the hub's thread, applies it and tells the listener. The picture is built from the
// subscription's stream, loaded behind a marker after (re)subscribing, as the lobby does.
//
// A node that cannot reach Redis logs it once, retries with a pause (never faster) and keeps
// serving its own users; the other nodes see its users go when its heartbeat runs out.

#include "platform/Log.h"
#include "services/PresenceDirectory.h"
#include "services/server/RedisLobby.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace tavorin::server {

namespace redis {
class Connection;
}

class RedisPresence final : public PresenceDirectory {
public:
    using WakeUp = std::function<void()>;

    // The server, password, prefix, node id and timings are the lobby's.
    RedisPresence(RedisLobbySettings settings, Log& log);
    // Sends what is still queued (within the command timeout), then stops both threads; this
    // node's users stay in the others' pictures until its heartbeat runs out.
    ~RedisPresence() override;
    RedisPresence(const RedisPresence&) = delete;
    RedisPresence& operator=(const RedisPresence&) = delete;

    // Called from the presence's own threads when there is something to drain; must not block.
    void SetWakeUp(WakeUp wakeUp);
    // Applies what the threads queued; on the hub's thread only. Returns how many items.
    std::size_t Drain();

    // --- PresenceDirectory ------------------------------------------------------------------
    void SetListener(Listener* listener) override { listener_ = listener; }
    int StatusElsewhere(const std::string& userId) const override;
    void Publish(const std::string& userId, int status) override;
    void SendElsewhere(const std::string& sender, const std::string& target, const std::string& message) override;

    bool Connected() const;

private:
    struct Inbound {
        enum class Type { Status, Message, NodeReset, NodeGone, Marker, Snapshot, LogLine } type;
        std::string node;
        std::string user;  // Status: whose; Message: the target
        int status = 0;
        std::string sender;
        std::string text;  // Message; LogLine
        std::uint64_t token = 0;
        bool loaded = false;
        std::map<std::string, std::map<std::string, int>> users;  // Snapshot: by node
    };
    struct Outgoing {
        std::string sender;
        std::string target;
        std::string message;
    };
    using Connection = redis::Connection;

    void Post(Inbound item);
    void PostLog(std::string line);
    bool Stopping() const;

    void RunCommands();
    bool Serve(Connection& redis);
    bool Register(Connection& redis);
    bool Heartbeat(Connection& redis);
    bool Load(Connection& redis);
    void RunSubscription();
    void OnStreamMessage(const std::string& payload);

    void Apply(Inbound& item, std::set<std::string>& changed);
    void ApplyStream(Inbound& item, std::set<std::string>& changed);
    void DropNode(const std::string& node, std::set<std::string>& changed);

    RedisLobbySettings settings_;
    Log& log_;
    Listener* listener_ = nullptr;

    // The hub thread's picture: the other nodes' users.
    std::map<std::string, std::map<std::string, int>> picture_;  // node -> user -> status
    std::uint64_t awaitedMarker_ = 0;
    std::deque<Inbound> afterMarker_;
    std::map<std::uint64_t, Inbound> loads_;

    // Shared between the hub's thread and the command thread.
    mutable std::mutex mutex_;
    std::condition_variable work_;
    bool stop_ = false;
    bool connected_ = false;
    std::map<std::string, int> own_;  // this node's users
    std::set<std::string> dirty_;
    std::deque<Outgoing> messages_;
    bool loadWanted_ = false;
    bool registerWanted_ = true;
    std::uint64_t nextLoad_ = 1;

    std::mutex inboundMutex_;
    std::deque<Inbound> inbound_;
    WakeUp wakeUp_;

    std::thread commands_;
    std::thread subscription_;
};

}  // namespace tavorin::server
