#pragma once
// Watches one match controller as it plays: keeps the match's record (turns, rolls, moves,
// captures, joints, placings and the digest of every roll and move), checks the board at
// its quiet moments (a roll about to be played, a turn hand-over, the end), and tells a
// watcher what happens, for a replay's printout.
//
// The Ludo controller reports rolls, moves and arrivals as they happen; turns, finished
// seats and the follow-up of a move are read from the match controller after each scheduler
// step (AfterStep()). A move is reported once all its pawns have landed (both members of a
// joint), before the seat's finish and the next turn.

#include "harness/Match.h"
#include "ludo/LudoGameController.h"

#include <string>

namespace tavorin {
class GameGUIController;
}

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
    // The match ended on a board no move could change: the seats still playing took the
    // places left by the dead board's order (the record's placings), none by finishing.
    virtual void OnDeadBoard() {}
};

struct RecorderOptions {
    bool checkInvariants = true;
    int turnCap = 5000;
};

class MatchRecorder final : private LudoObserver {
public:
    // Observes the controller's Ludo controller until destroyed; the controller must
    // outlive the recorder.
    MatchRecorder(GameGUIController& gui, RecorderOptions options, TableWatcher* watcher = nullptr);
    ~MatchRecorder() override;
    MatchRecorder(const MatchRecorder&) = delete;
    MatchRecorder& operator=(const MatchRecorder&) = delete;

    // Reads what the last scheduler step did: turns started, seats finished, the end.
    void AfterStep();
    // The match is over, stopped by the turn cap, or failed.
    bool Ended() const { return ended_; }
    const MatchRecord& Record() const { return record_; }
    // Ends the record with a problem (the first one is kept).
    void Fail(std::string message);

private:
    void OnRollPlayed(int seat, int value, rules::RollVerdict verdict, int movableCount) override;
    void OnMoveStarted(int seat, int pawnIndex, int steps) override;
    void OnArrival(const LudoPawnController& pawn, const rules::ArrivalOutcome& outcome) override;

    bool SeatFinished(int seat) const;
    void Check(const char* when);
    // Tells the watcher of a move once every pawn it moved has landed, and of the extra
    // roll it earned unless it finished its seat.
    void ReportLandedMove();

    struct Move {
        int seat = -1;
        int pawnIndex = 0;
        int steps = 0;
        bool landed = false;  // its deciding arrival has been handled
    };

    GameGUIController& gui_;
    RecorderOptions options_;
    TableWatcher* watcher_;
    MatchRecord record_;
    Move move_;  // the last move started, until reported
    int turnsSeen_ = 0;
    std::size_t finishesSeen_ = 0;
    bool ended_ = false;
};

}  // namespace tavorin::sim
