#pragma once
// The chat and presence service as the game uses it: one session per signed-in player,
// authenticated with the player id and the realtime token the player-data backend issued;
// public channels to subscribe to, the player's own status, the statuses of the users the
// player registers, and private messages addressed by user id. The service stamps each
// private message with the sender's authenticated id: the sender is never a field the
// sending client chooses.
//
// Reports arrive only inside Service(), which the client calls once a frame, on the main
// thread; a call made before Connect() or after a disconnect is refused (false) and nothing is
// sent. One ChatClient is one connection: after OnChatDisconnected the object stays
// disconnected, and a new session is a new object (ChatClientFactory).

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {

// Status numbers of the presence service.
namespace chat_status {
inline constexpr int kOffline = 0;
inline constexpr int kInvisible = 1;
inline constexpr int kOnline = 2;
inline constexpr int kAway = 3;
inline constexpr int kDoNotDisturb = 4;
inline constexpr int kLookingForGroup = 5;
inline constexpr int kPlaying = 6;
}  // namespace chat_status

struct ChatAuthentication {
    std::string userId;  // the player id ("username" of the custom authentication)
    std::string token;   // the realtime token ("Token")
};

class ChatListener {
public:
    virtual ~ChatListener() = default;
    virtual void OnChatConnected() {}
    // One result per channel asked for, in the order asked.
    virtual void OnChatSubscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) {}
    virtual void OnChatStatusUpdate(const std::string& userId, int status, bool gotMessage,
                                    const std::string& message) {}
    // `sender` is the id the service authenticated; `channelName` names the conversation.
    virtual void OnPrivateMessage(const std::string& sender, const std::string& message,
                                  const std::string& channelName) {}
    // The connection is gone (refused authentication, lost, or closed by Disconnect).
    virtual void OnChatDisconnected(const std::string& reason) {}
};

class ChatClient {
public:
    virtual ~ChatClient() = default;
    // Starts connecting; OnChatConnected or OnChatDisconnected follows inside a later Service().
    virtual bool Connect(const std::string& applicationId, const std::string& applicationVersion,
                         const ChatAuthentication& authentication) = 0;
    // Dispatches the reports that arrived since the last call to the listener and sends what
    // was queued.
    virtual void Service() = 0;
    virtual bool Subscribe(const std::vector<std::string>& channels) = 0;
    virtual bool SetOnlineStatus(int status) = 0;
    // The users whose status changes are reported (each one's current status is reported
    // once at once).
    virtual bool AddFriends(const std::vector<std::string>& userIds) = 0;
    virtual bool SendPrivateMessage(const std::string& targetUserId, const std::string& message) = 0;
    virtual void Disconnect() = 0;
    virtual bool IsConnected() const = 0;
};

// A new chat session reporting to `listener`, which outlives it.
using ChatClientFactory = std::function<std::unique_ptr<ChatClient>(ChatListener& listener)>;

}  // namespace tavorin
