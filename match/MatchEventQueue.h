#pragma once
// What the other clients of a match send, and the departures the room reports, held in
// arrival order until this client's board is ready for each.
//
// Over a network the next event of a match can arrive while this client is still playing
// out the one before: a pawn still hopping, a dice still rolling, a bot's turn the sender has
// already played through, or the first turn not yet started here. Applied at once, such an
// event would be judged against a board that has not caught up, and a move refused on one
// client and made on the others puts the boards apart. So every arrival is queued, and the
// front is applied as soon as the owner says the board is ready for it; whether the event is
// accepted (its sender, its seat, its move on this board, its content) is decided then, by
// the owner's handlers. A refused event is dropped and the ones after it go on.
//
// Departures take the same queue: a move its player sent before leaving is played before
// the seat goes, as on every client that received it in time. The owner holds a departure
// while bots are playing their turns (the services play those at once and apply a departure
// when it comes, so it falls after the bots' turns there too); what arrived after it waits
// behind it.
//
// Applying may run game code that pushes, pumps or clears this queue, or destroys its owner;
// each of those is safe.

#include "platform/RoomClient.h"
#include "platform/Scheduler.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavorin {

struct ReceivedMatchEvent {
    enum class Kind { Event, Departure };
    Kind kind = Kind::Event;
    std::uint8_t code = 0;
    RoomProperty content;
    // The sending member's authenticated id as the room knew it when the event arrived;
    // nothing when no member had the sender's number. Looked up on arrival, because a
    // sender who has left since is no longer in the room when the event is applied.
    std::optional<std::string> sender;
    // Sent by the services themselves (kServicesActor), not by a member.
    bool fromServices = false;
    RoomPlayer player;  // Departure: who left
};

class MatchEventQueue {
public:
    // How soon a front that is not ready yet is looked at again.
    static constexpr double kRetrySeconds = 0.05;

    using ReadyCheck = std::function<bool(const ReceivedMatchEvent&)>;
    using Apply = std::function<void(const ReceivedMatchEvent&)>;

    MatchEventQueue(Scheduler& scheduler, ReadyCheck ready, Apply apply);
    ~MatchEventQueue();
    MatchEventQueue(const MatchEventQueue&) = delete;
    MatchEventQueue& operator=(const MatchEventQueue&) = delete;

    // Queues `event`, then applies what is ready: this one at once when nothing waits
    // before it and the board is ready.
    void Push(ReceivedMatchEvent event);
    // Applies from the front while the board is ready for it; when it is not, looks again
    // kRetrySeconds later.
    void Pump();
    // Pumps on the next scheduler step, when something waits: the board may be ready now,
    // but the caller is in the middle of changing it.
    void PumpSoon();
    // Drops everything queued (the match is over or left) and stops looking.
    void Clear();

    std::size_t Waiting() const { return queue_.size(); }
    // Events handed to the handlers so far (the refused ones too), and how many of them had
    // to wait for the board.
    int Applied() const { return applied_; }
    int Deferred() const { return deferred_; }

private:
    void Arm(double delay);

    Scheduler& scheduler_;
    ReadyCheck ready_;
    Apply apply_;
    struct Entry {
        ReceivedMatchEvent event;
        bool waited = false;
    };
    std::deque<Entry> queue_;
    Scheduler::Handle retry_ = 0;
    bool pumping_ = false;
    int applied_ = 0;
    int deferred_ = 0;
    // Pending retries and a pump in progress hold a weak reference: applying may destroy
    // the queue's owner, and the queue with it.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
