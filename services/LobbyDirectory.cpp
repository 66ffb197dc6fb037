/*
 * Shares room listings and name claims between several nodes inside one process. Each node keeps
 * its own rooms in own_ and a copy of the others' in picture_; Publish and Remove change the first
 * and go through Spread into the Apply of every other live node, which then tells its listener.
 * Claims, live nodes and the stamp counter belong to the lobby and are shared by its nodes.
 * Nothing here locks, so the nodes of one lobby must not be used from several threads at once.
 */
#include "services/LobbyDirectory.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace tavorin {

namespace {

// Elsewhere returns a reference, so the empty answer needs an object that outlives the call. A
// caller that kept this reference would not see rooms arriving later.
const LobbyDirectory::Rooms kNoRooms;

RoomProperty ValueOf(const RoomProperties& properties, const std::string& key) {
    const auto it = properties.find(key);
    return it == properties.end() ? RoomProperty{} : it->second;
}

}  // namespace

bool LobbyRoom::Matches(const RoomProperties& expected) const {
    if (!isOpen || !isVisible || Full()) return false;
    // A key the room does not list never matches, whatever its value.
    for (const auto& [key, value] : expected) {
        if (std::find(lobbyKeys.begin(), lobbyKeys.end(), key) == lobbyKeys.end()) return false;
        // A listed key without a value compares as an empty RoomProperty, so it matches only an
        // expected value that is empty too.
        if (ValueOf(properties, key) != value) return false;
    }
    return true;
}

RoomInfo LobbyRoom::Info() const {
    RoomInfo info;
    info.name = name;
    info.properties = properties;
    info.playerCount = playerCount;
    info.maxPlayers = maxPlayers;
    info.isOpen = isOpen;
    info.isVisible = isVisible;
    return info;
}

bool CreatedBefore(const LobbyRoom& a, const LobbyRoom& b) {
    // Node and name settle equal stamps, so sorting gives the same order on every node: stamp 5 on
    // "a" comes before stamp 5 on "b".
    return std::tie(a.created, a.node, a.name) < std::tie(b.created, b.node, b.name);
}

// --- one node of the in-process lobby ---------------------------------------------------

class InMemoryLobby::Node final : public LobbyDirectory {
public:
    Node(InMemoryLobby& lobby, std::string id, std::string address)
        : lobby_(lobby), id_(std::move(id)), address_(std::move(address)) {}
    // Calls back into the lobby, which is why the lobby must still exist when a node is destroyed.
    ~Node() override { lobby_.Leave(*this); }

    const std::string& NodeId() const override { return id_; }
    const std::string& address() const { return address_; }
    void SetListener(Listener* listener) override { listener_ = listener; }

    const Rooms& Elsewhere(const std::string& gameVersion) const override {
        const auto it = picture_.find(gameVersion);
        return it == picture_.end() ? kNoRooms : it->second;
    }

    std::string AddressOf(const std::string& node) const override {
        const auto it = lobby_.nodes_.find(node);
        return it == lobby_.nodes_.end() ? std::string() : it->second->address_;
    }

    // One counter serves all nodes, so stamps follow creation order across the whole lobby.
    std::uint64_t NextCreationStamp() override { return lobby_.nextStamp_++; }

    void Publish(const std::string& gameVersion, LobbyRoom room) override {
        room.node = id_;
        room.revision = ++revision_;
        LobbyRoom& kept = own_[gameVersion][room.name];
        kept = std::move(room);
        // The argument has been moved from, so the name and the room are read from the kept entry.
        // A dropped node still records its rooms here but spreads nothing.
        if (lobby_.Alive(*this)) lobby_.Spread(*this, gameVersion, kept.name, &kept);
    }

    void Remove(const std::string& gameVersion, const std::string& name) override {
        const auto world = own_.find(gameVersion);
        if (world == own_.end() || world->second.erase(name) == 0) return;
        // The claim goes before the change is spread, so a listener that reacts by claiming the
        // name finds it free.
        Release(gameVersion, name);
        if (lobby_.Alive(*this)) lobby_.Spread(*this, gameVersion, name, nullptr);
    }

    // The answer is always known at once, so the callback is left unnamed and is never called. A
    // name already claimed under this id is granted again.
    std::optional<NameClaim> Claim(const std::string& gameVersion, const std::string& name, ClaimAnswer) override {
        if (!lobby_.Alive(*this)) return NameClaim::Unavailable;
        // The version is part of the key, so the same name in two game versions makes two
        // independent claims.
        const auto key = std::make_pair(gameVersion, name);
        if (const auto it = lobby_.claims_.find(key); it != lobby_.claims_.end() && it->second != id_) {
            return NameClaim::Taken;
        }
        // An assigned name is never claimed, but another node's room by that name still holds it.
        if (Elsewhere(gameVersion).count(name) != 0) return NameClaim::Taken;
        lobby_.claims_[key] = id_;
        return NameClaim::Granted;
    }

    void Release(const std::string& gameVersion, const std::string& name) override {
        const auto it = lobby_.claims_.find(std::make_pair(gameVersion, name));
        // Erases only a claim recorded under this id; a name without a claim, such as an assigned
        // one, changes nothing.
        if (it != lobby_.claims_.end() && it->second == id_) lobby_.claims_.erase(it);
    }

    // --- the lobby's side ---

    void Apply(const std::string& gameVersion, const std::string& name, const LobbyRoom* room) {
        if (room) {
            // Stores a copy, since the pointer refers to an entry in the publishing node's own
            // map.
            picture_[gameVersion][name] = *room;
        } else {
            picture_[gameVersion].erase(name);
        }
        if (listener_) listener_->OnLobbyChanged(gameVersion);
    }

    void Drop(const std::string& node) {
        for (auto& [version, rooms] : picture_) {
            // The listener hears only about versions that really lost a room.
            if (std::erase_if(rooms, [&node](const auto& entry) { return entry.second.node == node; }) > 0 &&
                listener_) {
                listener_->OnLobbyChanged(version);
            }
        }
    }

    // Every room this node holds, for a node that joins later.
    void ShowTo(Node& other) const {
        for (const auto& [version, rooms] : own_) {
            for (const auto& [name, room] : rooms) other.Apply(version, name, &room);
        }
    }

private:
    InMemoryLobby& lobby_;
    std::string id_;
    std::string address_;
    Listener* listener_ = nullptr;
    std::uint64_t revision_ = 0;
    std::map<std::string, Rooms> own_;      // by version
    std::map<std::string, Rooms> picture_;  // the other nodes' rooms, by version
};

// --- the lobby --------------------------------------------------------------------------

InMemoryLobby::~InMemoryLobby() = default;

std::unique_ptr<LobbyDirectory> InMemoryLobby::AddNode(const std::string& nodeId, const std::string& address) {
    // The check comes before the node is built, so a refused id leaves the lobby untouched.
    if (nodes_.count(nodeId) != 0) throw std::invalid_argument("a node of this lobby is already called " + nodeId);
    auto node = std::make_unique<Node>(*this, nodeId, address);
    // The newcomer has no listener yet, so its picture fills silently. The others need no notice,
    // because it holds no rooms.
    for (const auto& [id, other] : nodes_) other->ShowTo(*node);
    // The lobby keeps a plain pointer; the caller owns the node.
    nodes_[nodeId] = node.get();
    return node;
}

void InMemoryLobby::DropNode(const std::string& nodeId) {
    const auto it = nodes_.find(nodeId);
    if (it == nodes_.end()) return;
    // Remembered by address, because the id is free again from here: a new node may take it while
    // the dropped object still exists.
    dead_.insert(it->second);
    nodes_.erase(it);
    Forget(nodeId);
}

void InMemoryLobby::Leave(Node& node) {
    // Erasing the address also keeps a later node allocated at the same place from being taken for
    // a dropped one.
    if (dead_.erase(&node) != 0) return;  // already forgotten when it was dropped
    const auto it = nodes_.find(node.NodeId());
    // Covers a node destroyed before it was registered, for example when AddNode fails halfway.
    if (it == nodes_.end() || it->second != &node) return;
    nodes_.erase(it);
    Forget(node.NodeId());
}

void InMemoryLobby::Forget(const std::string& nodeId) {
    std::erase_if(claims_, [&nodeId](const auto& entry) { return entry.second == nodeId; });
    // Both callers have already taken the leaving node out of nodes_, so only the remaining ones
    // are told.
    for (const auto& [id, node] : nodes_) node->Drop(nodeId);
}

void InMemoryLobby::Spread(const Node& from, const std::string& version, const std::string& name,
                           const LobbyRoom* room) {
    for (const auto& [id, node] : nodes_) {
        if (node != &from) node->Apply(version, name, room);
    }
}

bool InMemoryLobby::Alive(const Node& node) const {
    const auto it = nodes_.find(node.NodeId());
    // The id alone is not enough: after "b" is dropped and added again, the old object finds its
    // id here but with another pointer.
    return it != nodes_.end() && it->second == &node;
}

}  // namespace tavorin
