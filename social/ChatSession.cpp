/*
 * Keeps one chat client alive by polling: Frame services it, and the client reports back through
 * the listener methods during that call. A successful connection leads to the subscription, and
 * that to the online status and the friends' registration. A lost client is only parked and
 * flagged by the callback; Frame then frees it and decides when Connect may run again. This split
 * keeps a client from being destroyed while its own Service() is still on the stack.
 */
#include "social/ChatSession.h"

#include "accounts/PlayerSession.h"
#include "platform/Log.h"
#include "platform/TextEscape.h"

#include <algorithm>

namespace tavorin {

std::string EncodeInvitation(std::string_view name, std::string_view feeAndRoom) {
    std::string safeName(name);
    // With the name "A;B" and "10;R7" the text becomes "INVITE_TO_PLAY_PRIVATE;A,B;10;R7".
    std::replace(safeName.begin(), safeName.end(), ';', ',');
    std::string text(kInvitationMarker);
    text += ';';
    text += safeName;
    text += ';';
    text += feeAndRoom;
    return text;
}

std::optional<ChatInvitation> DecodeInvitation(std::string_view text) {
    // The marker may stand anywhere; text in front of it is ignored.
    const std::size_t marker = text.find(kInvitationMarker);
    if (marker == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(marker + kInvitationMarker.size());
    if (rest.empty() || rest.front() != ';') return std::nullopt;
    rest.remove_prefix(1);
    // Cutting from the right keeps stray semicolons in the name: "A;B;10;R7" is cut at 6 and then
    // at 3, giving name "A;B", fee 10 and room "R7".
    const std::size_t roomCut = rest.rfind(';');
    if (roomCut == std::string_view::npos) return std::nullopt;
    const std::size_t feeCut = rest.substr(0, roomCut).rfind(';');
    if (feeCut == std::string_view::npos) return std::nullopt;
    const auto fee = ParseInt32(rest.substr(feeCut + 1, roomCut - feeCut - 1));
    const std::string_view room = rest.substr(roomCut + 1);
    // A negative or unreadable fee or an empty room rejects the message, but an empty name passes.
    if (!fee || *fee < 0 || room.empty()) return std::nullopt;
    ChatInvitation invitation;
    invitation.name = std::string(rest.substr(0, feeCut));
    invitation.fee = *fee;
    invitation.room = std::string(room);
    return invitation;
}

ChatSession::ChatSession(ChatSessionPorts ports) : ports_(std::move(ports)) {}

ChatSession::~ChatSession() { Stop(); }

void ChatSession::Start(const std::string& playerId, const std::string& token) {
    // This also forgets the registered friends, so RegisterFriends has to be called after Start,
    // not before it.
    Stop();
    if (!ports_.factory) return;
    playerId_ = playerId;
    token_ = token;
    running_ = true;
    quickRetryUsed_ = false;
    attempts_ = 0;
    frame_ = ports_.scheduler.OnFrame([this](double) { Frame(); });
    Connect();
}

void ChatSession::Stop() {
    ports_.scheduler.Cancel(frame_);
    frame_ = 0;
    running_ = false;
    reconnectDue_ = false;
    // Dropped without a goodbye: the service notices the closed connection itself. Stopped
    // from inside the client's own Service() (a report's consequence), the client goes once
    // that call has returned.
    if (servicing_) {
        // The check matters when the client has just reported its end and already sits in
        // retired_: moving an empty client_ over it would destroy it inside its own Service().
        if (client_) retired_ = std::move(client_);
    } else {
        client_.reset();
        retired_.reset();
    }
    token_.clear();
    // Otherwise the next user's session would register this user's friends.
    registered_.clear();
}

void ChatSession::Connect() {
    reconnectDue_ = false;
    // Negative means this attempt has not connected yet, so its failure cannot count as a session
    // that worked.
    connectedAt_ = -1;
    lastAttempt_ = ports_.scheduler.Now();
    ++attempts_;
    client_ = ports_.factory(*this);
    // A factory that yields no client is retried under the same timing as a lost connection.
    if (!client_) {
        reconnectDue_ = true;
        return;
    }
    if (!client_->Connect(ports_.applicationId, ports_.applicationVersion, {playerId_, token_})) {
        ports_.log.Write("Chat connection refused");
        retired_ = std::move(client_);
        reconnectDue_ = true;
    }
}

void ChatSession::Frame() {
    if (!running_) return;
    // Service() is called through a local pointer because a callback may move client_ away
    // meanwhile.
    if (ChatClient* client = client_.get()) {
        servicing_ = true;
        client->Service();
        servicing_ = false;
    }
    retired_.reset();
    // Tested again because Service() may have led to Stop().
    if (!running_ || !reconnectDue_) return;
    const double now = ports_.scheduler.Now();
    // If the first attempt fails at once, the next frame tries again. If that second attempt
    // starts at 0.1 s and fails too, the third waits until 5.1 s.
    if (!quickRetryUsed_) {
        quickRetryUsed_ = true;
        Connect();
    } else if (now - lastAttempt_ >= kRetrySeconds) {
        Connect();
    }
}

bool ChatSession::challengeFriend(const std::string& friendId, const std::string& feeAndRoom) {
    if (!client_ || !client_->IsConnected() || friendId.empty()) return false;
    const std::string name = ports_.session.nameMy.value_or(playerId_);
    return client_->SendPrivateMessage(friendId, EncodeInvitation(name, feeAndRoom));
}

bool ChatSession::RegisterFriends(const std::vector<std::string>& ids) {
    // Remembered before the connection is checked, so ids given while offline are not lost:
    // OnChatSubscribed registers them later, although this call returns false.
    for (const std::string& id : ids) {
        if (std::find(registered_.begin(), registered_.end(), id) == registered_.end()) registered_.push_back(id);
    }
    if (!client_ || !client_->IsConnected() || ids.empty()) return false;
    return client_->AddFriends(ids);
}

void ChatSession::OnChatConnected() {
    connectedAt_ = ports_.scheduler.Now();
    if (client_) client_->Subscribe({std::string(kInvitationsChannel)});
}

void ChatSession::OnChatSubscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) {
    (void)channels;
    (void)results;
    // The subscription results are not consulted; the status and the friends are sent either way.
    if (!client_) return;
    client_->SetOnlineStatus(chat_status::kOnline);
    // A new connection knows none of the friends an earlier one registered.
    if (!registered_.empty()) client_->AddFriends(registered_);
}

void ChatSession::OnChatStatusUpdate(const std::string& userId, int status, bool, const std::string&) {
    auto& statuses = ports_.session.friendsStatuses;
    const auto found = std::find_if(statuses.begin(), statuses.end(), [&](const std::vector<std::string>& pair) {
        return !pair.empty() && pair[0] == userId;
    });
    if (found != statuses.end()) {
        // Makes sure a second field exists even if the stored entry held only the id.
        found->resize(2);
        (*found)[1] = std::to_string(status);
    } else {
        statuses.push_back({userId, std::to_string(status)});
    }
    if (statusScreen_) statusScreen_(status, userId);
}

void ChatSession::OnPrivateMessage(const std::string& sender, const std::string& message, const std::string&) {
    if (sender.empty() || sender == playerId_) return;
    auto invitation = DecodeInvitation(message);
    if (!invitation) return;
    invitation->senderId = sender;
    if (invitations_) invitations_(*invitation);
}

void ChatSession::OnChatDisconnected(const std::string& reason) {
    ports_.log.Write("Chat disconnected: " + reason);
    // After Stop() a late report must not schedule a reconnection.
    if (!running_) return;
    const double now = ports_.scheduler.Now();
    // A session that worked for a while earns the quick retry again.
    if (connectedAt_ >= 0 && now - connectedAt_ >= kRetrySeconds) quickRetryUsed_ = false;
    // Reported from inside the client's Service(): the client goes after that call returns.
    retired_ = std::move(client_);
    reconnectDue_ = true;
}

}  // namespace tavorin
