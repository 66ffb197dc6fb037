#pragma once
// The ready notices of a match (ReadyToPlay), counted for the whole run of the client,
// because a notice can arrive before the receiver's own match screen has started. It keeps
// who sent each notice (by authenticated id), so the match waits for every player of the
// room exactly once: a player who announced and then left is not counted twice, and a
// private table waits for all of its players.

#include "platform/RoomClient.h"

#include <set>
#include <string>

namespace tavorin {

class Log;

class ReadyCounter final : public RoomListener {
public:
    ReadyCounter(RoomClient& room, Log& log);
    ~ReadyCounter() override;
    ReadyCounter(const ReadyCounter&) = delete;
    ReadyCounter& operator=(const ReadyCounter&) = delete;

    bool IsReady(const std::string& playerId) const { return ready_.count(playerId) > 0; }
    // The players of this room who have announced so far.
    int Count() const { return static_cast<int>(ready_.size()); }
    // A new room: nobody has announced yet.
    void Reset() { ready_.clear(); }

    void OnEvent(std::uint8_t code, const RoomProperty& content, int senderActorNumber) override;
    void OnLeftRoom() override { Reset(); }

private:
    RoomClient& room_;
    Log& log_;
    std::set<std::string> ready_;
};

}  // namespace tavorin
