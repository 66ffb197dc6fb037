#pragma once
// One match table played through the real controllers (board, pawns, dice, Ludo
// controller), on whatever ports it is given. It stands in for the match controller: the
// turn order skipping finished seats, a seat finishing, the match ending when one seat is
// left. Seats are bots, or one local player who rolls and picks by tapping the dice and
// pawn buttons of the screen.
//
// The simulator runs it on a manual clock and a headless screen (LocalTable); the client's
// practice game runs it on the client's scheduler and the toolkit's match screen
// (PracticeTable). The driver owns the board and the controllers; the caller owns the
// ports, which must outlive it. The Tweener in particular must outlive the driver, and no
// scheduler step may run between destroying the driver and destroying the Tweener.

#include "app/Client.h"
#include "harness/Match.h"
#include "ludo/IGameGUIController.h"
#include "ludo/LudoBoard.h"
#include "ludo/LudoGameController.h"
#include "ludo/MatchState.h"
#include "ludo/Tweener.h"
#include "platform/Random.h"
#include "platform/Scheduler.h"
#include "platform/Screen.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavorin::sim {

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

struct TablePorts {
    Scheduler& scheduler;
    ElementSet& screen;
    Tweener& tweener;
    Client& client;
    Random& dice;             // the local player's rolls
    Random& statistics;       // the bots' made-up statistics
    float referenceWidth = board::kBoardWidth;  // the frame the board is fitted to
    Preferences* preferences = nullptr;         // the vibration switch
};

class TableDriver final : public IGameGUIController, private LudoObserver {
public:
    // Seats the players and binds the controllers; nothing moves before Start().
    TableDriver(TableSetup setup, TablePorts ports, TableWatcher* watcher = nullptr);
    ~TableDriver() override;
    TableDriver(const TableDriver&) = delete;
    TableDriver& operator=(const TableDriver&) = delete;

    // The first turn begins.
    void Start();
    bool Ended() const { return ended_; }
    const MatchRecord& Record() const { return record_; }
    // Ends the match with a problem (the first one is kept).
    void Fail(std::string message);
    // Runs when the match ends, inside the call that ended it: it must not destroy the
    // driver there (defer that to a later scheduler step).
    void SetOnEnded(std::function<void()> onEnded) { onEnded_ = std::move(onEnded); }

    const TableSetup& Setup() const { return setup_; }
    MatchState& Match() { return match_; }
    LudoBoard& Board() { return *board_; }
    const BoardState& State() const { return board_->State(); }
    LudoGameController& Game() { return *game_; }
    ElementSet& Elements() { return ports_.screen; }
    bool IsLocalTurn() const { return !ended_ && current_ == setup_.localSeat; }

    // IGameGUIController.
    int GetCurrentPlayerIndex() const override { return current_; }
    void PauseTimers() override {}
    void RestartTimer() override {}
    void SendFinishTurn() override;
    void FinishedGame() override;
    void PlayMyTurnSound() override {}

private:
    void OnRollPlayed(int seat, int value, rules::RollVerdict verdict, int movableCount) override;
    void OnMoveStarted(int seat, int pawnIndex, int steps) override;
    void OnArrival(const LudoPawnController& pawn, const rules::ArrivalOutcome& outcome) override;

    void StartTurn(int seat);
    void Check(const char* when);
    void End();

    TableSetup setup_;
    TablePorts ports_;
    TableWatcher* watcher_;
    // Before the board and the Ludo controller, which read it until they are gone.
    MatchState match_;
    std::unique_ptr<LudoBoard> board_;
    std::unique_ptr<LudoGameController> game_;
    std::vector<bool> finished_;
    std::function<void()> onEnded_;
    int current_ = 0;
    bool ended_ = false;
    MatchRecord record_;
};

}  // namespace tavorin::sim
