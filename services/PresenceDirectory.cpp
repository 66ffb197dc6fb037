/*
 * Joins several presence nodes inside one process: each reads the others' statuses straight from
 * their maps instead of keeping a copy. The shared map only points to the nodes, which belong to
 * whoever called AddNode. A publish, a leave or a private message becomes a direct call to the
 * listener of every other node that has one.
 */
#include "services/PresenceDirectory.h"

#include "platform/ChatClient.h"

#include <stdexcept>
#include <vector>

namespace tavorin {

class InMemoryPresence::Node final : public PresenceDirectory {
public:
    Node(InMemoryPresence& presence, std::string id) : presence_(presence), id_(std::move(id)) {}
    ~Node() override {
        // The entry goes before the news: a listener that asks back through StatusElsewhere must
        // no longer find this node's users.
        presence_.nodes_.erase(id_);
        // Leaving: every user of this node goes from the others' pictures.
        for (const auto& [user, status] : own_) Spread(user);
    }

    void SetListener(Listener* listener) override { listener_ = listener; }

    int StatusElsewhere(const std::string& userId) const override {
        // When several other nodes have the user, the first in id order answers, not the one that
        // published last.
        for (const auto& [id, node] : presence_.nodes_) {
            if (node == this) continue;
            const auto it = node->own_.find(userId);
            if (it != node->own_.end()) return it->second;
        }
        return chat_status::kOffline;
    }

    void Publish(const std::string& userId, int status) override {
        // kOffline is kept as a missing entry, so a user this node does not hold goes offline
        // without any news to the others.
        if (status == chat_status::kOffline) {
            if (own_.erase(userId) == 0) return;
        } else {
            own_[userId] = status;
        }
        Spread(userId);
    }

    void SendElsewhere(const std::string& sender, const std::string& target, const std::string& message) override {
        for (Node* node : Others()) {
            if (node->listener_) node->listener_->OnMessageElsewhere(sender, target, message);
        }
    }

private:
    std::vector<Node*> Others() const {
        std::vector<Node*> others;
        for (const auto& [id, node] : presence_.nodes_) {
            if (node != this) others.push_back(node);
        }
        return others;
    }
    void Spread(const std::string& userId) const {
        for (Node* node : Others()) {
            if (node->listener_) node->listener_->OnStatusElsewhere(userId);
        }
    }

    InMemoryPresence& presence_;
    const std::string id_;
    Listener* listener_ = nullptr;
    std::map<std::string, int> own_;  // this node's users that have a session here
};

InMemoryPresence::~InMemoryPresence() = default;

std::unique_ptr<PresenceDirectory> InMemoryPresence::AddNode(const std::string& nodeId) {
    // A second node under the same id would take the first one's place in the map, and the first
    // to leave would remove the other's entry.
    if (nodes_.count(nodeId) != 0) throw std::logic_error("a presence node id given twice");
    auto node = std::make_unique<Node>(*this, nodeId);
    nodes_[nodeId] = node.get();
    return node;
}

}  // namespace tavorin
