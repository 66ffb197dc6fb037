#pragma once
// The simulator's headless table: the practice game's construction (the match controller
// offline, with its Ludo controller) on a headless screen and a manual clock, played at full
// speed from one due call to the next. Seats are bots, or one scripted local player who
// rolls and picks by tapping the dice and pawn buttons as soon as they take a tap.

#include "accounts/PlayerSession.h"
#include "harness/Match.h"
#include "harness/MatchRecorder.h"
#include "match/PracticeGame.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/Screen.h"
#include "platform/sim/ManualClock.h"

#include <deque>
#include <memory>
#include <optional>

namespace tavorin::sim {

// Dice values for the local player's taps, handed out in order through the Random port;
// every other draw (the board's orientation, the bots' statistics) takes 0.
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

// The offline table of a set-up: seat k's id begins "S<k>" so the seats keep their order;
// the local seat is "S<k>-LOCAL", every other seat a bot "S<k>_BOT" (with no local player
// seat 0 is this client's own bot).
OfflineTable OfflineTableFor(const TableSetup& setup);

class HeadlessMatch final {
public:
    explicit HeadlessMatch(TableSetup setup, LocalScript* script = nullptr, TableWatcher* watcher = nullptr);
    ~HeadlessMatch();
    HeadlessMatch(const HeadlessMatch&) = delete;
    HeadlessMatch& operator=(const HeadlessMatch&) = delete;

    // Plays to the end, the turn cap, a problem, or the end of the local player's script.
    MatchRecord Play();
    const BoardState& State() const;
    GameGUIController& Controller() { return game_->Controller(); }

    // No turn started and no move made for this long on the clock: the match hangs.
    static constexpr double kStallSeconds = 600;

private:
    // The local player acts when it may; false when it may not, or its script has ended.
    bool LocalActs();

    TableSetup setup_;
    LocalScript* script_;
    bool scriptEnded_ = false;
    ManualClock clock_{1.0};
    MemoryPreferences preferences_;
    NullLog log_;
    ScriptedRandom random_;
    PlayerSession session_;
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<PracticeGame> game_;
    std::unique_ptr<MatchRecorder> recorder_;
};

}  // namespace tavorin::sim
