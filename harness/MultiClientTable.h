#pragma once
// Several complete clients of one match in one process, over the room and player-data
// ports and one scheduler: each client is a ClientRig (an app/Client with its own session
// record, match controller and Ludo controller); its local player is an AutoPlayer, tapping the dice and a random
// highlighted pawn after a random think time within the clock. Bots are played by every
// client alike. After every move a BoardComparer compares every client's board with the
// others'.
//
// Each client's match screen opens through its screen registry (the client's own screens,
// headless), with the match's components built on the table's ports rather than the client
// app's: the table gathers its room by hand, with the seats, bots and bot lists it is told,
// so its clients stay off the session manager (which takes part in the real matchmaking
// only; see OnlineTable): each has its own player data service and ready counter instead.
//
// The caller supplies the ports (in-process adapters over one hub and one store in tests and
// the simulator) and drives the scheduler through Step().

#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "harness/AutoPlayer.h"
#include "harness/BoardComparer.h"
#include "harness/ClientRig.h"
#include "harness/RecordingPorts.h"
#include "ludo/Tweener.h"
#include "match/GameGUIController.h"
#include "match/MatchPorts.h"
#include "match/ReadyCounter.h"
#include "online/TableChoice.h"
#include "platform/Log.h"
#include "platform/PlayerBackend.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/RoomClient.h"
#include "platform/Scheduler.h"
#include "platform/Screen.h"
#include "platform/ScreenRegistry.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {

class ManualClock;

struct TableOptions {
    int humans = 2;
    int bots = 0;
    MyGameMode mode = MyGameMode::Classic;
    MyGameType type = MyGameType::TwoPlayer;
    int fee = 10;
    int startingCoins = 1000;
    int firstSeat = 0;
    std::uint64_t seed = 1;
    double maxThinkSeconds = 8.0;  // within the 20 s clock
    std::vector<int> botDiceValues;  // empty: drawn from the seed
    std::vector<float> botDelays;
    bool secondPlayerOnDiagonal = true;  // the match screens' setting, the same on every client
    // A match whose turns pass this count is stopped as "turn cap reached". A board on which
    // no seat can move any more ends its match by itself (rules/MatchEnd.h), so every match
    // ends well before: reaching the cap is a fault. Generous: ten times the longest matches
    // seen.
    int turnCap = 5000;
    // No turn started and no move made on any client for this long: the match hangs.
    double stallSeconds = 600;
};

// How a played match came out.
enum class MatchOutcome {
    Ended,           // every client's match is over, the boards agreed throughout
    TurnCapReached,  // still running after the turn cap, the boards agreed throughout
    Diverged,        // two clients' boards differed after a move
    Hung,            // nothing happened any more, or the time limit passed
};
const char* OutcomeName(MatchOutcome outcome);

// A friends backend that keeps every request and answers it on a later step, with success
// or, when `failWith` is set, with that error code.
class ScheduledFriendBackend final : public FriendBackend {
public:
    explicit ScheduledFriendBackend(Scheduler& scheduler) : scheduler_(scheduler) {}
    ~ScheduledFriendBackend() override;
    void AddFriend(const std::string& friendPlayerId, std::function<void()> onSuccess,
                   std::function<void(const std::string& errorCode)> onError) override;
    void GetFriendIds(std::function<void(const std::vector<std::string>& ids)> onSuccess,
                      std::function<void(const std::string& errorCode)> onError) override;
    std::vector<std::string> asked;
    std::vector<std::string> friendIds;  // the list GetFriendIds answers
    std::string failWith;

private:
    Scheduler& scheduler_;
    std::vector<Scheduler::Handle> pending_;
};

class MultiClientTable final {
public:
    struct Human;

    MultiClientTable(ManualClock& clock, ClientPortsFactory factory, TableOptions options);
    ~MultiClientTable();

    // Signs every human in, loads their records, connects them and puts them in one room.
    // False (with Error()) when a step did not complete.
    bool Gather();
    // Opens the match screen of human `h` (each client does on the start event).
    void StartMatch(int h);
    void StartAll();
    // Runs one due callback, lets the local players act, compares boards. False when
    // nothing is pending any more.
    bool Step();
    // Steps until every remaining client's match is over, the divergence check fails, the
    // turn cap is passed, nothing happens for the stall time, or `maxSeconds` of clock time
    // pass (by default the longest the turn cap allows).
    MatchOutcome Play(std::optional<double> maxSeconds = std::nullopt);
    // Play() == MatchOutcome::Ended; otherwise Error() says what happened.
    bool PlayToEnd(std::optional<double> maxSeconds = std::nullopt);
    // Steps until `done` holds (or the limit); true when it held.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds = 600);

    int HumanCount() const { return static_cast<int>(humans_.size()); }
    Human& human(int h) { return *humans_[h]; }
    GameGUIController& gui(int h);
    const std::string& Error() const { return boards_.Diverged() ? boards_.Error() : error_; }
    // The first move (counted from 1) after which two boards differed, 0 when none did.
    int DivergedAtMove() const { return boards_.DivergedAtMove(); }
    int MovesCompared() const { return boards_.MovesCompared(); }
    // The most turns any client started, and how many of them passed since the last move
    // any client made.
    int TurnsPlayed() const;
    int TurnsWithoutMove() const { return TurnsPlayed() - turnsAtLastMove_; }
    const std::vector<std::string>& BotIds() const { return botIds_; }
    // Stops the local player of human `h` from acting (a player who has stopped tapping).
    void SetIdle(int h, bool idle);
    // The client of human `h` stops answering: its match screen goes away (mid-move
    // included) while its connection stays, so the others see no departure.
    void Freeze(int h);
    // Human `h` leaves by the leave button.
    void Leave(int h);
    // Reads the stored user data of human `h` from the backend.
    std::optional<UserDataRecords> StoredData(int h);

    struct Human final : ClientRig {
        // Registers the match screen's components with the client's screens.
        Human(Scheduler& clock, const ClientPortsFactory& factory, std::uint64_t seed, AutoPlayer::Thinking thinking);
        // The match goes before the ports it was built on.
        ~Human() override;

        AutoPlayer::Match ShownMatch() const override;
        // The match screen shown, or nullptr.
        Screen* MatchScreen() const { return ShownMatch().screen; }
        // Opens the match screen through the registry: a match controller for this client's
        // player on the table's ports, started.
        void OpenMatch();
        // The match screen goes away (mid-move included); the connection stays.
        void CloseMatch();

        std::string customId;
        std::string id;
        std::unique_ptr<PlayerDataService> data;
        std::unique_ptr<ReadyCounter> ready;
        RecordingCoinWallet wallet;
        RecordingFriendRequestDialog friendRequests;
        std::unique_ptr<ScheduledFriendBackend> friends;
        bool menuOpened = false;
        int startCoins = 0;
        bool secondPlayerOnDiagonal = true;

    private:
        std::unique_ptr<ScreenComponents> BuildMatch(Screen& screen);
    };

private:
    void Compare();
    bool Live(const Human& h) const { return h.Live(); }
    bool RunIdle(double seconds);
    int MovesMade() const;
    bool AllOver() const;

    ManualClock& clock_;
    ClientPortsFactory factory_;
    TableOptions options_;
    SeededRandom tableRandom_;
    std::vector<std::unique_ptr<Human>> humans_;
    std::vector<std::string> botIds_;
    std::vector<int> botDice_;
    std::vector<float> botDelays_;
    std::string error_;
    BoardComparer boards_;
    int turnsAtLastMove_ = 0;
};

}  // namespace tavorin
