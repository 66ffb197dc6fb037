#pragma once
// The offline game on the match screen: the match controller with no room service, the
// local player against bot seats. The same turn flow plays the simulator's headless
// matches; there the local seat may be a bot too (an id containing "_BOT"), and then every
// seat plays from the bot lists.
//
// The table (who sits where, what the bots roll and wait) is the caller's: the client draws
// it as a room would (app/PracticeSeats.h), the simulator reads it from its set-up. The
// screen is the caller's too and must outlive the game.

#include "config/GameTypes.h"
#include "ludo/MatchState.h"
#include "ludo/Tweener.h"
#include "match/GameGUIController.h"
#include "platform/NullRoomClient.h"
#include "platform/Picture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {

class Log;
class PlayerSession;
class Preferences;
class Random;
class Scheduler;
class Screen;

struct OfflineSeat {
    std::string id;    // seats take their places in the order of their ids
    std::string name;  // the local seat: empty keeps the session's name ("You" without one)
    Picture avatar;    // the local seat: empty keeps the session's picture
};

struct OfflineTable {
    MyGameMode mode = MyGameMode::Classic;
    MyGameType type = MyGameType::Practice;
    OfflineSeat local{"LOCAL", "", {}};
    std::vector<OfflineSeat> opponents;  // one to three, each id containing "_BOT"
    int firstSeat = 0;                   // the seat index (in id order) that begins
    std::vector<int> botDiceValues;      // as a room carries them
    std::vector<float> botDelays;
};

struct PracticeGamePorts {
    PlayerSession& session;  // the local seat's name and picture
    Scheduler& scheduler;
    Screen& screen;
    Preferences& preferences;
    Log& log;
    Random& random;  // the local dice, the board's orientation, the bots' statistics
    std::function<void()> onLeave;                   // the leave buttons: back to the menu
    std::function<void(const std::string&)> share;   // the share button, with its text
    std::function<void()> forgetRoom;                // leaving: the table choice forgets its room
};

// The match's copy of an offline table: no fee, no room, the opponents in their slots.
MatchTable OfflineMatchTable(const OfflineTable& table);

class PracticeGame final {
public:
    static constexpr const char* kLocalId = "LOCAL";  // sorts before "_BOT…": seat 0

    // Gives the local seat its name and picture and builds the controller, which plays in
    // the null room; nothing moves before Start().
    PracticeGame(PracticeGamePorts ports, OfflineTable table);
    ~PracticeGame();
    PracticeGame(const PracticeGame&) = delete;
    PracticeGame& operator=(const PracticeGame&) = delete;

    // The match screen starts; the board's picture follows the controller's orientation.
    void Start();
    GameGUIController& Controller() { return *gui_; }
    const GameGUIController& Controller() const { return *gui_; }
    const OfflineTable& Table() const { return table_; }
    bool Over() const { return gui_->FinishWindowActive; }
    // The board's quarter turns, as the controller chose them (0..3).
    int BoardTurn() const;
    // The local player may act: the dice or a highlighted pawn waits for a press.
    bool LocalTurn() const;
    // The placings so far as lines of text: "1. You", "2. Kabir", …
    std::string PlacingsText() const;

private:
    PracticeGamePorts ports_;
    OfflineTable table_;
    NullRoomClient noRoom_;
    std::unique_ptr<Tweener> tweener_;
    std::unique_ptr<GameGUIController> gui_;
};

}  // namespace tavorin
