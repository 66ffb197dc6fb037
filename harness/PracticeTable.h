#pragma once
// The practice table played by the stand-in table driver, without the match controller,
// on the client's own ports: its scheduler, the match screen's elements, and its Random for
// the bot lists and the local player's rolls. The screen is the caller's; it must outlive
// the table.

#include "app/Client.h"
#include "harness/Match.h"
#include "harness/TableDriver.h"
#include "ludo/Tweener.h"
#include "platform/Screen.h"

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
