#pragma once
// The chat client of tavorin-services: one ServiceConnection is one chat session on a node.
// The node's "chat" notices, the connect's failure and the loss of the connection are queued
// as they arrive and handed to the listener only inside Service(), in order.
//
// Connect opens the connection to the configured node and authenticates on it with the
// player id and realtime token; the node checks the token before the session exists, so the
// requests made meanwhile wait for the connect's answer and go out after it. A request
// answers true when it was sent (or is waiting for the connect's answer) and false when the
// session cannot take it: before Connect, after Disconnect, after the disconnection. What the
// node refuses later changes nothing and is not told.
//
// One client is one attempt: a refused token, a node that does not answer and a lost
// connection are each told once as the disconnection, and the client never connects again by
// itself (a dead service is not asked again and again; the owner decides when a new client
// tries).

#include "platform/ChatClient.h"
#include "platform/Scheduler.h"
#include "platform/net/ServiceConnection.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {

class NetChatClient final : public ChatClient {
public:
    static constexpr const char* kConnectionLostReason = "The connection to the chat service was lost";

    // `address`: the node's WebSocket address (ws://host:port or wss://host:port).
    NetChatClient(Scheduler& scheduler, std::string address, ChatListener& listener, ServiceTiming timing = {});
    // Closes the connection (the node ends the session); nothing more is delivered.
    ~NetChatClient() override;
    NetChatClient(const NetChatClient&) = delete;
    NetChatClient& operator=(const NetChatClient&) = delete;

    bool Connect(const std::string& applicationId, const std::string& applicationVersion,
                 const ChatAuthentication& authentication) override;
    void Service() override;
    bool Subscribe(const std::vector<std::string>& channels) override;
    bool SetOnlineStatus(int status) override;
    bool AddFriends(const std::vector<std::string>& userIds) override;
    bool SendPrivateMessage(const std::string& targetUserId, const std::string& message) override;
    void Disconnect() override;
    bool IsConnected() const override { return state_ == State::Connected; }

private:
    enum class State { Idle, Connecting, Connected, Ended };

    template <class Arguments>
    bool Send(const Arguments& arguments);
    bool Open() const { return (state_ == State::Connecting || state_ == State::Connected) && !ending_; }
    void Notice(const WireValue& content);
    // Queues the end of the session with `reason` (once).
    void End(const std::string& reason);

    Scheduler& scheduler_;
    const std::string address_;
    ChatListener& listener_;
    const ServiceTiming timing_;
    std::unique_ptr<ServiceConnection> connection_;
    State state_ = State::Idle;
    bool ending_ = false;  // the end is queued
    bool connectAnswered_ = false;
    std::vector<std::function<void()>> held_;  // requests waiting for the connect's answer
    std::deque<calls::ChatNotice> inbox_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
