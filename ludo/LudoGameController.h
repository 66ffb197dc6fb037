#pragma once
// The move controller of a match screen and the match's game (IMiniGame): turns a
// rolled value into the movable pawns with the six rules, moves a pawn when there is
// nothing to choose, plays bot turns from the shared dice and pause lists, and replays the
// rolls and moves other clients announce. Every rule decision is a call into
// rules/LudoRules.h; this class adds the timing and the wiring.

#include "ludo/IMiniGame.h"
#include "ludo/Tweener.h"
#include "platform/Scheduler.h"
#include "rules/GameEvents.h"
#include "rules/LudoRules.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

class ElementSet;
class GameDiceController;
class PictureElement;
class IGameGUIController;
class LudoBoard;
class LudoPawnController;
class Log;
class PlayerObject;
struct MatchState;
class Preferences;
class Random;

// Tells a watcher (the simulator, tests) what happens, at moments when the board is quiet
// enough to be checked: a roll about to be played, a move started, an arrival handled.
class LudoObserver {
public:
    virtual ~LudoObserver() = default;
    virtual void OnRollPlayed(int seat, int value, rules::RollVerdict verdict, int movableCount) {}
    virtual void OnMoveStarted(int seat, int pawnIndex, int steps) {}
    virtual void OnArrival(const LudoPawnController& pawn, const rules::ArrivalOutcome& outcome) {}
};

struct LudoPorts {
    Scheduler& scheduler;
    Tweener& tweener;
    ElementSet& screen;
    Random& random;                      // the client's dice
    Preferences* preferences = nullptr;  // the vibration switch
    GameEventSender* events = nullptr;   // nothing is sent without one (offline)
    Log* log = nullptr;
    std::function<void()> vibrate;       // one short device vibration
};

class LudoGameController final : public IMiniGame {
public:
    static constexpr double kTurnEndDelay = 1.0;

    // `match` is the running match of the owner that builds the board and this controller;
    // it outlives both.
    LudoGameController(MatchState& match, LudoBoard& board, IGameGUIController& gui, LudoPorts ports);
    ~LudoGameController() override;
    LudoGameController(const LudoGameController&) = delete;
    LudoGameController& operator=(const LudoGameController&) = delete;

    // The match screen starts: the controller becomes the match's game, the rule set is
    // taken from the match's table, pawns and dice are bound and untappable.
    void Start();

    // IMiniGame.
    void SetMyTurn() override;
    void SetOpponentTurn() override;
    void CheckShot() override {}
    void BotTurn(bool first) override;

    void HighlightPawnsToMove(int player, int steps);
    void Unhighlight();
    void MovePawn(LudoPawnController& pawn, bool delay);
    void RollDiceWithDelay();
    void SendFinishTurnWithDelay();
    // A received match event; `senderid` is the sender's player id. In a refereed room a
    // member's DiceRoll is refused: only the services roll there.
    void OnEvent(int eventcode, std::string_view content, std::string_view senderid);
    // A DiceRoll the services sent in a refereed room: the current human seat's roll, played
    // as a received roll on the other clients and as the awaited value on the roller's.
    void OnServicesDiceRoll(std::string_view content);
    // The services draw this match's human dice and keep its board (MatchTable::refereed).
    bool Refereed() const;
    // A turn is about to start: a roll still waiting for the services' value is dropped.
    void AbandonAwaitedRoll();

    // Shared move state: steps, nextShotPossible, SixStepsCount.
    rules::TurnState turn;
    int botCounter = 0;
    std::vector<LudoPawnController*> botPawns;

    GameDiceController& Dice(int screenPosition) { return *dice_[screenPosition]; }
    const rules::RuleSet& Rules() const { return rules_; }
    MatchState& match() { return match_; }
    LudoBoard& board() { return board_; }
    IGameGUIController& gui() { return gui_; }
    const LudoPorts& ports() const { return ports_; }
    PlayerObject* CurrentPlayer() const;
    bool CurrentIsBot() const;
    // A seat's pawn, dice and home lock marker ("HomeLock<p>"), found through the seat's
    // screen position; null for a seat that is not placed.
    LudoPawnController* SeatPawn(int seat, int index) const;
    GameDiceController* SeatDice(int seat) const;
    PictureElement* HomeLock(int seat) const;
    static std::string HomeLockElementName(int position) { return "HomeLock" + std::to_string(position); }
    void SetObserver(LudoObserver* observer) { observer_ = observer; }
    LudoObserver* observer() const { return observer_; }

    // Pawns whose hops have started and not yet ended.
    int MovesInFlight() const { return movesInFlight_; }
    // No pawn is hopping and no dice is rolling: what was started has been played out, so
    // the next received event meets the board its sender had.
    bool Settled() const;
    void MovementStarted() {
        ++movesInFlight_;
        ++boardActions_;
    }
    void MovementEnded() { --movesInFlight_; }
    // Rolls and moves begun in the match so far: unchanged over a stretch of play when
    // nothing happened on the board or the dice.
    int BoardActions() const { return boardActions_; }
    void NoteBoardAction() { ++boardActions_; }

    // Runs `task` after `delay` seconds unless the controller is gone by then.
    void Later(double delay, Scheduler::Task task);

private:
    int PositionOf(int seat) const;
    bool FromCurrentHuman(int seat, std::string_view senderid) const;
    float BotDelay() const;

    MatchState& match_;
    LudoBoard& board_;
    IGameGUIController& gui_;
    LudoPorts ports_;
    rules::RuleSet rules_;
    std::array<std::unique_ptr<GameDiceController>, board::kPositions> dice_;
    std::vector<Scheduler::Handle> pending_;
    LudoObserver* observer_ = nullptr;
    int movesInFlight_ = 0;
    int boardActions_ = 0;
};

}  // namespace tavorin
