#pragma once
// The lobby that every node of the room service shares, as one node's RoomHub needs it: the
// rooms of each game version held by the other nodes (name, lobby-visible properties, player
// count, maximum, open and visible flags, the node and its address), publishing this node's
// own rooms, and claims on room names across nodes.
//
// Each node keeps a local picture of the other nodes' rooms, read synchronously by its hub
// and changed only on the hub's own thread: an implementation that hears of changes on a
// thread of its own hands them over through a queue the node drains on the hub's thread. A
// change of the picture is told to the listener, which is how a lobby session on one node
// sees a room made on another. The picture lags the other nodes a little, so a node that
// holds a room always decides the joins into it itself.
//
// A named create (a private room's code) must be unique over all nodes, so its name is
// claimed first; the claim lives as long as the room and goes with a node that dies. An
// assigned name carries the node's id and needs no claim.
//
// The hub's side of a claim: CreateRoom with a name asks Claim. When the directory can answer
// at once (the in-memory one always can, and any directory when its picture already shows the
// name taken) the hub answers the session within the call, as with one node; otherwise the
// hub accepts the request, holds the session as "creating", and answers CreatedRoom/JoinedRoom
// or CreateRoomFailed when the claim's answer arrives on the hub's thread. The node therefore
// needs no step of its own before CreateRoom: every answer still travels the session's outbox.
//
// InMemoryLobby is the lobby inside one process: a single hub on its own node behaves exactly
// as a hub without any sharing, and several hubs of one test process can share one lobby as
// separate nodes.

#include "platform/RoomClient.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavorin {

// One room as the lobbies of every node see it.
struct LobbyRoom {
    std::string name;
    std::string node;              // the id of the node that holds the room
    std::uint64_t created = 0;     // creation stamp (see CreatedBefore)
    std::uint64_t revision = 0;    // set by the directory; grows with every change of the node
    RoomProperties properties;     // the lobby-visible properties that hold a value
    std::vector<std::string> lobbyKeys;  // the keys the room lists, valued or not
    int playerCount = 0;
    int maxPlayers = 0;  // 0: no limit
    bool isOpen = true;
    bool isVisible = true;

    bool Full() const { return maxPlayers > 0 && playerCount >= maxPlayers; }
    // Whether a random join with `expected` may land here: open, visible, a free seat, and
    // every expected key listed by the room with exactly that value.
    bool Matches(const RoomProperties& expected) const;
    RoomInfo Info() const;
    bool operator==(const LobbyRoom&) const = default;
};

// The oldest room first, over all nodes: by creation stamp, then node id, then name.
bool CreatedBefore(const LobbyRoom& a, const LobbyRoom& b);

// How a name claim ended.
enum class NameClaim {
    Granted,      // the name is this node's until it is removed or released
    Taken,        // another node's room (or claim) holds it
    Unavailable,  // the shared lobby cannot be reached: uniqueness cannot be promised now
};

class LobbyDirectory {
public:
    using Rooms = std::map<std::string, LobbyRoom>;  // by name, within one game version
    using ClaimAnswer = std::function<void(NameClaim)>;

    class Listener {
    public:
        virtual ~Listener() = default;
        // The other nodes' rooms of `gameVersion` changed in this node's picture.
        virtual void OnLobbyChanged(const std::string& gameVersion) = 0;
    };

    virtual ~LobbyDirectory() = default;

    virtual const std::string& NodeId() const = 0;
    // One listener at most; null removes it. Called on the hub's thread only.
    virtual void SetListener(Listener* listener) = 0;

    // --- the picture: rooms of the other nodes ----------------------------------------------
    virtual const Rooms& Elsewhere(const std::string& gameVersion) const = 0;
    // Where clients reach `node` (empty when the node is not known).
    virtual std::string AddressOf(const std::string& node) const = 0;

    // --- this node's own rooms --------------------------------------------------------------
    // A stamp later than every stamp this node gave before, for a room being created now.
    virtual std::uint64_t NextCreationStamp() = 0;
    // The room was made or changed (members, flags). `room.node` is this node's id.
    virtual void Publish(const std::string& gameVersion, LobbyRoom room) = 0;
    // The room is gone; a claim on its name is released with it.
    virtual void Remove(const std::string& gameVersion, const std::string& name) = 0;

    // --- names ------------------------------------------------------------------------------
    // Claims `name` of `gameVersion` for this node. Returns the answer when it is known at
    // once; otherwise returns nothing and calls `later` with it on the hub's thread, never
    // inside this call.
    virtual std::optional<NameClaim> Claim(const std::string& gameVersion, const std::string& name,
                                           ClaimAnswer later) = 0;
    // Gives up a granted claim whose room was never made.
    virtual void Release(const std::string& gameVersion, const std::string& name) = 0;
};

// The lobby of one process. Nodes are added with AddNode; every node sees the others' rooms
// at once, and a change reaches the other nodes' listeners within the publishing call (their
// hubs only queue what they send, so no game code runs inside another node's request).
class InMemoryLobby {
public:
    InMemoryLobby() = default;
    ~InMemoryLobby();
    InMemoryLobby(const InMemoryLobby&) = delete;
    InMemoryLobby& operator=(const InMemoryLobby&) = delete;

    // A node of this lobby. Destroying it is the node leaving: its rooms and claims go from
    // every other node's picture. It must not outlive the lobby.
    std::unique_ptr<LobbyDirectory> AddNode(const std::string& nodeId, const std::string& address);
    // The node dies as far as the others can tell: its rooms and claims leave every other
    // node's picture, and what it publishes afterwards reaches no one.
    void DropNode(const std::string& nodeId);

private:
    class Node;
    friend class Node;

    void Leave(Node& node);
    void Forget(const std::string& nodeId);
    // Tells every live node but `from` that `room` of `version` changed (null: removed).
    void Spread(const Node& from, const std::string& version, const std::string& name, const LobbyRoom* room);
    bool Alive(const Node& node) const;

    std::map<std::string, Node*> nodes_;  // live nodes by id
    std::set<Node*> dead_;                // dropped but not yet destroyed
    std::map<std::pair<std::string, std::string>, std::string> claims_;  // (version, name) -> node
    std::uint64_t nextStamp_ = 1;
};

}  // namespace tavorin
