/*
 * Drives one hub session for a chat listener. Requests go straight to the hub, while its reports
 * wait in inbox_ until Service() hands them on and moves state_ along. No lock guards these
 * members, so the hub's reports and the calls to this client have to come from one thread.
 */
#include "platform/local/LocalChatClient.h"

#include <utility>

namespace tavorin {

LocalChatClient::LocalChatClient(PresenceHub& hub, ChatListener& listener) : hub_(hub), listener_(listener) {
    session_ = hub_.OpenSession([this](ChatReport report) {
        // Called inside the hub's requests: only queues.
        if (report.kind == ChatReport::Kind::Disconnected) ending_ = true;
        inbox_.push_back(std::move(report));
    });
}

LocalChatClient::~LocalChatClient() {
    alive_.reset();
    hub_.CloseSession(session_);
}

bool LocalChatClient::Connect(const std::string&, const std::string&, const ChatAuthentication& authentication) {
    // Nothing sets state_ back to Idle, so a client connects once; after the end a new one is
    // needed.
    if (state_ != State::Idle) return false;
    state_ = State::Connecting;
    // Accepted or refused, the answer is a report delivered by Service().
    hub_.Connect(session_, authentication.userId, authentication.token);
    return true;
}

void LocalChatClient::Service() {
    const std::weak_ptr<int> alive = alive_;
    while (!inbox_.empty() && !alive.expired()) {
        const ChatReport report = std::move(inbox_.front());
        // Popped before the listener runs, so a nested Service() call goes on with the next report
        // instead of repeating this one.
        inbox_.pop_front();
        switch (report.kind) {
            case ChatReport::Kind::Connected:
                state_ = State::Connected;
                listener_.OnChatConnected();
                break;
            case ChatReport::Kind::Subscribed: listener_.OnChatSubscribed(report.channels, report.results); break;
            case ChatReport::Kind::StatusUpdate:
                listener_.OnChatStatusUpdate(report.userId, report.status, false, std::string());
                break;
            case ChatReport::Kind::PrivateMessage:
                listener_.OnPrivateMessage(report.userId, report.text, report.channel);
                break;
            case ChatReport::Kind::Disconnected:
                state_ = State::Ended;
                inbox_.clear();  // nothing after the end
                listener_.OnChatDisconnected(report.text);
                return;  // the listener may have destroyed this client
        }
    }
}

bool LocalChatClient::Subscribe(const std::vector<std::string>& channels) {
    // Open() is tested first, so a refused request does not reach the hub.
    return Open() && static_cast<bool>(hub_.Subscribe(session_, channels));
}

bool LocalChatClient::SetOnlineStatus(int status) { return Open() && static_cast<bool>(hub_.SetStatus(session_, status)); }

bool LocalChatClient::AddFriends(const std::vector<std::string>& userIds) {
    return Open() && static_cast<bool>(hub_.AddFriends(session_, userIds));
}

bool LocalChatClient::SendPrivateMessage(const std::string& targetUserId, const std::string& message) {
    return Open() && static_cast<bool>(hub_.SendPrivateMessage(session_, targetUserId, message));
}

void LocalChatClient::Disconnect() {
    if (!Open()) return;
    hub_.Disconnect(session_);
}

}  // namespace tavorin
