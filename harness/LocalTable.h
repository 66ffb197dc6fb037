#pragma once
// The simulator's headless table: a TableDriver on ports of its own (a manual clock, a
// headless screen, a client), played at full speed from one due call to the next. Seats
// are bots, or one scripted local player who rolls and picks by tapping.

#include "app/Client.h"
#include "harness/Match.h"
#include "harness/TableDriver.h"
#include "ludo/Tweener.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/Screen.h"
#include "platform/sim/ManualClock.h"

#include <deque>
#include <memory>
#include <optional>

namespace tavorin::sim {

// Dice values for the local player's taps, handed out in order through the Random port.
class ScriptedRandom final : public Random {
public:
    void Push(int value) { values_.push_back(value); }
    std::uint64_t NextU64() override;

private:
    std::deque<int> values_;
};

// The scripted local player: its next roll and its next pick (pawn index 0..3), or none
// when the script has ended.
class LocalScript {
public:
    virtual ~LocalScript() = default;
    virtual std::optional<int> NextRoll() = 0;
    virtual std::optional<int> NextPick() = 0;
};

class LocalTable final {
public:
    explicit LocalTable(TableSetup setup, LocalScript* script = nullptr, TableWatcher* watcher = nullptr);
    ~LocalTable();
    LocalTable(const LocalTable&) = delete;
    LocalTable& operator=(const LocalTable&) = delete;

    MatchRecord Play();
    const BoardState& State() const { return driver_->State(); }

private:
    // The clock is idle: the local player acts, or the match is stuck.
    bool LocalActs();

    LocalScript* script_;
    ManualClock clock_{1.0};
    MemoryPreferences preferences_;
    NullLog log_;
    ScriptedRandom dice_;
    SeededRandom statistics_{0};
    std::unique_ptr<Client> client_;
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<Tweener> tweener_;
    std::unique_ptr<TableDriver> driver_;
};

}  // namespace tavorin::sim
