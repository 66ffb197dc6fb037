#pragma once
// The signed-in player's session with the chat and presence service: it connects with the
// player id and the realtime token once the token has arrived, subscribes to
// "invitationsChannel", sets the player's own status to online once subscribed, records every
// friend's reported status in the session record (in place, one pair per user in order of
// first report) and forwards it to the friends screen, sends invitations to private rooms and
// hands the ones received to the invitation dialog.
//
// The client is serviced once a frame while a session runs; Stop() (sign-out, switching the
// user) ends the servicing and drops the client.
//
// A lost connection is replaced by a new client: the first time at once, after that no
// connection attempt follows the previous one by less than kRetrySeconds, so a service that
// refuses or drops every session is not hammered. A session that stayed connected for
// kRetrySeconds counts as working: its loss reconnects at once again.
//
// Invitations: "INVITE_TO_PLAY_PRIVATE;<name>;<fee>;<room>". The sender replaces ";" in its
// name, and the receiver takes the last two fields as fee and room and everything between the
// marker and them as the name, so a name cannot shift the fields. The sender is the id the
// service authenticated; the player's own messages are ignored and a malformed one is dropped.
// The fee in the message is only shown: the room's own fee decides once the room is joined.

#include "platform/ChatClient.h"
#include "platform/Scheduler.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

class Log;
class PlayerSession;

struct ChatInvitation {
    std::string senderId;  // the id the service authenticated
    std::string name;      // the inviter's name as the message gives it
    int fee = 0;           // the fee the message announces (shown only)
    std::string room;
};

inline constexpr std::string_view kInvitationMarker = "INVITE_TO_PLAY_PRIVATE";
inline constexpr std::string_view kInvitationsChannel = "invitationsChannel";

// The invitation text for `name` and `feeAndRoom` ("<fee>;<room>").
std::string EncodeInvitation(std::string_view name, std::string_view feeAndRoom);
// The fields of an invitation text; none when it is not one or is malformed.
std::optional<ChatInvitation> DecodeInvitation(std::string_view text);

struct ChatSessionPorts {
    PlayerSession& session;
    Scheduler& scheduler;
    Log& log;
    ChatClientFactory factory;  // none: no chat session at all
    std::string applicationId;
    std::string applicationVersion;
};

class ChatSession final : public ChatListener {
public:
    static constexpr double kRetrySeconds = 5.0;

    explicit ChatSession(ChatSessionPorts ports);
    ~ChatSession() override;
    ChatSession(const ChatSession&) = delete;
    ChatSession& operator=(const ChatSession&) = delete;

    // connectToChat: a new client for `playerId` with `token`, serviced every frame from now.
    void Start(const std::string& playerId, const std::string& token);
    // Ends the session: no more servicing, no reconnection; the client is dropped.
    void Stop();
    bool Running() const { return running_; }
    ChatClient* client() const { return client_.get(); }

    // challengeFriend: sends the invitation with `feeAndRoom` to `friendId`. False when no
    // client is connected.
    bool challengeFriend(const std::string& friendId, const std::string& feeAndRoom);
    // Registers `ids` for status reports (the friends list does this after each fetch).
    bool RegisterFriends(const std::vector<std::string>& ids);

    // The friends screen's status update (status, user id); none while it is closed.
    void SetStatusScreen(std::function<void(int status, const std::string& userId)> update) {
        statusScreen_ = std::move(update);
    }
    // Where received invitations go (the invitation dialog).
    void SetInvitationSink(std::function<void(const ChatInvitation&)> sink) { invitations_ = std::move(sink); }

    // Connection attempts made since Start (the first one included).
    int Attempts() const { return attempts_; }

    // ChatListener.
    void OnChatConnected() override;
    void OnChatSubscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) override;
    void OnChatStatusUpdate(const std::string& userId, int status, bool gotMessage,
                            const std::string& message) override;
    void OnPrivateMessage(const std::string& sender, const std::string& message,
                          const std::string& channelName) override;
    void OnChatDisconnected(const std::string& reason) override;

private:
    void Frame();
    void Connect();

    ChatSessionPorts ports_;
    std::unique_ptr<ChatClient> client_;
    // A client that reported its end inside its own Service(): dropped on the next frame.
    std::unique_ptr<ChatClient> retired_;
    std::string playerId_;
    std::string token_;
    bool running_ = false;
    bool servicing_ = false;  // inside the client's Service()
    bool reconnectDue_ = false;
    bool quickRetryUsed_ = false;
    double lastAttempt_ = 0;
    double connectedAt_ = -1;
    int attempts_ = 0;
    std::vector<std::string> registered_;
    Scheduler::Handle frame_ = 0;
    std::function<void(int, const std::string&)> statusScreen_;
    std::function<void(const ChatInvitation&)> invitations_;
};

}  // namespace tavorin
