#pragma once
// The local player of one client, tapping by itself: when its turn waits for it, it thinks
// for a time drawn from its Random, then taps the dice, or one of the highlighted pawns
// chosen at random, as a player taps the match screen's buttons.

#include "platform/Random.h"
#include "platform/Scheduler.h"

#include <functional>

namespace tavorin {

class GameGUIController;
class Screen;

class AutoPlayer {
public:
    // The match the player taps in, as it stands now; no controller once the match screen is
    // gone.
    struct Match {
        GameGUIController* gui = nullptr;
        Screen* screen = nullptr;
    };
    // A think time lies between the two bounds, in seconds.
    struct Thinking {
        double shortest = 0.2;
        double longest = 3.2;
    };

    AutoPlayer(Scheduler& scheduler, Random& random, Thinking thinking, std::function<Match()> match);
    ~AutoPlayer();
    AutoPlayer(const AutoPlayer&) = delete;
    AutoPlayer& operator=(const AutoPlayer&) = delete;

    // Looks at the match and, when the local player may roll or pick and no tap is on its
    // way, plans the next tap. Called before every scheduler step.
    void Step();
    // A player who has stopped tapping: nothing is planned, and a planned tap is not made.
    void SetIdle(bool idle) { idle_ = idle; }
    bool Idle() const { return idle_; }
    // Think times from the next tap planned on.
    void SetThinking(Thinking thinking) { thinking_ = thinking; }

private:
    static bool Live(const Match& match);
    void Tap(bool roll, std::vector<int> highlighted);

    Scheduler& scheduler_;
    Random& random_;
    Thinking thinking_;
    std::function<Match()> match_;
    Scheduler::Handle tap_ = 0;
    bool pending_ = false;
    bool idle_ = false;
};

}  // namespace tavorin
