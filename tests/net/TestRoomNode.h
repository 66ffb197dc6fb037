/*
 * Opens one hub session for each WebSocket client and turns the client's binary frames into hub
 * calls, replying to every frame it can decode with the accepted or refused result. What the hub
 * sends to a session travels the other way, as notice frames on the same socket. The session map
 * ties the two together, and an entry's hub session is closed before its socket is given up,
 * whether the client leaves or the node stops. The node listens from construction on, but nothing
 * moves until the Qt event loop runs.
 */
#pragma once
// A room node of the test's own: a RoomHub behind a WebSocket server speaking the room.*
// operations and "room" notices, with tokens "t-<player>" for the players "ana" … "eve". It can
// say that a room is held by another node (RoomElsewhere) and records the background flag each
// session last sent. Enough to drive the room client over real sockets, including the hand-over
// between two nodes, which one real node alone cannot show.

#include "platform/qt/QtScheduler.h"
#include "protocol/ServiceCalls.h"
#include "services/RoomHub.h"

#include <QWebSocket>
#include <QWebSocketServer>

#include <map>
#include <memory>
#include <string>

namespace tavorin::testing {

class TestRoomNode {
public:
    explicit TestRoomNode(Scheduler& scheduler)
        : server_("test-room-node", QWebSocketServer::NonSecureMode),
          hub_(scheduler, [](const std::string& player, const std::string& token) {
              // The token must be "t-" followed by the player's own name: "t-ana" admits ana but
              // not ben. Only these three names are admitted at all.
              return token == "t-" + player && (player == "ana" || player == "ben" || player == "cara");
          }) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QWebSocketServer::newConnection, &server_, [this] { Accept(); });
    }
    ~TestRoomNode() { Stop(); }

    std::string Address() const { return "ws://127.0.0.1:" + std::to_string(server_.serverPort()); }
    // Gives tests the hub itself, to act on rooms or inspect them without a client.
    RoomHub& hub() { return hub_; }

    // A join of `room` is answered with RoomElsewhere naming `address`.
    void HoldElsewhere(const std::string& room, const std::string& address) { elsewhere_[room] = address; }
    // The background flag of the session of `player` (absent: it never sent one).
    std::optional<bool> Background(const std::string& player) const {
        // Looked up by player and not by session, so the last flag can still be read after the
        // client has gone.
        const auto found = background_.find(player);
        if (found == background_.end()) return std::nullopt;
        return found->second;
    }
    int Sessions() const { return static_cast<int>(sessions_.size()); }

    // Drops every connection and listens no more, as a node that goes down.
    void Stop() {
        // Listening ends first, so no new client can connect while the present ones are dropped.
        server_.close();
        for (auto& [socket, session] : sessions_) {
            // Removes the socket's signal handlers before the abort. The disconnected handler
            // erases from the map, which would break this loop in the middle of its walk.
            socket->disconnect();
            hub_.CloseSession(session.id);
            // Drops the connection without a closing handshake, so clients see a node that
            // vanished, not one that said goodbye.
            socket->abort();
            socket->deleteLater();
        }
        sessions_.clear();
    }

private:
    struct Session {
        RoomHub::SessionId id = 0;
        // Empty until the client sends its connect operation.
        std::string player;
    };

    void Accept() {
        while (QWebSocket* socket = server_.nextPendingConnection()) {
            // Creates the entry. References into a std::map stay valid when other clients are
            // added.
            Session& session = sessions_[socket];
            // The hub keeps this sender, which holds the bare socket pointer, so the session must
            // be closed before the socket is deleted. Messages that have no notice form are
            // skipped.
            session.id = hub_.OpenSession([socket](RoomMessage message) {
                ServiceFrame frame;
                if (calls::RoomNoticeFrame(message, frame)) Send(*socket, frame);
            });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                             [this, socket](const QByteArray& bytes) { Handle(*socket, bytes); });
            QObject::connect(socket, &QWebSocket::disconnected, socket, [this, socket] {
                const auto found = sessions_.find(socket);
                if (found == sessions_.end()) return;
                hub_.CloseSession(found->second.id);
                sessions_.erase(found);
                socket->deleteLater();
            });
        }
    }

    // A frame that cannot be encoded is dropped without a word.
    static void Send(QWebSocket& socket, const ServiceFrame& frame) {
        std::string bytes;
        if (EncodeServiceFrame(frame, bytes)) {
            socket.sendBinaryMessage(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        }
    }

    template <class Arguments>
    static bool Read(const ServiceFrame& frame, Arguments& arguments) {
        return frame.name == calls::Signature<Arguments>::kName && calls::FromWire(frame.body, arguments);
    }

    void Handle(QWebSocket& socket, const QByteArray& bytes) {
        ServiceFrame frame;
        // Bytes that do not decode carry no usable request id, so there is nothing to reply to.
        if (!DecodeServiceFrame(std::string_view(bytes.constData(), bytes.size()), frame, kMaxClientFrameBytes)) return;
        Session& session = sessions_[&socket];
        const RoomHub::SessionId id = session.id;
        // This refusal stands when no operation below matches, and also when a known one has
        // arguments that do not parse.
        RoomRequest answer = RoomRequest::Refused("unknown operation");
        calls::RoomConnect connect;
        calls::RoomJoin join;
        calls::RoomCreate create;
        calls::RoomRaiseEvent event;
        calls::RoomSetBackground background;
        calls::RoomSetKeepAlive keepAlive;
        calls::RoomSetNickname nickname;
        calls::RoomJoinLobby joinLobby;
        calls::RoomDisconnect disconnect;
        calls::RoomLeave leave;
        if (Read(frame, connect)) {
            // Noted before the hub judges the token, so the name is set even when the connect is
            // refused.
            session.player = connect.userId;
            answer = hub_.Connect(id, {connect.userId, connect.username, connect.token}, connect.gameVersion,
                                  connect.nickname);
        } else if (Read(frame, join)) {
            // The hub is not asked about a room held elsewhere. The client first gets the notice
            // with the other node's address, then an accepted reply, so the move is learned from
            // the notice alone.
            if (const auto other = elsewhere_.find(join.name); other != elsewhere_.end()) {
                RoomMessage moved;
                moved.kind = RoomMessage::Kind::RoomElsewhere;
                moved.text = other->second;
                moved.room.name = join.name;
                ServiceFrame notice;
                if (calls::RoomNoticeFrame(moved, notice)) Send(socket, notice);
                answer = RoomRequest::Accepted();
            } else {
                answer = hub_.JoinRoom(id, join.name);
            }
        } else if (Read(frame, create)) {
            answer = hub_.CreateRoom(id, create.name, create.options);
        } else if (Read(frame, event)) {
            answer = hub_.RaiseEvent(id, event.code, event.content);
        } else if (Read(frame, background)) {
            // Stored under the name given at connect, so a later session of the same player
            // overwrites the flag.
            background_[session.player] = background.inBackground;
            hub_.SetInBackground(id, background.inBackground);
            answer = RoomRequest::Accepted();
        } else if (Read(frame, keepAlive)) {
            answer = hub_.SetKeepAlive(id, keepAlive.seconds);
        } else if (Read(frame, nickname)) {
            answer = hub_.SetNickname(id, nickname.nickname);
        } else if (Read(frame, joinLobby)) {
            answer = hub_.JoinLobby(id);
        } else if (Read(frame, disconnect)) {
            // Ends the session's stay in the hub only; the socket and its map entry remain until
            // the connection itself closes.
            answer = hub_.Disconnect(id);
        } else if (Read(frame, leave)) {
            answer = hub_.LeaveRoom(id);
        }
        // The reply repeats the request's id, by which the client finds the call it answers.
        Send(socket, ReplyFrame(frame.id, calls::ToWire(answer)));
    }

    QWebSocketServer server_;
    RoomHub hub_;
    // Holds only live connections, so its size is what Sessions() reports.
    std::map<QWebSocket*, Session> sessions_;
    std::map<std::string, std::string> elsewhere_;
    std::map<std::string, bool> background_;
};

}  // namespace tavorin::testing
