#pragma once
// The shared lobby on a Redis server: one LobbyDirectory per node.
//
// What Redis holds (every key under the settings' prefix P):
//   P node:<id>          the node's heartbeat: its public address, expiring after the TTL;
//                        refreshed every heartbeat interval
//   P nodes              the set of node ids that registered
//   P rooms:<id>         a hash of the node's rooms: one field per (version, room), the room's
//                        lobby entry as its value
//   P name:<version,name>  a name claim: the claiming node's id, expiring after the TTL and
//                        refreshed with the heartbeat while the room lives
// and its channels:
//   P lobby:<version>    one change of a room of that version (made or changed, removed)
//   P node-events        a node reset its rooms, a node's heartbeat ran out, a load marker
//
// Threads: one connection sends the commands on a thread of its own (writes are coalesced per
// room, so a burst of changes costs one write of the last state); another connection holds
// the subscription on a second thread. Neither touches the picture: what they learn is queued,
// and Drain, called on the hub's thread, applies it and tells the listener. The wake-up
// callback is called from those threads whenever something was queued; the node posts a Drain
// onto the hub's thread from it. Log lines are written by Drain as well.
//
// The picture is built from the subscription's stream alone, which Redis delivers in one
// order: after (re)subscribing, a script reads every live node's rooms and publishes a marker
// in the same atomic step, so the loaded rooms replace the picture exactly where the marker
// stands in the stream, and the changes after it apply on top.
//
// A node whose heartbeat ran out is swept by whichever node notices first: its rooms hash is
// deleted and every subscribed node drops its rooms. A node that finds its own heartbeat gone
// (a long pause, a lost connection) registers again and republishes all its rooms and claims.
// When Redis cannot be reached the loss is logged, the connections are retried with a pause,
// and the node keeps serving its own rooms; named creates are refused meanwhile, as their
// uniqueness cannot be checked.

#include "platform/Log.h"
#include "services/LobbyDirectory.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tavorin::server {

namespace redis {
class Connection;
}

struct RedisLobbySettings {
    std::string host = "127.0.0.1";
    int port = 6379;
    std::string password;           // sent with AUTH when set; never logged
    std::string prefix = "tavorin:";
    std::string nodeId;             // unique among the nodes of one lobby
    std::string address;            // where clients reach this node (sent in RoomElsewhere)
    double heartbeatInterval = 2.0;  // seconds
    double heartbeatTtl = 6.0;       // a node missing this long counts as dead
    double commandTimeout = 2.0;     // connect, read and write on either connection
    double retryPause = 1.0;         // between attempts to reach a lost server

    // "HOST:PORT" into host and port; false when malformed.
    bool SetServer(const std::string& hostAndPort);
};

class RedisLobby final : public LobbyDirectory {
public:
    using WakeUp = std::function<void()>;

    // Starts both threads at once; the connection is made (and retried) on them. `log` is
    // written only from Drain and must outlive the lobby.
    RedisLobby(RedisLobbySettings settings, Log& log);
    // Sends what is still queued (within the command timeout), then stops both threads. The
    // node's heartbeat and its remaining rooms stay until the heartbeat runs out.
    ~RedisLobby() override;
    RedisLobby(const RedisLobby&) = delete;
    RedisLobby& operator=(const RedisLobby&) = delete;

    // Called from the lobby's own threads when there is something to drain; set before any
    // traffic, it must not block.
    void SetWakeUp(WakeUp wakeUp);
    // Applies what the threads queued: picture changes (the listener is told), claim answers,
    // log lines. Returns how many items it applied. On the hub's thread only.
    std::size_t Drain();

    // --- LobbyDirectory ---------------------------------------------------------------------
    const std::string& NodeId() const override { return settings_.nodeId; }
    void SetListener(Listener* listener) override { listener_ = listener; }
    const Rooms& Elsewhere(const std::string& gameVersion) const override;
    std::string AddressOf(const std::string& node) const override;
    std::uint64_t NextCreationStamp() override;
    void Publish(const std::string& gameVersion, LobbyRoom room) override;
    void Remove(const std::string& gameVersion, const std::string& name) override;
    std::optional<NameClaim> Claim(const std::string& gameVersion, const std::string& name,
                                   ClaimAnswer later) override;
    void Release(const std::string& gameVersion, const std::string& name) override;

    // Whether the command connection is up now (for the node's status).
    bool Connected() const;

private:
    using Key = std::pair<std::string, std::string>;  // (version, name)

    // What the threads hand to the hub's thread, in the order they learnt it.
    struct Inbound {
        enum class Type { Upsert, Removed, NodeReset, NodeGone, Marker, Snapshot, ClaimAnswered, LogLine } type;
        std::string version;
        LobbyRoom room;        // Upsert: the room; Removed: name and node
        std::string address;   // Upsert: the node's address
        std::string node;      // NodeReset, NodeGone
        std::uint64_t token = 0;  // Marker, Snapshot, ClaimAnswered
        bool loaded = false;      // Snapshot: false when the load failed
        std::map<std::string, Rooms> rooms;          // Snapshot: by version
        std::map<std::string, std::string> addresses;  // Snapshot: by node
        NameClaim claim = NameClaim::Unavailable;
        std::string text;  // LogLine
    };

    struct ClaimRequest {
        std::uint64_t token = 0;
        Key key;
    };

    // --- both threads ---
    void Post(Inbound item);
    void PostLog(std::string line);
    bool Stopping() const;

    // --- the command thread ---
    using Connection = redis::Connection;
    void RunCommands();
    // One round of work on a live connection; false when the connection failed.
    bool Serve(Connection& redis);
    bool Register(Connection& redis);
    bool Heartbeat(Connection& redis);
    bool Load(Connection& redis);
    bool Sweep(Connection& redis);

    // --- the subscription thread ---
    void RunSubscription();
    void OnStreamMessage(const std::string& channel, const std::string& payload);

    // --- the hub's thread ---
    void Apply(Inbound& item, std::set<std::string>& changed);
    void ApplyStream(Inbound& item, std::set<std::string>& changed);
    void ReplacePicture(Inbound& snapshot, std::set<std::string>& changed);

    RedisLobbySettings settings_;
    Log& log_;
    Listener* listener_ = nullptr;
    std::uint64_t lastStamp_ = 0;  // creation stamps and revisions (hub's thread)

    // The hub thread's picture.
    std::map<std::string, Rooms> picture_;         // other nodes' rooms, by version
    std::map<std::string, std::string> addresses_;  // by node
    std::map<std::uint64_t, ClaimAnswer> claimAnswers_;
    std::uint64_t nextClaim_ = 1;
    std::uint64_t awaitedMarker_ = 0;  // a marker seen whose load has not arrived yet
    std::deque<Inbound> afterMarker_;   // stream items behind that marker
    std::map<std::uint64_t, Inbound> loads_;  // loads whose marker has not been seen yet

    // Shared between the hub's thread and the command thread.
    mutable std::mutex mutex_;
    std::condition_variable work_;
    bool stop_ = false;
    bool connected_ = false;
    std::map<Key, LobbyRoom> own_;      // this node's rooms, as last published
    std::set<Key> dirty_;               // changed since last written
    std::set<Key> ownClaims_;           // granted claims to refresh
    std::deque<ClaimRequest> claims_;   // waiting to be asked
    std::deque<Key> releases_;
    bool loadWanted_ = false;
    bool registerWanted_ = true;        // (re)register and republish everything
    std::uint64_t nextLoad_ = 1;

    // Shared between the threads and the hub's thread.
    std::mutex inboundMutex_;
    std::deque<Inbound> inbound_;
    WakeUp wakeUp_;

    std::thread commands_;
    std::thread subscription_;
};

}  // namespace tavorin::server
