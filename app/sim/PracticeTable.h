#pragma once
// The client's practice game: the local player at the bottom (seat 0) against three bots,
// played by the table driver on the client's own ports: its scheduler, the match screen's
// elements, and its Random for the bot lists (as a room would carry them) and the local
// player's rolls. The screen is the caller's; it must outlive the practice table.

#include "app/Client.h"
#include "app/sim/Match.h"
#include "app/sim/TableDriver.h"
#include "platform/Screen.h"
#include "platform/Tweener.h"

#include <functional>
#include <memory>
#include <string>

namespace tavorin::sim {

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
