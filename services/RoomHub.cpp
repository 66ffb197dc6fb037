/*
 * Runs the rooms and the lobby of one node, kept apart by game version. A session moves between
 * four places, Disconnected, Master, Lobby and Room, and each request checks the place before it
 * changes anything. Rooms are made by MakeRoom, filled by Enter and emptied by Withdraw; these
 * keep the member list, the session's place, the referee, the observer and the lobby in step. The
 * directory adds the other nodes' rooms and grants room names, sometimes later, so a create may
 * wait in pendingCreates_. Going to the background starts a timer that drops the session once its
 * keep-alive time is over.
 */
#include "services/RoomHub.h"

#include "rules/GameEvents.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavorin {

namespace {

constexpr const char* kNotConnected = "Not connected to the room service";
constexpr const char* kAlreadyInRoom = "Already in a room";
constexpr const char* kNotInRoom = "Not in a room";
constexpr const char* kEmptyName = "Room name is empty";
constexpr const char* kNoMatch = "No match found";
constexpr const char* kUnknownRoom = "Game does not exist";
constexpr const char* kRoomClosed = "Game closed";
constexpr const char* kRoomFull = "Game full";
constexpr const char* kNameInUse = "A game with the specified id already exist.";
constexpr const char* kBadMaxPlayers = "Max players must be 0 (no limit) or 1 to 16";
constexpr const char* kEmptyKey = "Property keys must not be empty";
constexpr const char* kCreating = "A room is being created";
constexpr const char* kNameUnchecked = "The room name cannot be reserved now";
// The node of a hub without a directory: the only one, so it needs no name.
constexpr const char* kLocalNode = "";

RoomMessage Message(RoomMessage::Kind kind) {
    RoomMessage message;
    message.kind = kind;
    return message;
}

}  // namespace

bool RoomHub::Room::Full() const {
    // A maxPlayers of 0 means no limit, so such a room is never full; with 4, the fourth member
    // fills it.
    return options.maxPlayers > 0 && static_cast<int>(members.size()) >= options.maxPlayers;
}

RoomHub::RoomHub(Scheduler& scheduler, TokenCheck tokenCheck)
    : scheduler_(scheduler),
      tokenCheck_(std::move(tokenCheck)),
      ownLobby_(std::make_unique<InMemoryLobby>()),
      ownDirectory_(ownLobby_->AddNode(kLocalNode, "")),
      directory_(*ownDirectory_) {
    directory_.SetListener(this);
}

RoomHub::RoomHub(Scheduler& scheduler, TokenCheck tokenCheck, LobbyDirectory& directory)
    : scheduler_(scheduler), tokenCheck_(std::move(tokenCheck)), directory_(directory) {
    directory_.SetListener(this);
}

RoomHub::~RoomHub() {
    directory_.SetListener(nullptr);
    // The timers' callbacks hold a plain pointer to the hub, so none may stay scheduled after it.
    // Claims still waiting are covered by alive_ instead (see CreateRoom).
    for (auto& [id, session] : sessions_) DisarmDropTimer(session);
}

RoomHub::SessionId RoomHub::OpenSession(Outbox outbox) {
    const SessionId id = nextSession_++;
    sessions_[id].outbox = std::move(outbox);
    return id;
}

void RoomHub::CloseSession(SessionId id) {
    Session* session = Find(id);
    if (!session) return;
    DisarmDropTimer(*session);
    // Withdraw needs the session's place, version and room, so it runs before the erase. It tells
    // the remaining members but sends the leaving session nothing.
    Withdraw(id, *session);
    sessions_.erase(id);  // a pending create finds its session gone and gives its claim up
}

RoomHub::Session* RoomHub::Find(SessionId id) {
    const auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : &it->second;
}

RoomHub::Room* RoomHub::RoomOf(const Session& session) {
    // A room is found by version and name each time instead of through a stored pointer, so a
    // session never holds a pointer to a room that has been erased.
    if (session.place != Place::Room) return nullptr;
    Rooms& rooms = RoomsOf(session.version);
    const auto it = rooms.find(session.room);
    return it == rooms.end() ? nullptr : &it->second;
}

void RoomHub::Send(Session& session, RoomMessage message) {
    if (session.outbox) session.outbox(std::move(message));
}

void RoomHub::SendToMembers(const Room& room, const RoomMessage& message, SessionId except) {
    // The message is copied into each member's outbox. The list is walked directly, so an outbox
    // must only queue: a call back into the hub from it could change the members during the walk.
    for (const Member& member : room.members) {
        if (member.session == except) continue;
        if (Session* session = Find(member.session)) Send(*session, message);
    }
}

// A failed request is told twice: as a message in the session's outbox and as the refusal returned
// to the caller, both with the same text.
RoomRequest RoomHub::Fail(Session& session, RoomMessage::Kind kind, std::string text) {
    RoomMessage message = Message(kind);
    message.text = text;
    Send(session, std::move(message));
    return RoomRequest::Refused(std::move(text));
}

RoomRequest RoomHub::RefuseUnlessReady(const Session& session) const {
    // What remains is a session at the master or in the lobby with no create pending. Being in the
    // lobby is no obstacle, because Enter takes the session out of it.
    if (session.place == Place::Disconnected) return RoomRequest::Refused(kNotConnected);
    if (session.place == Place::Room) return RoomRequest::Refused(kAlreadyInRoom);
    if (session.pendingCreate != 0) return RoomRequest::Refused(kCreating);
    return RoomRequest::Accepted();
}

// --- connection -------------------------------------------------------------------------

RoomRequest RoomHub::Connect(SessionId id, const RoomAuthentication& auth, const std::string& gameVersion,
                             const std::string& nickname) {
    Session* session = Find(id);
    if (!session) return RoomRequest::Refused("Unknown session");
    if (session->place != Place::Disconnected) return RoomRequest::Refused("Already connected");

    // The user id may not name another player than the one the token was issued for.
    const bool sameUser = auth.userId.empty() || auth.userId == auth.username;
    const bool tokenOk = !auth.username.empty() && !auth.token.empty() && tokenCheck_ &&
                         tokenCheck_(auth.username, auth.token);
    // The client gets only the general cause: a wrong token, an empty name and a foreign user id
    // look the same. The session stays Disconnected and may try again.
    if (!sameUser || !tokenOk) {
        RoomMessage refused = Message(RoomMessage::Kind::Disconnected);
        refused.cause = DisconnectCause::AuthenticationRefused;
        Send(*session, std::move(refused));
        return RoomRequest::Refused(DisconnectCauseText(DisconnectCause::AuthenticationRefused));
    }

    session->place = Place::Master;
    session->userId = auth.username;
    session->nickname = nickname.empty() ? auth.username : nickname;
    session->version = gameVersion;
    Send(*session, Message(RoomMessage::Kind::ConnectedToMaster));
    // The app may have gone to the background before it connected, when ArmDropTimer had nothing
    // to drop. The time is still counted from that moment, not from this connect.
    if (session->inBackground) ArmDropTimer(id, *session);
    return RoomRequest::Accepted();
}

RoomRequest RoomHub::Disconnect(SessionId id) {
    Session* session = Find(id);
    if (!session || session->place == Place::Disconnected) return RoomRequest::Refused(kNotConnected);
    DisarmDropTimer(*session);
    // Withdraw comes before the place changes: RoomOf finds a room only for a session whose place
    // is Room, and the member would otherwise stay behind in it.
    Withdraw(id, *session);
    session->place = Place::Disconnected;
    // Forgetting the pending create makes FinishCreate treat its answer as belonging to nobody,
    // even if the session has connected again by then.
    session->pendingCreate = 0;
    RoomMessage message = Message(RoomMessage::Kind::Disconnected);
    message.cause = DisconnectCause::ClientDisconnect;
    Send(*session, std::move(message));
    return RoomRequest::Accepted();
}

RoomRequest RoomHub::SetNickname(SessionId id, const std::string& nickname) {
    Session* session = Find(id);
    if (!session || session->place == Place::Disconnected) return RoomRequest::Refused(kNotConnected);
    session->nickname = nickname.empty() ? session->userId : nickname;
    Room* room = RoomOf(*session);
    if (!room) return RoomRequest::Accepted();
    // The member holds its own copy of the player, from which snapshots and events are made, so
    // the name must change there as well as in the session.
    for (Member& member : room->members) {
        if (member.session == id) member.player.nickname = session->nickname;
    }
    RoomMessage updated = Message(RoomMessage::Kind::RoomUpdated);
    updated.room = Snapshot(*room);
    // Goes to all members, the renamed one included. The lobby is not told, since its entries
    // carry no nicknames.
    SendToMembers(*room, updated);
    return RoomRequest::Accepted();
}

// --- lobby ------------------------------------------------------------------------------

RoomRequest RoomHub::JoinLobby(SessionId id) {
    Session* session = Find(id);
    if (!session || session->place == Place::Disconnected) return RoomRequest::Refused(kNotConnected);
    if (session->place == Place::Lobby) return RoomRequest::Refused("Already in the lobby");
    if (session->place == Place::Room) return RoomRequest::Refused(kAlreadyInRoom);
    session->place = Place::Lobby;
    Send(*session, Message(RoomMessage::Kind::JoinedLobby));
    RoomMessage list = Message(RoomMessage::Kind::RoomListUpdate);
    // The newcomer gets the whole list at once; PublishRoomList sends only when the list changes
    // and would leave it waiting.
    list.rooms = ListFor(session->version);
    Send(*session, std::move(list));
    return RoomRequest::Accepted();
}

RoomRequest RoomHub::LeaveLobby(SessionId id) {
    Session* session = Find(id);
    if (!session || session->place == Place::Disconnected) return RoomRequest::Refused(kNotConnected);
    if (session->place != Place::Lobby) return RoomRequest::Refused("Not in the lobby");
    session->place = Place::Master;
    Send(*session, Message(RoomMessage::Kind::LeftLobby));
    return RoomRequest::Accepted();
}

LobbyRoom RoomHub::Entry(const Room& room) const {
    LobbyRoom entry;
    entry.name = room.name;
    entry.node = directory_.NodeId();
    entry.created = room.created;
    // Only properties named in lobbyProperties leave the room. With the keys "map" and "mode"
    // listed and the properties "map" and "seed" set, the entry carries the value of "map" alone,
    // while lobbyKeys still names both "map" and "mode".
    for (const std::string& key : room.options.lobbyProperties) {
        if (const auto it = room.options.customProperties.find(key); it != room.options.customProperties.end()) {
            entry.properties[key] = it->second;
        }
    }
    entry.lobbyKeys = room.options.lobbyProperties;
    entry.playerCount = static_cast<int>(room.members.size());
    entry.maxPlayers = room.options.maxPlayers;
    entry.isOpen = room.options.isOpen;
    entry.isVisible = room.options.isVisible;
    return entry;
}

// The rooms of all nodes for one version, hidden ones included: matchmaking reads this list
// directly, and ListFor drops the hidden ones for display.
std::vector<LobbyRoom> RoomHub::LobbyRooms(const std::string& version) const {
    std::vector<LobbyRoom> rooms;
    const auto world = worlds_.find(version);
    if (world != worlds_.end()) {
        for (const auto& [name, room] : world->second) rooms.push_back(Entry(room));
    }
    for (const auto& [name, room] : directory_.Elsewhere(version)) {
        // A name this node holds as well can only be a stale entry: this node's room counts.
        if (world == worlds_.end() || world->second.count(name) == 0) rooms.push_back(room);
    }
    // Own and foreign rooms were added one group after the other; sorting them together is what
    // lets JoinRandomRoom take the first match as the oldest.
    std::sort(rooms.begin(), rooms.end(), CreatedBefore);
    return rooms;
}

std::vector<RoomInfo> RoomHub::ListFor(const std::string& version) const {
    std::vector<RoomInfo> list;
    for (const LobbyRoom& room : LobbyRooms(version)) {
        if (room.isVisible) list.push_back(room.Info());
    }
    return list;
}

void RoomHub::PublishRoomList(const std::string& version) {
    std::vector<RoomInfo> list = ListFor(version);
    std::vector<RoomInfo>& last = published_[version];
    // Many changes do not show in the list, such as one to a hidden room, and then the lobby hears
    // nothing. For a version not published before, the comparison is with an empty list.
    if (list == last) return;
    last = list;
    for (auto& [id, session] : sessions_) {
        if (session.place != Place::Lobby || session.version != version) continue;
        RoomMessage message = Message(RoomMessage::Kind::RoomListUpdate);
        message.rooms = list;
        Send(session, std::move(message));
    }
}

void RoomHub::Announce(const std::string& version, const Room& room) {
    // The directory gets the room's new entry first, then the sessions in this node's lobby get
    // the new list. Changes to a room's members, openness or visibility must end here, or the
    // lobby keeps showing the old state.
    directory_.Publish(version, Entry(room));
    PublishRoomList(version);
}

void RoomHub::OnLobbyChanged(const std::string& gameVersion) { PublishRoomList(gameVersion); }

// --- rooms ------------------------------------------------------------------------------

RoomSnapshot RoomHub::Snapshot(const Room& room) {
    // Everything is copied, so a snapshot waiting in an outbox still shows the room as it was when
    // the message was made, even if the room has changed or gone since.
    RoomSnapshot snapshot;
    snapshot.name = room.name;
    snapshot.properties = room.options.customProperties;
    snapshot.lobbyProperties = room.options.lobbyProperties;
    snapshot.maxPlayers = room.options.maxPlayers;
    snapshot.isOpen = room.options.isOpen;
    snapshot.isVisible = room.options.isVisible;
    for (const Member& member : room.members) snapshot.players.push_back(member.player);
    // Members are kept in actor order, so the first is the one with the lowest number.
    snapshot.masterActorNumber = room.members.empty() ? 0 : room.members.front().player.actorNumber;
    return snapshot;
}

RoomRequest RoomHub::JoinRandomRoom(SessionId id, const RoomProperties& expected) {
    Session* session = Find(id);
    if (!session) return RoomRequest::Refused("Unknown session");
    if (RoomRequest ready = RefuseUnlessReady(*session); !ready) {
        return Fail(*session, RoomMessage::Kind::JoinRandomFailed, ready.refusal);
    }
    // Only lobby-visible properties take part in matchmaking; the oldest fitting room of any
    // node wins.
    for (const LobbyRoom& room : LobbyRooms(session->version)) {
        // Nothing between this test and Enter looks at the room again, so for a room on this node
        // Matches alone decides whether the session gets in.
        if (!room.Matches(expected)) continue;
        if (room.node != directory_.NodeId()) {
            if (directory_.AddressOf(room.node).empty()) continue;  // a node no one can reach
            SendElsewhere(*session, room);
            return RoomRequest::Accepted();
        }
        // The entry is a copy made from this node's own rooms a moment ago, so at() finds the room
        // itself.
        Enter(id, *session, RoomsOf(session->version).at(room.name), false);
        return RoomRequest::Accepted();
    }
    return Fail(*session, RoomMessage::Kind::JoinRandomFailed, kNoMatch);
}

void RoomHub::SendElsewhere(Session& session, const LobbyRoom& room) {
    // Only the message is sent: the text carries the node's address and the room field just the
    // name. The session keeps its place on this node and is not yet a member of anything.
    RoomMessage message = Message(RoomMessage::Kind::RoomElsewhere);
    message.text = directory_.AddressOf(room.node);
    message.room.name = room.name;
    Send(session, std::move(message));
}

bool RoomHub::NameInUse(const std::string& version, const std::string& name) {
    // Sees rooms that exist, here or in the directory's picture of the other nodes. A name that is
    // only being claimed does not show, so CreateRoom checks the pending creates itself.
    return RoomsOf(version).count(name) != 0 || directory_.Elsewhere(version).count(name) != 0;
}

std::string RoomHub::UniqueRoomName(const std::string& version) {
    // The node's id makes the name unique over all nodes without a claim; a player may still
    // have taken it by name.
    const std::string& node = directory_.NodeId();
    const std::string prefix = node.empty() ? std::string("room-") : "room-" + node + "-";
    std::string name;
    do {
        // The counter moves on with every try, so a taken name costs one step: with node "a" and
        // the counter at 7, "room-a-7" is tried first, then "room-a-8".
        name = prefix + std::to_string(nextAssignedName_++);
    } while (NameInUse(version, name));
    return name;
}

RoomRequest RoomHub::CreateRoom(SessionId id, const std::optional<std::string>& name, const RoomOptions& options) {
    Session* session = Find(id);
    if (!session) return RoomRequest::Refused("Unknown session");
    // Every refusal from here on also reaches the client as CreateRoomFailed; only an unknown
    // session has no outbox to tell.
    const auto fail = [&](std::string text) { return Fail(*session, RoomMessage::Kind::CreateRoomFailed, std::move(text)); };
    if (RoomRequest ready = RefuseUnlessReady(*session); !ready) return fail(ready.refusal);
    // A missing name asks the hub to choose one, while a name that is present but empty is an
    // error.
    if (name && name->empty()) return fail(kEmptyName);
    if (options.maxPlayers < 0 || options.maxPlayers > kRoomMaxPlayersLimit) return fail(kBadMaxPlayers);
    for (const auto& [key, value] : options.customProperties) {
        if (key.empty()) return fail(kEmptyKey);
    }
    for (const std::string& key : options.lobbyProperties) {
        if (key.empty()) return fail(kEmptyKey);
    }
    // A name made by the hub contains the node's id and needs no claim, so this room is always
    // made at once.
    if (!name) {
        MakeRoom(id, *session, UniqueRoomName(session->version), options);
        return RoomRequest::Accepted();
    }
    if (NameInUse(session->version, *name)) return fail(kNameInUse);
    // A claim is the node's, not the session's: a second create of a name still being
    // claimed here would share it.
    for (const auto& [pending, create] : pendingCreates_) {
        if (create.version == session->version && create.name == *name) return fail(kNameInUse);
    }

    const std::uint64_t pending = nextPendingCreate_++;
    // The directory either answers at once through the return value or returns nothing and calls
    // back later. The callback must not run before Claim has returned: the create is registered
    // only below, and FinishCreate ignores a number it does not know. The weak pointer lets an
    // answer that comes after the hub's end do nothing.
    const auto answer = directory_.Claim(
        session->version, *name, [this, weak = std::weak_ptr<int>(alive_), pending](NameClaim claim) {
            if (!weak.expired()) FinishCreate(pending, claim);
        });
    if (!answer) {
        // Until the answer comes, RefuseUnlessReady turns away further joins and creates of this
        // session, so it cannot be in another room when its own is made.
        session->pendingCreate = pending;
        pendingCreates_[pending] = PendingCreate{id, session->version, *name, options};
        return RoomRequest::Accepted();
    }
    if (*answer == NameClaim::Taken) return fail(kNameInUse);
    if (*answer == NameClaim::Unavailable) return fail(kNameUnchecked);
    MakeRoom(id, *session, *name, options);
    return RoomRequest::Accepted();
}

void RoomHub::FinishCreate(std::uint64_t pending, NameClaim claim) {
    const auto it = pendingCreates_.find(pending);
    if (it == pendingCreates_.end()) return;
    // Taken out of the map before anything else happens, so one pending create can be finished
    // only once.
    const PendingCreate create = std::move(it->second);
    pendingCreates_.erase(it);
    Session* session = Find(create.session);
    // Comparing the number as well as the session catches a client that disconnected, connected
    // again and perhaps started another create: the old answer must not make a room for the new
    // connection. A granted name is given back, or it would stay claimed without a room.
    if (!session || session->pendingCreate != pending) {
        // The session went or signed out meanwhile: nobody is left to make the room.
        if (claim == NameClaim::Granted) directory_.Release(create.version, create.name);
        return;
    }
    session->pendingCreate = 0;
    // While the claim was waiting, an unnamed create may have made a room of this very name here,
    // since UniqueRoomName does not look at pending creates. Without this check MakeRoom would
    // write over that room's options and enter its creator into it.
    if (claim == NameClaim::Granted && RoomsOf(create.version).count(create.name) != 0) claim = NameClaim::Taken;
    if (claim != NameClaim::Granted) {
        Fail(*session, RoomMessage::Kind::CreateRoomFailed, claim == NameClaim::Taken ? kNameInUse : kNameUnchecked);
        return;
    }
    MakeRoom(create.session, *session, create.name, create.options);
}

// Expects checked options and a name that is free on this node. The room has no members until
// Enter at the end, and it is first announced there, so the lobby never shows it empty.
void RoomHub::MakeRoom(SessionId id, Session& session, const std::string& name, const RoomOptions& options) {
    Room& room = RoomsOf(session.version)[name];
    room.name = name;
    room.created = directory_.NextCreationStamp();
    room.options = options;
    // The order matters to the referee: OnCreating sees the options before properties without a
    // value are removed, and OnRoomCreated sees what the room really starts with.
    if (referee_) referee_->OnCreating(session.version, name, room.options);
    std::erase_if(room.options.customProperties,
                  [](const auto& entry) { return std::holds_alternative<std::monostate>(entry.second); });
    if (referee_) referee_->OnRoomCreated(session.version, name, room.options);
    if (observer_) observer_->OnRoomCreated(session.version, name, room.options);
    Enter(id, session, room, true);
}

RoomRequest RoomHub::JoinRoom(SessionId id, const std::string& name) {
    Session* session = Find(id);
    if (!session) return RoomRequest::Refused("Unknown session");
    const auto fail = [&](std::string text) { return Fail(*session, RoomMessage::Kind::JoinRoomFailed, std::move(text)); };
    if (RoomRequest ready = RefuseUnlessReady(*session); !ready) return fail(ready.refusal);
    // The failure is chosen in a fixed order: empty name, then closed, then full. A room that is
    // both closed and full is reported as closed. Visibility is not asked, so a hidden room can be
    // joined by its name.
    if (name.empty()) return fail(kEmptyName);
    Rooms& rooms = RoomsOf(session->version);
    const auto it = rooms.find(name);
    if (it != rooms.end()) {
        if (!it->second.options.isOpen) return fail(kRoomClosed);
        if (it->second.Full()) return fail(kRoomFull);
        Enter(id, *session, it->second, false);
        return RoomRequest::Accepted();
    }
    // Another node's room: refused at once when the lobby already shows it closed or full,
    // otherwise the session is sent there and that node decides.
    const LobbyDirectory::Rooms& elsewhere = directory_.Elsewhere(session->version);
    const auto there = elsewhere.find(name);
    // A room whose node has no address is reported like one that does not exist, since the client
    // could not be sent there.
    if (there == elsewhere.end() || directory_.AddressOf(there->second.node).empty()) return fail(kUnknownRoom);
    if (!there->second.isOpen) return fail(kRoomClosed);
    if (there->second.Full()) return fail(kRoomFull);
    SendElsewhere(*session, there->second);
    return RoomRequest::Accepted();
}

// Does not check whether the room is open or has space; the callers do that first. Both joining
// and creating end here, so a creator becomes a member in the same way as anyone else.
void RoomHub::Enter(SessionId id, Session& session, Room& room, bool created) {
    if (session.place == Place::Lobby) Send(session, Message(RoomMessage::Kind::LeftLobby));

    Member member;
    member.session = id;
    // Numbers only count up and are not given again after someone leaves. Adding at the end
    // therefore keeps the members in actor order, on which the choice of the master rests.
    member.player.actorNumber = room.nextActorNumber++;
    member.player.nickname = session.nickname;
    member.player.userId = session.userId;
    room.members.push_back(member);
    session.place = Place::Room;
    session.room = room.name;
    session.actorNumber = member.player.actorNumber;

    // Taken after the member was added, so the newcomer finds itself in the player list. The same
    // state goes to everyone.
    const RoomSnapshot snapshot = Snapshot(room);
    // The creator gets two messages, CreatedRoom and then JoinedRoom; anyone else gets JoinedRoom
    // alone.
    if (created) {
        RoomMessage createdMessage = Message(RoomMessage::Kind::CreatedRoom);
        createdMessage.room = snapshot;
        createdMessage.player = member.player;
        Send(session, std::move(createdMessage));
    }
    RoomMessage joined = Message(RoomMessage::Kind::JoinedRoom);
    joined.room = snapshot;
    joined.player = member.player;
    Send(session, std::move(joined));

    RoomMessage entered = Message(RoomMessage::Kind::PlayerEntered);
    entered.room = snapshot;
    entered.player = member.player;
    SendToMembers(room, entered, id);
    if (referee_) referee_->OnMemberEntered(session.version, room.name, member.player);
    if (observer_) observer_->OnMemberEntered(session.version, room.name, member.player);
    // Comes after the session's place was set to Room, so the session that just left the lobby
    // gets no further room list.
    Announce(session.version, room);
}

// Takes the session out of its room, if it has one, and tells everyone but the session itself; the
// callers send it the message that fits their case. A session in the lobby or at the master keeps
// its place, so calling this without a room does no harm.
void RoomHub::Withdraw(SessionId id, Session& session) {
    // Looked up before the fields below are cleared, since the search needs the session's place
    // and room name.
    Room* room = RoomOf(session);
    session.room.clear();
    session.actorNumber = 0;
    if (session.place == Place::Room) session.place = Place::Master;
    if (!room) return;

    const auto it = std::find_if(room->members.begin(), room->members.end(),
                                 [id](const Member& member) { return member.session == id; });
    if (it == room->members.end()) return;
    // The first member is the master, so this must be read before the erase moves the next one to
    // the front.
    const bool wasMaster = it == room->members.begin();
    const RoomPlayer leaver = it->player;
    room->members.erase(it);
    if (referee_) referee_->OnMemberLeft(session.version, room->name, leaver);
    if (observer_) observer_->OnMemberLeft(session.version, room->name, leaver);

    // The last member takes the room with it. The room pointer is dead after the erase, so
    // everything below works with the copied name, and the directory, referee and observer hear of
    // the removal only once the room is gone.
    if (room->members.empty()) {
        const std::string name = room->name;  // the key must outlive the erase
        RoomsOf(session.version).erase(name);
        directory_.Remove(session.version, name);
        if (referee_) referee_->OnRoomRemoved(session.version, name);
        if (observer_) observer_->OnRoomRemoved(session.version, name);
        PublishRoomList(session.version);
        return;
    }
    // The snapshot already names the new master, in the PlayerLeft message too. If actor 1 leaves
    // a room of 1, 2 and 3, both messages show masterActorNumber 2, and MasterClientSwitched
    // follows PlayerLeft.
    const RoomSnapshot snapshot = Snapshot(*room);
    RoomMessage left = Message(RoomMessage::Kind::PlayerLeft);
    left.room = snapshot;
    left.player = leaver;
    SendToMembers(*room, left);
    if (wasMaster) {
        RoomMessage switched = Message(RoomMessage::Kind::MasterClientSwitched);
        switched.room = snapshot;
        switched.player = room->members.front().player;
        SendToMembers(*room, switched);
    }
    Announce(session.version, *room);
}

RoomRequest RoomHub::LeaveRoom(SessionId id) {
    Session* session = Find(id);
    if (!session || session->place != Place::Room) return RoomRequest::Refused(kNotInRoom);
    Withdraw(id, *session);
    Send(*session, Message(RoomMessage::Kind::LeftRoom));
    // Withdraw has put the session back at the master, and the client learns that as if it had
    // just connected: it may join or create again.
    Send(*session, Message(RoomMessage::Kind::ConnectedToMaster));
    return RoomRequest::Accepted();
}

RoomRequest RoomHub::SetRoomOpen(SessionId id, bool open) {
    Session* session = Find(id);
    Room* room = session ? RoomOf(*session) : nullptr;
    if (!room) return RoomRequest::Refused(kNotInRoom);
    // Setting the value the room already has is accepted but sends nothing, neither to the members
    // nor to the lobby.
    if (room->options.isOpen == open) return RoomRequest::Accepted();
    room->options.isOpen = open;
    RoomMessage updated = Message(RoomMessage::Kind::RoomUpdated);
    updated.room = Snapshot(*room);
    SendToMembers(*room, updated);
    Announce(session->version, *room);
    return RoomRequest::Accepted();
}

RoomRequest RoomHub::SetRoomVisible(SessionId id, bool visible) {
    Session* session = Find(id);
    Room* room = session ? RoomOf(*session) : nullptr;
    if (!room) return RoomRequest::Refused(kNotInRoom);
    // Hiding a room takes it off the published list only; its entry stays in the directory with
    // isVisible false, and its members stay in it.
    if (room->options.isVisible == visible) return RoomRequest::Accepted();
    room->options.isVisible = visible;
    RoomMessage updated = Message(RoomMessage::Kind::RoomUpdated);
    updated.room = Snapshot(*room);
    SendToMembers(*room, updated);
    Announce(session->version, *room);
    return RoomRequest::Accepted();
}

// What the referee sends while it judges an event: events from the services' actor number.
class RoomHub::ServicesPost final : public RoomReferee::Post {
public:
    // Made for a single Judge call. It keeps references to the hub and the room, so a referee must
    // not hold on to it after judging.
    ServicesPost(RoomHub& hub, const Room& room, SessionId sender) : hub_(hub), room_(room), sender_(sender) {}
    void ToOthers(std::uint8_t code, const RoomProperty& content) override {
        hub_.SendToMembers(room_, Event(code, content), sender_);
    }
    // The answer rides on the request's own reply: the sender is told without a message of
    // its own, one frame less on the network for every roll.
    void ToSender(std::uint8_t code, const RoomProperty& content) override { answer = RoomRequest::Event{code, content}; }

    // Holds one answer: if the referee calls ToSender twice for an event, the second replaces the
    // first.
    std::optional<RoomRequest::Event> answer;

private:
    static RoomMessage Event(std::uint8_t code, const RoomProperty& content) {
        RoomMessage event = Message(RoomMessage::Kind::Event);
        event.code = code;
        event.content = content;
        // Only the actor number is filled in; the nickname and user id stay at their defaults,
        // since no member stands behind the event.
        event.player.actorNumber = kServicesActor;
        return event;
    }
    RoomHub& hub_;
    const Room& room_;
    SessionId sender_;
};

RoomRequest RoomHub::RaiseEvent(SessionId id, std::uint8_t code, const RoomProperty& content) {
    Session* session = Find(id);
    Room* room = session ? RoomOf(*session) : nullptr;
    if (!room) return RoomRequest::Refused("Not in a room: the event is not sent");
    RoomMessage event = Message(RoomMessage::Kind::Event);
    event.code = code;
    event.content = content;
    // The sender is taken from the member list by session, so the client cannot name another
    // player as the source of its event.
    for (const Member& member : room->members) {
        if (member.session == id) event.player = member.player;
    }
    RoomRequest accepted = RoomRequest::Accepted();
    if (referee_) {
        ServicesPost post(*this, *room, id);
        // What the referee posts to the others is sent while it judges, so it arrives before the
        // event itself, and it stays sent even if the verdict is Refuse.
        const RoomReferee::Judgement judgement = referee_->Judge(session->version, room->name, event.player, code, content, post);
        // A refusal drops the answer collected in the post; the sender gets only the refusal text.
        if (judgement.verdict == RoomReferee::Verdict::Refuse) return RoomRequest::Refused(judgement.refusal);
        accepted.answer = std::move(post.answer);
        // A consumed event ends with the referee: the others and the observer do not get it, but
        // the sender still receives the answer.
        if (judgement.verdict == RoomReferee::Verdict::Consume) return accepted;
    }
    SendToMembers(*room, event, id);
    if (observer_) observer_->OnEvent(session->version, room->name, event.player, code, content);
    return accepted;
}

// Names the rooms this node holds, hidden and closed ones included; rooms of other nodes are not
// in it.
std::vector<std::string> RoomHub::RoomNames(const std::string& gameVersion) const {
    std::vector<std::string> names;
    if (const auto world = worlds_.find(gameVersion); world != worlds_.end()) {
        for (const auto& [name, room] : world->second) names.push_back(name);
    }
    return names;
}

// --- background keep-alive --------------------------------------------------------------

RoomRequest RoomHub::SetKeepAlive(SessionId id, double seconds) {
    Session* session = Find(id);
    if (!session) return RoomRequest::Refused("Unknown session");
    // NaN needs its own test because comparing it with 0 is false. Infinity passes and means that
    // the session is never dropped for being in the background.
    if (std::isnan(seconds) || seconds < 0) return RoomRequest::Refused("Keep-alive time must be 0 or more seconds");
    session->keepAlive = seconds;
    // A change while in the background counts from the moment the app went there.
    if (session->inBackground) ArmDropTimer(id, *session);
    return RoomRequest::Accepted();
}

void RoomHub::SetInBackground(SessionId id, bool inBackground) {
    Session* session = Find(id);
    // A repeated report of the same state is ignored; otherwise a second one would move
    // backgroundSince and lengthen the time the session is kept.
    if (!session || session->inBackground == inBackground) return;
    session->inBackground = inBackground;
    if (inBackground) {
        session->backgroundSince = scheduler_.Now();
        ArmDropTimer(id, *session);
    } else {
        DisarmDropTimer(*session);
    }
}

void RoomHub::ArmDropTimer(SessionId id, Session& session) {
    // The old timer is cancelled first, so a session has one drop timer at most and a changed
    // keep-alive time replaces the earlier one.
    DisarmDropTimer(session);
    if (session.place == Place::Disconnected || std::isinf(session.keepAlive)) return;
    // What is left of the keep-alive time, counted from the move to the background. In the
    // background since 100 with 60 seconds allowed, a call at 130 leaves 100 + 60 - 130 = 30
    // seconds. If the time is cut to 20, the result is -10 and becomes 0.
    const double delay = std::max(0.0, session.backgroundSince + session.keepAlive - scheduler_.Now());
    // The callback keeps the id and not the session, and looks it up again when it runs.
    session.dropTimer = scheduler_.After(delay, [this, id] { DropAfterBackground(id); });
}

void RoomHub::DisarmDropTimer(Session& session) {
    if (session.dropTimer != 0) scheduler_.Cancel(session.dropTimer);
    // A dropTimer of 0 means no timer is set, so calling this twice, or without a timer, does
    // nothing.
    session.dropTimer = 0;
}

void RoomHub::DropAfterBackground(SessionId id) {
    Session* session = Find(id);
    if (!session) return;
    // This timer has just fired, so its id is cleared before anything could try to cancel it.
    session->dropTimer = 0;
    if (session->place == Place::Disconnected) return;
    // The same steps as in Disconnect, in the same order, with another cause. The session stays
    // open, so the client can connect again when it returns.
    Withdraw(id, *session);
    session->place = Place::Disconnected;
    session->pendingCreate = 0;
    RoomMessage message = Message(RoomMessage::Kind::Disconnected);
    message.cause = DisconnectCause::BackgroundTimeout;
    Send(*session, std::move(message));
}

}  // namespace tavorin
