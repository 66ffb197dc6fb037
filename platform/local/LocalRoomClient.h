#pragma once
// The room client of the in-process service: one hub session, driven directly. What the hub
// answers is queued and handed to the room mirror one message per later scheduler step, in
// order, so no listener ever runs inside the call that asked. The lobby and room state the
// game reads is the mirror's: the state as last delivered. The hub and the scheduler must
// outlive the client.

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

class LocalRoomClient final : public MirroredRoomClient {
public:
    LocalRoomClient(RoomHub& hub, Scheduler& scheduler);
    // Leaves the room (the others see the player leave); pending notifications are dropped.
    ~LocalRoomClient() override;
    LocalRoomClient(const LocalRoomClient&) = delete;
    LocalRoomClient& operator=(const LocalRoomClient&) = delete;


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


private:
    // Called by the hub while it handles a request: only queues.
    void Receive(RoomMessage message);
    void DeliverNext();

    RoomHub& hub_;
    Scheduler& scheduler_;
    // Pending deliveries hold a weak reference, so they do nothing once the client is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    RoomHub::SessionId session_ = 0;
    std::deque<RoomMessage> inbox_;
    std::string nickname_;
};

}  // namespace tavorin
