/*
 * Fills an offline table by drawing from one Random in a fixed order, name then picture for each
 * bot and the dice and delays last, so the same sequence of draws gives the same table.
 */
#include "app/PracticeSeats.h"

#include "ludo/MatchState.h"
#include "rules/BotMoves.h"
#include "platform/Random.h"

namespace tavorin {

OfflineTable PracticeSeats(Random& random, MyGameMode mode) {
    OfflineTable table;
    table.mode = mode;
    table.type = MyGameType::Practice;
    table.local.id = PracticeGame::kLocalId;
    std::vector<std::string> names = BotNames();
    names.pop_back();  // never drawn
    for (int b = 0; b < kPracticeBots; ++b) {
        const int pick = random.Range(0, static_cast<int>(names.size()) - 1);
        OfflineSeat seat;
        seat.id = "_BOT" + std::to_string(b);
        seat.name = names[pick];
        // A drawn name leaves the list, so no entry is drawn twice; BotNames must supply at least
        // four entries, one dropped above and three drawn.
        names.erase(names.begin() + pick);
        seat.avatar = Picture{"avatar/" + std::to_string(random.Range(1, 99)), nullptr};
        table.opponents.push_back(std::move(seat));
    }
    if (auto moves = ExtractBotMoves(GenerateBotMoves(random, MatchTable::playerTime))) {
        table.botDiceValues = std::move(moves->diceValues);
        table.botDelays = std::move(moves->delays);
    }
    return table;
}

}  // namespace tavorin
