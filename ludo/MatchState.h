#pragma once
// One match and the table it is played at.
//
// MatchTable is what a match is played with, fixed when it starts: the kind of table and its
// rule set, the fee, the opponents the room gathered, who moves first, and the bots' shared
// dice and pause lists. The match takes a copy, so the room that gathered it may move on.
//
// MatchState is the match while it runs: the seats in seat order, whose turn it is, the local
// player's seat, and the turn flags the pawns and dice read. The match controller owns it and
// hands it to the board and the Ludo controller it builds, so it goes with the match. A seat
// knows its screen position only: its pawns, dice and home lock are found through the board,
// the Ludo controller and the screen that own them.

#include "config/GameTypes.h"
#include "ludo/PlayerObject.h"
#include "platform/Picture.h"

#include <memory>
#include <string>
#include <vector>

namespace tavorin {

class IMiniGame;

struct MatchTable {
    static constexpr int kOpponentSlots = 3;
    static constexpr float playerTime = 20.0f;  // seconds on a turn's clock

    struct Opponent {
        std::string id;
        std::string name;
        Picture avatar;
    };

    MyGameType type = MyGameType::TwoPlayer;
    MyGameMode mode = MyGameMode::Classic;
    int payoutCoins = 0;  // the entry fee
    int requiredPlayers = 4;
    int firstPlayerInGame = 0;
    bool offlineMode = false;
    std::vector<Opponent> opponents;  // the filled opponent slots, in slot order
    std::vector<int> botDiceValues;
    std::vector<float> botDelays;
    // The services keep the board of the match's room: the dice come from them, and the
    // board's digest goes to them at every turn's start (rules/GameEvents.h).
    bool refereed = false;
};

struct MatchState {
    // The seat at `seat`, or null outside the list.
    PlayerObject* Seat(int seat) const {
        return seat >= 0 && seat < static_cast<int>(playerObjects.size()) ? playerObjects[seat].get() : nullptr;
    }
    PlayerObject* CurrentPlayer() const { return Seat(currentPlayerIndex); }

    MatchTable table;
    std::vector<std::shared_ptr<PlayerObject>> playerObjects;  // sorted by id: the same on every client
    int currentPlayerIndex = 0;
    int myIndex = 0;  // the local player's seat
    bool needToKillOpponentToEnterHome = false;
    bool isMyTurn = false;
    bool diceShot = false;
    IMiniGame* miniGame = nullptr;  // the Ludo controller while it runs the match
};

}  // namespace tavorin
