#pragma once
// The chat client of the in-process service: one PresenceHub session, driven directly. What
// the hub reports is queued and handed to the listener only inside Service(), in order. The
// hub must outlive the client.
//
// Requests go to the hub at once; one the hub refuses (not connected yet, a status out of
// range) answers false. Once the disconnection has been delivered the client stays
// disconnected and refuses everything.

#include "platform/ChatClient.h"
#include "services/PresenceHub.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {

class LocalChatClient final : public ChatClient {
public:
    LocalChatClient(PresenceHub& hub, ChatListener& listener);
    // Leaves the service (the user goes offline unless another session of it remains);
    // reports not yet delivered are dropped.
    ~LocalChatClient() override;
    LocalChatClient(const LocalChatClient&) = delete;
    LocalChatClient& operator=(const LocalChatClient&) = delete;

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

    // The session may be asked: connecting or connected, and no disconnection on its way.
    bool Open() const { return (state_ == State::Connecting || state_ == State::Connected) && !ending_; }

    PresenceHub& hub_;
    ChatListener& listener_;
    PresenceHub::SessionId session_ = 0;
    State state_ = State::Idle;
    bool ending_ = false;  // a disconnection is queued
    std::deque<ChatReport> inbox_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
