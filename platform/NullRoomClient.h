#pragma once
// A room service that is not there: the room of a match played without one (practice). It
// is never connected, never in a lobby or a room, and sends nothing. Every request is
// refused at once with kRefusal; the three requests that have a failure notification (join
// random, create, join) have it delivered to the listeners on a later step of the
// scheduler, as the RoomClient contract says. The nickname is kept, as it is by a real
// client before it connects.

#include "platform/RoomClient.h"
#include "platform/Scheduler.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tavorin {

class NullRoomClient final : public RoomClient {
public:
    static constexpr const char* kRefusal = "no room service";

    explicit NullRoomClient(Scheduler& scheduler) : scheduler_(scheduler) {}
    ~NullRoomClient() override {
        for (const Scheduler::Handle handle : pending_) scheduler_.Cancel(handle);
    }
    NullRoomClient(const NullRoomClient&) = delete;
    NullRoomClient& operator=(const NullRoomClient&) = delete;

    void AddListener(RoomListener& listener) override {
        if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end()) {
            listeners_.push_back(&listener);
        }
    }
    void RemoveListener(RoomListener& listener) override { std::erase(listeners_, &listener); }

    RoomRequest Connect(const RoomAuthentication&, const std::string&) override { return Refused(); }
    RoomRequest Disconnect() override { return Refused(); }
    void SetNickname(const std::string& nickname) override { nickname_ = nickname; }
    const std::string& Nickname() const override { return nickname_; }

    RoomRequest JoinLobby() override { return Refused(); }
    RoomRequest LeaveLobby() override { return Refused(); }
    RoomRequest JoinRandomRoom(const RoomProperties&) override {
        return RefusedWith([](RoomListener& l) { l.OnJoinRandomFailed(kRefusal); });
    }
    RoomRequest CreateRoom(const std::optional<std::string>&, const RoomOptions&) override {
        return RefusedWith([](RoomListener& l) { l.OnCreateRoomFailed(kRefusal); });
    }
    RoomRequest JoinRoom(const std::string&) override {
        return RefusedWith([](RoomListener& l) { l.OnJoinRoomFailed(kRefusal); });
    }
    RoomRequest LeaveRoom() override { return Refused(); }
    RoomRequest SetRoomOpen(bool) override { return Refused(); }
    RoomRequest SetRoomVisible(bool) override { return Refused(); }
    RoomRequest RaiseEvent(std::uint8_t, const RoomProperty&) override { return Refused(); }

    RoomRequest SetKeepAliveInBackground(double) override { return Refused(); }
    void SetInBackground(bool) override {}

    bool IsConnected() const override { return false; }
    bool InLobby() const override { return false; }
    const std::vector<RoomInfo>& RoomList() const override { return noRooms_; }
    const RoomSnapshot* CurrentRoom() const override { return nullptr; }
    int LocalActorNumber() const override { return 0; }

private:
    static RoomRequest Refused() { return RoomRequest::Refused(kRefusal); }

    template <typename Notify>
    RoomRequest RefusedWith(Notify notify) {
        // Spent handles are dropped now and then, so the list stays short.
        std::erase_if(pending_, [this](Scheduler::Handle h) { return !scheduler_.IsPending(h); });
        pending_.push_back(scheduler_.After(0, [this, notify] {
            // A listener removed by an earlier one in this delivery hears nothing more.
            const std::vector<RoomListener*> listeners = listeners_;
            for (RoomListener* listener : listeners) {
                if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) notify(*listener);
            }
        }));
        return Refused();
    }

    Scheduler& scheduler_;
    std::vector<RoomListener*> listeners_;
    std::vector<Scheduler::Handle> pending_;
    std::vector<RoomInfo> noRooms_;
    std::string nickname_;
};

}  // namespace tavorin
