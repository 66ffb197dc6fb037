#pragma once
// The presence that every node of the chat service shares, as one node's PresenceHub needs
// it: the statuses of the users connected to the other nodes, this node's own users'
// statuses, and private messages to users whose sessions are on another node.
//
// Like the lobby (LobbyDirectory.h), each node keeps a local picture of the other nodes'
// statuses, read synchronously by its hub and changed only on the hub's thread; a change of
// the picture and a message from another node are told to the listener on that thread.
//
// InMemoryPresence is the presence inside one process: a hub without a directory is the only
// node of a presence of its own, and several hubs of one test process can share one as
// separate nodes.

#include <map>
#include <memory>
#include <set>
#include <string>

namespace tavorin {

class PresenceDirectory {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // The other nodes' status of `userId` changed in this node's picture.
        virtual void OnStatusElsewhere(const std::string& userId) = 0;
        // A private message from a session on another node to `target`.
        virtual void OnMessageElsewhere(const std::string& sender, const std::string& target,
                                        const std::string& message) = 0;
    };

    virtual ~PresenceDirectory() = default;

    // One listener at most; null removes it. Called on the hub's thread only.
    virtual void SetListener(Listener* listener) = 0;
    // The status of `userId` on the other nodes (chat_status numbers); kOffline when no other
    // node has a session of the user.
    virtual int StatusElsewhere(const std::string& userId) const = 0;
    // This node's status of `userId`; kOffline: the node has no session of the user any more.
    virtual void Publish(const std::string& userId, int status) = 0;
    // Hands a private message to the other nodes, for their sessions of `target`.
    virtual void SendElsewhere(const std::string& sender, const std::string& target, const std::string& message) = 0;
};

class InMemoryPresence {
public:
    InMemoryPresence() = default;
    ~InMemoryPresence();
    InMemoryPresence(const InMemoryPresence&) = delete;
    InMemoryPresence& operator=(const InMemoryPresence&) = delete;

    // A node of this presence. Destroying it is the node leaving: its users go offline on
    // every other node. It must not outlive the presence.
    std::unique_ptr<PresenceDirectory> AddNode(const std::string& nodeId);

private:
    class Node;
    friend class Node;

    std::map<std::string, Node*> nodes_;
};

}  // namespace tavorin
