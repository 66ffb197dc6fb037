#pragma once
// The in-process room client with the network's timing in it: what the hub sends this
// client is held and handed over in bursts, every message that arrived within `holdSeconds`
// of the first one delivered together on one scheduler step, in order. A match's events then
// reach this client late and several at once (a roll, the move that uses it and the
// hand-over after it, while the previous move is still being shown), as they do over a
// network with its delays and its batching. With a hold of 0 each message goes on its own
// later step, as in LocalRoomClient.
//
// Like LocalRoomClient, the lobby and room state the game reads is the mirror's, so it is the
// state as last delivered. The hub and the scheduler must outlive the client.

#include "platform/RoomClient.h"
#include "platform/Scheduler.h"
#include "protocol/MirroredRoomClient.h"
#include "services/RoomHub.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {

class BurstRoomClient final : public MirroredRoomClient {
public:
    BurstRoomClient(RoomHub& hub, Scheduler& scheduler, double holdSeconds);
    // Leaves the room (the others see the player leave); held messages are dropped.
    ~BurstRoomClient() override;
    BurstRoomClient(const BurstRoomClient&) = delete;
    BurstRoomClient& operator=(const BurstRoomClient&) = delete;

    // Bursts handed over so far, and the most messages one of them held.
    int Bursts() const { return bursts_; }
    int LargestBurst() const { return largestBurst_; }

    // The connection breaks, as a network adapter sees it: the hub closes the session (the
    // others in the room see the player leave), what was held is lost, and this client is
    // told, on a later step, that it is disconnected with ConnectionLost. Every request after
    // that is refused.
    void LoseConnection();


    RoomRequest Connect(const RoomAuthentication& auth, const std::string& gameVersion) override;
    RoomRequest Disconnect() override { return hub_.Disconnect(session_); }
    void SetNickname(const std::string& nickname) override;
    const std::string& Nickname() const override { return nickname_; }

    RoomRequest JoinLobby() override { return hub_.JoinLobby(session_); }
    RoomRequest LeaveLobby() override { return hub_.LeaveLobby(session_); }
    RoomRequest JoinRandomRoom(const RoomProperties& expected) override {
        return hub_.JoinRandomRoom(session_, expected);
    }
    RoomRequest CreateRoom(const std::optional<std::string>& name, const RoomOptions& options) override {
        return hub_.CreateRoom(session_, name, options);
    }
    RoomRequest JoinRoom(const std::string& name) override { return hub_.JoinRoom(session_, name); }
    RoomRequest LeaveRoom() override { return hub_.LeaveRoom(session_); }
    RoomRequest SetRoomOpen(bool open) override { return hub_.SetRoomOpen(session_, open); }
    RoomRequest SetRoomVisible(bool visible) override { return hub_.SetRoomVisible(session_, visible); }
    RoomRequest RaiseEvent(std::uint8_t code, const RoomProperty& content) override {
        RoomRequest request = hub_.RaiseEvent(session_, code, content);
        if (request.answer) Receive(AnswerMessage(*request.answer));
        return request;
    }

    RoomRequest SetKeepAliveInBackground(double seconds) override { return hub_.SetKeepAlive(session_, seconds); }
    void SetInBackground(bool inBackground) override { hub_.SetInBackground(session_, inBackground); }


private:
    // Called by the hub while it handles a request: only queues.
    void Receive(RoomMessage message);
    void Schedule();
    void DeliverBurst();

    RoomHub& hub_;
    Scheduler& scheduler_;
    double holdSeconds_;
    // Pending deliveries hold a weak reference, so they do nothing once the client is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    RoomHub::SessionId session_ = 0;
    std::deque<RoomMessage> inbox_;
    bool burstPending_ = false;
    int bursts_ = 0;
    int largestBurst_ = 0;
    std::string nickname_;
};

}  // namespace tavorin
