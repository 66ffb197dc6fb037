/*
 * Runs one chat session as a state machine between a service connection, which reports through
 * callbacks, and a listener, which is called only from Service(). Connect moves Idle to
 * Connecting; Notice and End turn what arrives into entries of inbox_; Service drains that queue,
 * moves the state on and calls the listener. Requests pass through Send, which parks them in held_
 * until the connect is answered. ending_ stops new requests as soon as an end is asked for or
 * queued, while state_ becomes Ended only when Service delivers it.
 */
#include "platform/net/NetChatClient.h"

#include <utility>

namespace tavorin {

NetChatClient::NetChatClient(Scheduler& scheduler, std::string address, ChatListener& listener, ServiceTiming timing)
    : scheduler_(scheduler), address_(std::move(address)), listener_(listener), timing_(timing) {}

NetChatClient::~NetChatClient() {
    alive_.reset();
    // Closed by hand while the queues still exist: members die in reverse order of declaration, so
    // inbox_ and held_ would otherwise be gone before the connection.
    connection_.reset();
}

bool NetChatClient::Connect(const std::string&, const std::string&, const ChatAuthentication& authentication) {
    if (state_ != State::Idle) return false;
    auto connection = std::make_unique<ServiceConnection>(scheduler_, timing_);
    connection->OnNotice(std::string(calls::kChatTopic), [this](const WireValue& content) { Notice(content); });
    connection->OnLost([this](const std::string&) { End(kConnectionLostReason); });
    // The connection is still a local here, so a failed Open destroys it and leaves the client
    // Idle, and Connect may be called again.
    if (const Outcome opened = connection->Open(address_); !opened) return false;
    connection_ = std::move(connection);
    state_ = State::Connecting;
    connection_->Call(
        calls::ChatConnect{authentication.userId, authentication.token},
        [this](const calls::Empty&) {
            connectAnswered_ = true;
            std::vector<std::function<void()>> held;
            // Sent in the order asked: Subscribe and then SetOnlineStatus made right after Connect
            // wait as the first and second entry and go out that way.
            held.swap(held_);
            for (const auto& send : held) send();
        },
        [this](const ServiceReply& failure) {
            connectAnswered_ = true;
            held_.clear();
            // A refused token comes with the node's own disconnection notice; anything else
            // (the store unavailable, the connection gone) ends the session here.
            if (failure.error == kConnectionLost) {
                // OnLost may report the same loss; whichever comes second finds the end queued and
                // adds nothing.
                End(kConnectionLostReason);
            } else if (failure.error != wire_error::kRefused) {
                End(failure.message.empty() ? failure.error : failure.message);
            }
        });
    return true;
}

template <class Arguments>
bool NetChatClient::Send(const Arguments& arguments) {
    if (!Open() || !connection_ || !connection_->IsOpen()) return false;
    if (!connectAnswered_) {
        // The arguments are captured by copy because the caller's temporary is gone by the time
        // the connect is answered.
        held_.push_back([this, arguments] { connection_->Call(arguments, nullptr, nullptr); });
    } else {
        connection_->Call(arguments, nullptr, nullptr);
    }
    return true;
}

bool NetChatClient::Subscribe(const std::vector<std::string>& channels) { return Send(calls::ChatSubscribe{channels}); }
bool NetChatClient::SetOnlineStatus(int status) { return Send(calls::ChatSetStatus{status}); }
bool NetChatClient::AddFriends(const std::vector<std::string>& userIds) { return Send(calls::ChatAddFriends{userIds}); }
bool NetChatClient::SendPrivateMessage(const std::string& targetUserId, const std::string& message) {
    return Send(calls::ChatSendPrivate{targetUserId, message});
}

void NetChatClient::Disconnect() {
    // The node answers with the disconnection notice, which ends the session.
    if (Send(calls::ChatDisconnect{})) ending_ = true;
}

void NetChatClient::Notice(const WireValue& content) {
    calls::ChatNotice notice;
    if (!calls::ReadChatNotice(NoticeFrame(std::string(calls::kChatTopic), content), notice)) {
        // A node whose reports cannot be read has lost the session as far as we know.
        End(kConnectionLostReason);
        return;
    }
    if (state_ == State::Ended) return;
    if (notice.kind == calls::ChatNotice::Kind::Disconnected) {
        for (const calls::ChatNotice& queued : inbox_) {
            if (queued.kind == calls::ChatNotice::Kind::Disconnected) return;  // told already
        }
        ending_ = true;
    }
    inbox_.push_back(std::move(notice));
}

void NetChatClient::End(const std::string& reason) {
    if (state_ == State::Ended || state_ == State::Idle) return;
    for (const calls::ChatNotice& queued : inbox_) {
        if (queued.kind == calls::ChatNotice::Kind::Disconnected) return;  // told already
    }
    ending_ = true;
    calls::ChatNotice notice;
    notice.kind = calls::ChatNotice::Kind::Disconnected;
    notice.text = reason;
    inbox_.push_back(std::move(notice));
}

void NetChatClient::Service() {
    const std::weak_ptr<int> alive = alive_;
    while (!inbox_.empty() && !alive.expired()) {
        // Taken off the queue before the listener runs, so calls it makes back into the client
        // find the queue consistent. The local also keeps the strings handed to the listener valid
        // throughout the call.
        const calls::ChatNotice notice = std::move(inbox_.front());
        inbox_.pop_front();
        switch (notice.kind) {
            case calls::ChatNotice::Kind::Connected:
                if (state_ == State::Connecting) state_ = State::Connected;
                listener_.OnChatConnected();
                break;
            case calls::ChatNotice::Kind::Subscribed: listener_.OnChatSubscribed(notice.channels, notice.results); break;
            case calls::ChatNotice::Kind::StatusUpdate:
                listener_.OnChatStatusUpdate(notice.userId, notice.status, false, std::string());
                break;
            case calls::ChatNotice::Kind::PrivateMessage:
                listener_.OnPrivateMessage(notice.userId, notice.text, notice.channel);
                break;
            case calls::ChatNotice::Kind::Disconnected:
                // The state changes first, so a loss reported by Close finds Ended and queues
                // nothing. Notices that arrived behind the disconnection are dropped, which makes
                // it the last thing the listener hears.
                state_ = State::Ended;
                inbox_.clear();
                held_.clear();
                // The session is over: the connection has nothing more to carry.
                if (connection_) connection_->Close();
                listener_.OnChatDisconnected(notice.text);
                return;  // the listener may have destroyed this client
        }
    }
}

}  // namespace tavorin
