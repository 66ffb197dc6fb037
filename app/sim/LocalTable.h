#pragma once
// A headless table that plays one match through the real controllers (board, pawns, dice,
// Ludo controller) on a manual clock. It stands in for the match controller: the turn
// order skipping finished seats, a seat finishing, the match ending when one seat is
// left. Seats are bots, or one scripted local player who rolls and picks by tapping.

#include "app/Client.h"
#include "app/sim/Match.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/Screen.h"
#include "platform/Tweener.h"
#include "platform/sim/ManualClock.h"
#include "rules/IGameGUIController.h"
#include "rules/LudoBoard.h"
#include "rules/LudoGameController.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

// What happens at the table, for a replay's printout.
class TableWatcher {
public:
    virtual ~TableWatcher() = default;
    virtual void OnTurn(int seat) {}
    virtual void OnRoll(int seat, int value, bool played, int movable) {}
    virtual void OnMoved(int seat, int pawnIndex, int steps, const BoardState& state) {}
    virtual void OnExtraRoll(int seat) {}
    virtual void OnFinished(int seat) {}
};

class LocalTable final : public IGameGUIController, private LudoObserver {
public:
    explicit LocalTable(TableSetup setup, LocalScript* script = nullptr, TableWatcher* watcher = nullptr);
    ~LocalTable() override;

    MatchRecord Play();
    const BoardState& State() const { return board_->State(); }

    // IGameGUIController.
    int GetCurrentPlayerIndex() const override { return current_; }
    void PauseTimers() override {}
    void restartTimer() override {}
    void SendFinishTurn() override;
    void FinishedGame() override;
    void PlayMyTurnSound() override {}

private:
    void OnRollPlayed(int seat, int value, rules::RollVerdict verdict, int movableCount) override;
    void OnMoveStarted(int seat, int pawnIndex, int steps) override;
    void OnArrival(const LudoPawnController& pawn, const rules::ArrivalOutcome& outcome) override;

    void StartTurn(int seat);
    void Check(const char* when);
    void Fail(std::string message);
    // The clock is idle: the local player acts, or the match is stuck.
    bool LocalActs();

    TableSetup setup_;
    LocalScript* script_;
    TableWatcher* watcher_;
    ManualClock clock_{1.0};
    MemoryPreferences preferences_;
    NullLog log_;
    ScriptedRandom dice_;
    SeededRandom statistics_{0};
    std::unique_ptr<Client> client_;
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<LudoBoard> board_;
    std::unique_ptr<Tweener> tweener_;
    std::unique_ptr<LudoGameController> game_;
    std::vector<bool> finished_;
    int current_ = 0;
    bool ended_ = false;
    bool moveAnnounced_ = false;
    int pendingMoves_ = 0;
    MatchRecord record_;
};

}  // namespace tavorin::sim
