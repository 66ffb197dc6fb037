#pragma once
// One client connection of the node as the operations see it: an identity for the node's
// run, notices queued behind everything queued before them, and tasks that run when the
// connection ends. Every member is for the I/O thread only.

#include "protocol/ServiceWire.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tavorin::server {

class ServiceSession {
public:
    virtual ~ServiceSession() = default;

    // Unique among the connections of one run of the node; never 0.
    virtual std::uint64_t Id() const = 0;
    // Queues a notice of `topic`; frames leave in the order they were queued.
    virtual void Notify(std::string topic, WireValue content) = 0;
    // Runs `task` once when the connection ends, for whatever reason; tasks run in the order
    // they were added. A connection that has ended already runs nothing.
    virtual void OnClosed(std::function<void()> task) = 0;
    // Ends the connection (its close tasks run before this returns).
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The address the connection came from ("203.0.113.7"), for the sign-in throttle; empty
    // when unknown.
    virtual std::string PeerAddress() const { return {}; }
};

}  // namespace tavorin::server
