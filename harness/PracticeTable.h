#pragma once
// The client's practice game, two ways:
//   PracticeMatch — the match controller in offline mode: the local player against three
//     bot seats "_BOT0".."_BOT2", bot lists made as a room would carry them, in the null
//     room (no room service); the client's practice game.
//   PracticeTable — the stand-in table driver playing the same table without the match
//     controller (the simulator's way).
// Both run on the client's own ports: its scheduler, the match screen's elements, and its
// Random for the bot lists and the local player's rolls. The screen is the caller's; it
// must outlive the practice game.

#include "app/Client.h"
#include "app/ClientApp.h"
#include "harness/Match.h"
#include "harness/TableDriver.h"
#include "ludo/Tweener.h"
#include "match/GameGUIController.h"
#include "platform/NullRoomClient.h"
#include "platform/Screen.h"

#include <functional>
#include <memory>
#include <string>

namespace tavorin::sim {

struct PracticeMatchOptions {
    MyGameMode mode = MyGameMode::Classic;
    std::function<void()> onLeave;                   // the leave buttons: back to the menu
    std::function<void(const std::string&)> share;   // the share button, with its text
};

class PracticeMatch final : public OfflineMatch {
public:
    static constexpr const char* kLocalId = "LOCAL";  // sorts before the bots: seat 0
    static constexpr int kBots = 3;

    // Sets the client's session up for the practice table and builds the controller.
    PracticeMatch(Client& client, Screen& screen, PracticeMatchOptions options = {});
    ~PracticeMatch() override;
    PracticeMatch(const PracticeMatch&) = delete;
    PracticeMatch& operator=(const PracticeMatch&) = delete;

    // The match screen starts; the board's colours follow the controller's orientation.
    void Start() override;
    GameGUIController& Controller() override { return *gui_; }
    const GameGUIController& Controller() const { return *gui_; }
    bool Over() const { return gui_->FinishWindowActive; }
    // The board's quarter turns, as the controller chose them (0..3).
    int BoardTurn() const;
    // The local player may act: the dice or a highlighted pawn waits for a press.
    bool LocalTurn() const;
    // The placings so far as lines of text: "1. You", "2. Kabir", …
    std::string PlacingsText() const;

private:
    Client& client_;
    Screen& screen_;
    std::unique_ptr<NullRoomClient> noRoom_;
    std::unique_ptr<Tweener> tweener_;
    std::unique_ptr<GameGUIController> gui_;
};

// The client app's practice game: a PracticeMatch of `mode` on the client.
OfflineMatchMaker PracticeMatchMaker(Client& client, MyGameMode mode);

struct PracticeOptions {
    MyGameMode mode = MyGameMode::Classic;
    int firstSeat = 0;  // the local player rolls first
    float referenceWidth = board::kBoardWidth;
};

class PracticeTable {
public:
    static constexpr int kSeats = 4;
    static constexpr int kLocalSeat = 0;

    PracticeTable(Client& client, ElementSet& screen, PracticeOptions options = {});
    ~PracticeTable();
    PracticeTable(const PracticeTable&) = delete;
    PracticeTable& operator=(const PracticeTable&) = delete;

    // The first turn begins.
    void Start() { driver_->Start(); }
    bool Ended() const { return driver_->Ended(); }
    const MatchRecord& Record() const { return driver_->Record(); }
    // Runs when the match ends, inside the call that ended it (see TableDriver).
    void SetOnEnded(std::function<void()> onEnded) { driver_->SetOnEnded(std::move(onEnded)); }
    TableDriver& Driver() { return *driver_; }

    // The placings as lines of text: "1. You", "2. Bot 2", …
    std::string PlacingsText() const;
    static std::string SeatName(int seat);

private:
    std::unique_ptr<Tweener> tweener_;
    std::unique_ptr<TableDriver> driver_;
};

}  // namespace tavorin::sim
