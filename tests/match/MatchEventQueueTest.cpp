#include "match/MatchEventQueue.h"

#include "platform/sim/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tavorin {
namespace {

ReceivedMatchEvent Event(std::uint8_t code) {
    ReceivedMatchEvent event;
    event.code = code;
    return event;
}

// A queue over a board that is ready when the test says so, recording what it applies.
struct Fixture {
    ManualClock clock;
    bool ready = false;
    std::vector<int> applied;
    std::function<void(const ReceivedMatchEvent&)> also;  // more work while applying
    std::unique_ptr<MatchEventQueue> queue = std::make_unique<MatchEventQueue>(
        clock, [this](const ReceivedMatchEvent&) { return ready; },
        [this](const ReceivedMatchEvent& e) {
            applied.push_back(e.code);
            if (also) also(e);
        });
};

TEST(MatchEventQueue, EventsWaitInOrderForTheBoardAndGoAsSoonAsItIsReady) {
    Fixture f;
    f.queue->Push(Event(50));
    f.queue->Push(Event(51));
    f.clock.Advance(2);
    EXPECT_TRUE(f.applied.empty());
    EXPECT_EQ(f.queue->Waiting(), 2u);

    // Nothing pushes or pumps now: the queue looks again by itself.
    f.ready = true;
    f.clock.Advance(MatchEventQueue::kRetrySeconds);
    EXPECT_EQ(f.applied, (std::vector<int>{50, 51}));
    EXPECT_EQ(f.queue->Applied(), 2);
    EXPECT_EQ(f.queue->Deferred(), 2);

    // With nothing waiting and the board ready, an event is applied inside the push.
    f.queue->Push(Event(172));
    EXPECT_EQ(f.applied, (std::vector<int>{50, 51, 172}));
    EXPECT_EQ(f.queue->Deferred(), 2);

    // A pump on the next step leaves the caller's own step alone.
    f.ready = false;
    f.queue->Push(Event(178));
    f.ready = true;
    f.queue->PumpSoon();
    EXPECT_EQ(f.applied.size(), 3u);
    f.clock.Advance(0);
    EXPECT_EQ(f.applied, (std::vector<int>{50, 51, 172, 178}));
}

TEST(MatchEventQueue, ApplyingMayPushClearOrDestroyTheQueue) {
    {
        // An event applied pushes another: it goes after the ones already waiting.
        Fixture f;
        f.also = [&](const ReceivedMatchEvent& e) {
            if (e.code == 1) f.queue->Push(Event(9));
        };
        f.queue->Push(Event(1));
        f.queue->Push(Event(2));
        f.ready = true;
        f.queue->Pump();
        EXPECT_EQ(f.applied, (std::vector<int>{1, 2, 9}));
    }
    {
        // The match ends while a burst is applied: what came after is dropped.
        Fixture f;
        f.also = [&](const ReceivedMatchEvent& e) {
            if (e.code == 2) f.queue->Clear();
        };
        for (const std::uint8_t code : {1, 2, 3, 4}) f.queue->Push(Event(code));
        f.ready = true;
        f.clock.Advance(1);
        EXPECT_EQ(f.applied, (std::vector<int>{1, 2}));
        EXPECT_EQ(f.queue->Waiting(), 0u);
    }
    {
        // The owner goes away while applying.
        Fixture f;
        f.also = [&](const ReceivedMatchEvent& e) {
            if (e.code == 2) f.queue.reset();
        };
        for (const std::uint8_t code : {1, 2, 3}) f.queue->Push(Event(code));
        f.ready = true;
        f.clock.Advance(1);
        EXPECT_EQ(f.applied, (std::vector<int>{1, 2}));
    }
    {
        // A queue gone with events waiting looks no more.
        Fixture f;
        f.queue->Push(Event(1));
        f.queue.reset();
        f.ready = true;
        f.clock.Advance(1);
        EXPECT_TRUE(f.applied.empty());
    }
}

}  // namespace
}  // namespace tavorin
