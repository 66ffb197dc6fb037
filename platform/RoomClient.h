#pragma once
// The realtime room service as the game sees it: connect with custom authentication and a
// game version, the default lobby and its room list, rooms found by their lobby properties
// or by name, the players of the current room with their actor numbers and the master
// client, and small events between the members of a room.
//
// Every answer and notification reaches the listeners on a later step of the main loop,
// never inside the call that asked, and in the order the service produced them. What the
// client reads about its lobby and room (RoomList, CurrentRoom, LocalActorNumber) is the
// state as last delivered, so a listener never sees a room that already holds a player
// whose "player entered" notification is still on its way.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tavorin {

// One value of a room property or of an event's content: nothing, a 32-bit integer or a text.
using RoomProperty = std::variant<std::monostate, std::int32_t, std::string>;
using RoomProperties = std::map<std::string, RoomProperty>;

// The largest table a room can hold; a maximum of 0 means "no limit".
inline constexpr int kRoomMaxPlayersLimit = 16;

struct RoomOptions {
    int maxPlayers = 0;  // 0 = no limit, otherwise 1..kRoomMaxPlayersLimit
    bool isOpen = true;
    bool isVisible = true;
    // A property whose value is nothing is not stored.
    RoomProperties customProperties;
    // The keys that the lobby lists and that random matchmaking may filter on.
    std::vector<std::string> lobbyProperties;
};

struct RoomPlayer {
    int actorNumber = 0;   // 1 for the room's first member, then growing; never reused in a room
    std::string nickname;  // what the other members see (the player id in this game)
    std::string userId;    // the authenticated player id; the nickname is the client's own choice
    bool operator==(const RoomPlayer&) const = default;
};

// A room as the lobby lists it.
struct RoomInfo {
    std::string name;
    RoomProperties properties;  // lobby-visible properties only
    int playerCount = 0;
    int maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    bool operator==(const RoomInfo&) const = default;
};

// The current room as its members see it.
struct RoomSnapshot {
    std::string name;
    RoomProperties properties;  // every custom property
    std::vector<std::string> lobbyProperties;
    int maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    std::vector<RoomPlayer> players;  // ordered by actor number
    int masterActorNumber = 0;

    int PlayerCount() const { return static_cast<int>(players.size()); }
    const RoomPlayer* FindPlayer(int actorNumber) const;
    // The property under `key`, or nothing when the room has none.
    RoomProperty Property(const std::string& key) const;
};

// Custom authentication: "username" is the player id, "Token" the token the player store
// issued for it. The user id must be the same player id.
struct RoomAuthentication {
    std::string userId;
    std::string username;
    std::string token;
};

enum class DisconnectCause {
    ClientDisconnect,       // the client asked to disconnect
    AuthenticationRefused,  // the token does not check out for the player id
    BackgroundTimeout,      // the app stayed in the background longer than its keep-alive time
    ConnectionLost,         // the connection to the service broke, went silent, or its node went down
};
const char* DisconnectCauseText(DisconnectCause cause);

// What a request came to at once. A refused request changes nothing; when the operation has
// a failure notification (join random, create, join), that notification follows as well.
struct RoomRequest {
    bool accepted = true;
    std::string refusal;
    // An event the service answered the request with for its sender alone (a value it drew
    // for a roll the sender asked for). The room client delivers it to its listeners as an
    // event from the service (no member's actor number), after everything received before.
    struct Event {
        std::uint8_t code = 0;
        RoomProperty content;
    };
    std::optional<Event> answer;

    static RoomRequest Accepted() { return {}; }
    static RoomRequest Refused(std::string why) { return {false, std::move(why), std::nullopt}; }
    explicit operator bool() const { return accepted; }
};

// Every notification of the service. Listeners override what they use.
class RoomListener {
public:
    virtual ~RoomListener() = default;
    virtual void OnConnectedToMaster() {}
    virtual void OnJoinedLobby() {}
    virtual void OnLeftLobby() {}
    virtual void OnRoomListUpdate(const std::vector<RoomInfo>& rooms) {}
    virtual void OnJoinRandomFailed(const std::string& message) {}
    virtual void OnCreatedRoom() {}
    virtual void OnCreateRoomFailed(const std::string& message) {}
    virtual void OnJoinedRoom() {}
    virtual void OnJoinRoomFailed(const std::string& message) {}
    virtual void OnPlayerEnteredRoom(const RoomPlayer& player) {}
    virtual void OnPlayerLeftRoom(const RoomPlayer& player) {}
    virtual void OnMasterClientSwitched(const RoomPlayer& newMaster) {}
    virtual void OnRoomUpdated() {}  // open/visible flags or a nickname changed
    virtual void OnLeftRoom() {}
    virtual void OnDisconnected(DisconnectCause cause) {}
    virtual void OnEvent(std::uint8_t code, const RoomProperty& content, int senderActorNumber) {}
};

class RoomClient {
public:
    virtual ~RoomClient() = default;

    // Every registered listener sees every notification. A listener removed while
    // notifications are being delivered gets none after its removal.
    virtual void AddListener(RoomListener& listener) = 0;
    virtual void RemoveListener(RoomListener& listener) = 0;

    // Answer: connected to master, or disconnected with the cause. Only clients with the
    // same game version meet: rooms, lobby and matchmaking are separate per version.
    virtual RoomRequest Connect(const RoomAuthentication& auth, const std::string& gameVersion) = 0;
    // Leaves the room (the others see the player leave); answer: disconnected.
    virtual RoomRequest Disconnect() = 0;
    // The name the other members see; empty means the user id.
    virtual void SetNickname(const std::string& nickname) = 0;
    virtual const std::string& Nickname() const = 0;

    virtual RoomRequest JoinLobby() = 0;
    virtual RoomRequest LeaveLobby() = 0;
    // Joins an open, visible, not full room of any maximum whose lobby-visible properties
    // equal each expected one; answer: joined room or random join failed.
    virtual RoomRequest JoinRandomRoom(const RoomProperties& expected) = 0;
    // No name: the service assigns a unique one. Answer: created room then joined room, or
    // create failed.
    virtual RoomRequest CreateRoom(const std::optional<std::string>& name, const RoomOptions& options) = 0;
    // Joins an open, not full room by name, visible or not; answer: joined room or join failed.
    virtual RoomRequest JoinRoom(const std::string& name) = 0;
    // Answer: left room, then connected to master (the lobby must be joined again).
    virtual RoomRequest LeaveRoom() = 0;
    virtual RoomRequest SetRoomOpen(bool open) = 0;
    virtual RoomRequest SetRoomVisible(bool visible) = 0;
    // Reliable, to every other member of the room, in the order sent; never back to the
    // sender. Refused outside a room: the event is lost.
    virtual RoomRequest RaiseEvent(std::uint8_t code, const RoomProperty& content) = 0;

    // How long the connection survives while the app is in the background (seconds).
    virtual RoomRequest SetKeepAliveInBackground(double seconds) = 0;
    virtual void SetInBackground(bool inBackground) = 0;

    virtual bool IsConnected() const = 0;
    virtual bool InLobby() const = 0;
    // The lobby's room list as last delivered (empty outside the lobby).
    virtual const std::vector<RoomInfo>& RoomList() const = 0;
    // The current room as last delivered; null outside a room.
    virtual const RoomSnapshot* CurrentRoom() const = 0;
    // 0 outside a room.
    virtual int LocalActorNumber() const = 0;

    bool InRoom() const { return CurrentRoom() != nullptr; }
    int MasterClientActorNumber() const;  // 0 outside a room
    bool IsMasterClient() const;
};

}  // namespace tavorin
