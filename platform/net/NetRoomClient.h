#pragma once
// The room client of tavorin-services: one ServiceConnection is one hub session on a node.
// The node's "room" notices go, one per later scheduler step and in the node's order, to a
// RoomMirror, exactly as the in-process client hands the hub's messages to it; the lobby and
// room state the game reads is the mirror's.
//
// A request answers at once with Accepted when it was sent, and is refused at once only when
// it cannot be sent: no connection to a node (before Connect, after a disconnection). What
// the node makes of it arrives later like everything else: a join, create or random join the
// hub refuses is told as its failure notification; a refused connect as the disconnection with
// its cause; the node's refusal of a request without a notification (leaving a lobby the client
// is not in) changes nothing and is not told.
//
// Connect opens the connection to the configured node and authenticates on it. Once the
// session ends (any disconnection the node tells), the connection is closed. A connection that
// is lost meanwhile (closed, failed, silent) is told as Disconnected{ConnectionLost}.
//
// The nickname, the keep-alive time and the background flag are the client's own: they are
// kept here and sent again on every connection, so they may be set before connecting. Nothing
// but the connect goes to a node before it has answered the connect: it checks the token first
// and would take a later request before the session exists.
//
// A room held by another node (RoomElsewhere) is reached without the game noticing: the client
// connects to that node with the same authentication, version and nickname and joins the room
// by name there; the game sees the join (or its failure) as if the first node had answered. An
// address that does not open leaves the client where it was, told the join failed.

#include "platform/RoomClient.h"
#include "platform/Scheduler.h"
#include "platform/net/ServiceConnection.h"
#include "protocol/MirroredRoomClient.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {

class NetRoomClient final : public MirroredRoomClient {
public:
    // `address`: the node's WebSocket address (ws://host:port or wss://host:port).
    NetRoomClient(Scheduler& scheduler, std::string address, ServiceTiming timing = {});
    // Closes the connection (the node ends the session: the others see the player leave);
    // nothing more is delivered.
    ~NetRoomClient() override;
    NetRoomClient(const NetRoomClient&) = delete;
    NetRoomClient& operator=(const NetRoomClient&) = delete;


    RoomRequest Connect(const RoomAuthentication& auth, const std::string& gameVersion) override;
    RoomRequest Disconnect() override;
    void SetNickname(const std::string& nickname) override;
    const std::string& Nickname() const override { return nickname_; }

    RoomRequest JoinLobby() override;
    RoomRequest LeaveLobby() override;
    RoomRequest JoinRandomRoom(const RoomProperties& expected) override;
    RoomRequest CreateRoom(const std::optional<std::string>& name, const RoomOptions& options) override;
    RoomRequest JoinRoom(const std::string& name) override;
    RoomRequest LeaveRoom() override;
    RoomRequest SetRoomOpen(bool open) override;
    RoomRequest SetRoomVisible(bool visible) override;
    RoomRequest RaiseEvent(std::uint8_t code, const RoomProperty& content) override;

    RoomRequest SetKeepAliveInBackground(double seconds) override;
    void SetInBackground(bool inBackground) override;


    // The node the session is on now (the configured one until a room elsewhere moved it).
    const std::string& NodeAddress() const { return node_; }

private:
    // Opens the connection to `node` and authenticates there, then sends the kept settings.
    RoomRequest Authenticate(const std::string& node);
    // Sends a room call on the open connection (held until its connect is answered); refused
    // when there is none.
    template <class Arguments>
    RoomRequest Send(const Arguments& arguments);
    // Sends what was kept while the connect was on its way.
    void SendKept(const std::string& sentNickname);
    // Connected and the connect answered: settings go to the node at once.
    bool Settled() const;
    void Notice(const WireValue& content);
    void Lost();
    void MoveTo(const std::string& node, const std::string& room);
    void Apply(const RoomMessage& message);

    Scheduler& scheduler_;
    const std::string address_;
    const ServiceTiming timing_;
    std::unique_ptr<ServiceConnection> connection_;
    std::string node_;
    std::string nickname_;
    std::optional<double> keepAlive_;
    bool inBackground_ = false;
    // From Connect until the node tells the session's end: a lost connection ends it.
    bool session_ = false;
    bool connectAnswered_ = false;
    std::vector<std::function<void()>> held_;  // requests waiting for the connect's answer
    std::optional<RoomAuthentication> auth_;
    std::string gameVersion_;
    // While moving to another node: the room to join once connected there.
    std::optional<std::string> movingTo_;
    // Which join a room elsewhere answers, for its failure when that node cannot be opened.
    bool lastJoinRandom_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
