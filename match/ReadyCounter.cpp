/*
 * Listens to the room for its whole lifetime and records the user id behind each valid ready
 * notice. The ids form a set, so a repeated notice leaves the count as it was.
 */
#include "match/ReadyCounter.h"

#include "rules/MatchEvents.h"
#include "platform/Log.h"

namespace tavorin {

ReadyCounter::ReadyCounter(RoomClient& room, Log& log) : room_(room), log_(log) {
    room_.AddListener(*this);
}

ReadyCounter::~ReadyCounter() { room_.RemoveListener(*this); }

void ReadyCounter::OnEvent(std::uint8_t code, const RoomProperty& content, int senderActorNumber) {
    if (code != Code(EnumPhoton::ReadyToPlay)) return;
    log_.Write("OnEvent: " + std::to_string(code) + " sender: " + std::to_string(senderActorNumber));
    // Content that does not decode is logged above but marks nobody as ready.
    if (!DecodeReadyToPlay(content)) return;
    const auto sender = SenderUserId(room_, senderActorNumber);
    if (!sender || sender->empty()) return;
    // One notice per client and room; a repeated one counts nothing.
    ready_.insert(*sender);
}

}  // namespace tavorin
