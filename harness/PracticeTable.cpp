#include "harness/PracticeTable.h"

#include "ludo/GameManager.h"
#include "ludo/LudoBoard.h"
#include "ludo/SeatColors.h"
#include "online/BotMoves.h"


namespace tavorin::sim {

namespace {

TableSetup PracticeSetup(Client& client, const PracticeOptions& options) {
    TableSetup setup;
    setup.mode = options.mode;
    setup.seats = PracticeTable::kSeats;
    setup.localSeat = PracticeTable::kLocalSeat;
    setup.firstSeat = options.firstSeat;
    // The lists a room would carry, through the room's own text form. Should the text ever
    // be refused, the lists stay empty and the bots pass their turns.
    if (auto moves = ExtractBotMoves(GenerateBotMoves(client.random(), GameManager::playerTime))) {
        setup.botDiceValues = std::move(moves->diceValues);
        setup.botDelays = std::move(moves->delays);
    }
    return setup;
}

}  // namespace

PracticeTable::PracticeTable(Client& client, ElementSet& screen, PracticeOptions options)
    : tweener_(std::make_unique<Tweener>(client.scheduler())) {
    TableSetup setup = PracticeSetup(client, options);
    driver_ = std::make_unique<TableDriver>(
        std::move(setup),
        TablePorts{client.scheduler(), screen, *tweener_, client, client.random(), client.random(),
                   options.referenceWidth, &client.preferences()});
    driver_->Board().TintPositions(SeatColorsForTurn(0));
}

PracticeTable::~PracticeTable() {
    driver_.reset();
    tweener_.reset();
}

std::string PracticeTable::SeatName(int seat) {
    return seat == kLocalSeat ? std::string("You") : "Bot " + std::to_string(seat);
}

std::string PracticeTable::PlacingsText() const {
    const MatchRecord& record = driver_->Record();
    if (!record.error.empty()) return "The match stopped: " + record.error;
    if (record.turnCapReached) return "The match stopped after too many turns.";
    std::string text;
    for (std::size_t i = 0; i < record.placings.size(); ++i) {
        if (!text.empty()) text += "\n";
        text += std::to_string(i + 1) + ". " + SeatName(record.placings[i]);
    }
    return text;
}

}  // namespace tavorin::sim
