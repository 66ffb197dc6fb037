#pragma once
// The room service's semantics, free of any transport: sessions, the default lobby, rooms
// found by lobby properties or by name, actor numbers, the master client and its hand-over,
// events between members, and the background keep-alive.
//
// Synchronous and single-threaded. Every request returns at once; what the service tells a
// session goes into that session's outbox callback, in order, while the request runs. The
// outbox must only queue the message: the owner delivers it later, never from inside the
// hub, so one session's request never runs another session's game code.
//
// Sessions of different game versions live in separate worlds: their rooms, room lists and
// matchmaking never meet, and a room name is unique within one version.
//
// The hub is one node of the service. The lobby is shared with the other nodes through a
// LobbyDirectory: room lists show every node's visible rooms (a change on another node is
// sent to this node's lobby sessions when the directory reports it), and a random or named
// join that lands on a room held by another node answers RoomElsewhere with that node's
// address instead of joining; the other node then decides the join itself. A named create
// claims the name over all nodes first; when the directory cannot answer the claim at once,
// CreateRoom is accepted and its CreatedRoom or CreateRoomFailed follows on a later step (see
// LobbyDirectory.h). A hub built without a directory is the only node of a lobby of its own.

#include "platform/RoomClient.h"
#include "platform/Scheduler.h"
#include "protocol/RoomMessage.h"
#include "services/LobbyDirectory.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {

// What passes through the hub's rooms, for the services that follow matches (the wallet's
// check of entry fees and prizes). Called inside the hub's requests, after the room's state
// changed and before the request returns; an observer must not call back into the hub.
class RoomObserver {
public:
    virtual ~RoomObserver() = default;
    virtual void OnRoomCreated(const std::string& gameVersion, const std::string& room, const RoomOptions& options) {}
    virtual void OnMemberEntered(const std::string& gameVersion, const std::string& room, const RoomPlayer& player) {}
    virtual void OnMemberLeft(const std::string& gameVersion, const std::string& room, const RoomPlayer& player) {}
    // An event relayed to the room's other members; `sender` is the hub's own record of who sent it.
    virtual void OnEvent(const std::string& gameVersion, const std::string& room, const RoomPlayer& sender,
                         std::uint8_t code, const RoomProperty& content) {}
    // The room's last member left: the room is gone.
    virtual void OnRoomRemoved(const std::string& gameVersion, const std::string& room) {}
};

// Keeps the rules of what is played in the hub's rooms. Besides what an observer sees, it
// may complete a room's properties while the room is made, and it judges every event before
// the hub relays it: relayed as sent, consumed (it was meant for the services), or refused
// (the sender's request fails with the reason and no other member sees it). While it judges
// it may send events of its own, as the services: from actor number kServicesActor
// (rules/GameEvents.h), which no member has. Called inside the hub's requests, like an observer; it must not call back
// into the hub other than through the Post it is given.
class RoomReferee : public RoomObserver {
public:
    enum class Verdict { Relay, Consume, Refuse };
    struct Judgement {
        Verdict verdict = Verdict::Relay;
        std::string refusal;
    };
    class Post {
    public:
        virtual ~Post() = default;
        // To every member but the sender.
        virtual void ToOthers(std::uint8_t code, const RoomProperty& content) = 0;
        // To the sender alone, as the answer to its request (RoomRequest::answer); one at most.
        virtual void ToSender(std::uint8_t code, const RoomProperty& content) = 0;
    };

    virtual void OnCreating(const std::string& gameVersion, const std::string& room, RoomOptions& options) {}
    virtual Judgement Judge(const std::string& gameVersion, const std::string& room, const RoomPlayer& sender,
                            std::uint8_t code, const RoomProperty& content, Post& post) = 0;
};

class RoomHub : private LobbyDirectory::Listener {
public:
    using SessionId = std::uint64_t;  // 0 is never a session
    using Outbox = std::function<void(RoomMessage)>;
    // Says whether `token` was issued by the player store for `playerId`.
    using TokenCheck = std::function<bool(const std::string& playerId, const std::string& token)>;

    // Keep-alive of a session that never set one (seconds).
    static constexpr double kDefaultKeepAlive = 300.0;

    // The only node of a lobby of its own.
    RoomHub(Scheduler& scheduler, TokenCheck tokenCheck);
    // One node of the lobby `directory` shares; the directory must outlive the hub. Rooms the
    // hub still holds when it is destroyed are not withdrawn: the other nodes keep them until
    // the node leaves the lobby or is found dead.
    RoomHub(Scheduler& scheduler, TokenCheck tokenCheck, LobbyDirectory& directory);
    ~RoomHub() override;
    RoomHub(const RoomHub&) = delete;
    RoomHub& operator=(const RoomHub&) = delete;

    SessionId OpenSession(Outbox outbox);
    // Leaves the session's room (the others see the player leave); nothing more is sent to it.
    void CloseSession(SessionId session);

    RoomRequest Connect(SessionId session, const RoomAuthentication& auth, const std::string& gameVersion,
                        const std::string& nickname);
    RoomRequest Disconnect(SessionId session);
    RoomRequest SetNickname(SessionId session, const std::string& nickname);

    RoomRequest JoinLobby(SessionId session);
    RoomRequest LeaveLobby(SessionId session);
    RoomRequest JoinRandomRoom(SessionId session, const RoomProperties& expected);
    RoomRequest CreateRoom(SessionId session, const std::optional<std::string>& name, const RoomOptions& options);
    RoomRequest JoinRoom(SessionId session, const std::string& name);
    RoomRequest LeaveRoom(SessionId session);
    RoomRequest SetRoomOpen(SessionId session, bool open);
    RoomRequest SetRoomVisible(SessionId session, bool visible);
    RoomRequest RaiseEvent(SessionId session, std::uint8_t code, const RoomProperty& content);

    RoomRequest SetKeepAlive(SessionId session, double seconds);
    // A session that stays in the background longer than its keep-alive time is dropped.
    void SetInBackground(SessionId session, bool inBackground);

    // One observer at most; null removes it. It must outlive the hub or be removed first.
    void SetObserver(RoomObserver* observer) { observer_ = observer; }
    // One referee at most, the same way; it sees every room change before the observer does.
    void SetReferee(RoomReferee* referee) { referee_ = referee; }

    // For tests and the service's status: this node's rooms of one version, listed or not.
    std::vector<std::string> RoomNames(const std::string& gameVersion) const;

private:
    class ServicesPost;
    enum class Place { Disconnected, Master, Lobby, Room };

    struct Session {
        Outbox outbox;
        Place place = Place::Disconnected;
        std::string userId;
        std::string nickname;
        std::string version;
        std::string room;  // name of the room while place == Room
        int actorNumber = 0;
        double keepAlive = kDefaultKeepAlive;
        bool inBackground = false;
        double backgroundSince = 0;
        Scheduler::Handle dropTimer = 0;
        std::uint64_t pendingCreate = 0;  // a named create waiting for its claim (0: none)
    };

    // A named create whose claim is being asked.
    struct PendingCreate {
        SessionId session = 0;
        std::string version;
        std::string name;
        RoomOptions options;
    };

    struct Member {
        SessionId session = 0;
        RoomPlayer player;
    };

    struct Room {
        std::string name;
        std::uint64_t created = 0;  // the directory's creation stamp: random joins fill the oldest room first
        RoomOptions options;
        std::vector<Member> members;  // ordered by actor number
        int nextActorNumber = 1;
        bool Full() const;
    };

    using Rooms = std::map<std::string, Room>;  // by name, within one version

    Session* Find(SessionId session);
    Room* RoomOf(const Session& session);
    Rooms& RoomsOf(const std::string& version) { return worlds_[version]; }

    RoomRequest RefuseUnlessReady(const Session& session) const;
    RoomRequest Fail(Session& session, RoomMessage::Kind kind, std::string text);
    void Send(Session& session, RoomMessage message);
    void SendToMembers(const Room& room, const RoomMessage& message, SessionId except = 0);

    // Puts the session into the room as a new member and tells everyone; `created` adds the
    // created-room answer before the joined-room one.
    void Enter(SessionId id, Session& session, Room& room, bool created);
    // Takes the session out of its room, tells the others, hands the master role on and
    // removes an empty room. The session itself is told nothing here.
    void Withdraw(SessionId id, Session& session);
    void DropAfterBackground(SessionId id);
    void ArmDropTimer(SessionId id, Session& session);
    void DisarmDropTimer(Session& session);

    static RoomSnapshot Snapshot(const Room& room);
    // The room as the lobby sees it.
    LobbyRoom Entry(const Room& room) const;
    // Every room of `version` the lobby knows, this node's and the others'.
    std::vector<LobbyRoom> LobbyRooms(const std::string& version) const;
    std::vector<RoomInfo> ListFor(const std::string& version) const;
    // Sends the room list to the lobby sessions of `version` when it changed.
    void PublishRoomList(const std::string& version);
    // Tells the directory and this node's lobby sessions that the room changed.
    void Announce(const std::string& version, const Room& room);
    std::string UniqueRoomName(const std::string& version);
    bool NameInUse(const std::string& version, const std::string& name);
    // Makes the room and puts its creator in; the name is free (claimed when chosen).
    void MakeRoom(SessionId id, Session& session, const std::string& name, const RoomOptions& options);
    void FinishCreate(std::uint64_t pending, NameClaim claim);
    // Tells the session that `room` is held by `node` and where that node is reached.
    void SendElsewhere(Session& session, const LobbyRoom& room);

    void OnLobbyChanged(const std::string& gameVersion) override;

    Scheduler& scheduler_;
    TokenCheck tokenCheck_;
    std::unique_ptr<InMemoryLobby> ownLobby_;       // only for a hub without a directory
    std::unique_ptr<LobbyDirectory> ownDirectory_;  // its one node
    LobbyDirectory& directory_;
    // Claim answers that arrive after the hub is gone find this expired.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    RoomObserver* observer_ = nullptr;
    RoomReferee* referee_ = nullptr;
    SessionId nextSession_ = 1;
    std::uint64_t nextAssignedName_ = 1;
    std::uint64_t nextPendingCreate_ = 1;
    std::map<SessionId, Session> sessions_;
    std::map<std::uint64_t, PendingCreate> pendingCreates_;
    std::map<std::string, Rooms> worlds_;                       // by game version
    std::map<std::string, std::vector<RoomInfo>> published_;    // last list sent, by version
};

}  // namespace tavorin
