#pragma once
// The table the player chose and the room while it gathers: the kind of table, its rule set
// and fee, the private room's code, who owns the room, the opponents reported so far, who
// moves first and the bots' shared lists the room carries. The client owns exactly one (see
// Client); the matchmaking, the lobby and the table screen fill it in, and the match screen
// takes a copy of what it needs (ForMatch) when it opens.

#include "config/GameTypes.h"
#include "ludo/MatchState.h"
#include "platform/Picture.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {

class TableChoice {
public:
    static constexpr int kOpponentSlots = MatchTable::kOpponentSlots;
    using OpponentTexts = std::array<std::string, kOpponentSlots>;
    using OpponentPictures = std::array<Picture, kOpponentSlots>;

    // Clears the per-room fields; the table choice, the private room fields and the bot
    // lists stay.
    void ResetAllData();
    // The room is left: the player no longer owns it, and its per-room fields are cleared.
    void ForgetRoom();
    // What the match screen is played with: the table, the filled opponent slots in slot
    // order, who moves first, the bot lists and whether the services referee the room.
    MatchTable ForMatch() const;

    MyGameType type = MyGameType::TwoPlayer;
    MyGameMode mode = MyGameMode::Classic;
    int payoutCoins = 0;
    // Started by a practice button: the room carries `payoutCoins` as its fee, but the match
    // charges no fee and pays no prize.
    bool practice = false;
    int tableNumber = 0;
    int requiredPlayers = 4;
    bool offlineMode = false;
    std::optional<std::string> privateRoomID;
    bool JoinedByID = false;
    std::string invitationID;
    bool roomOwner = false;
    int currentPlayersCount = 0;
    int firstPlayerInGame = 0;
    OpponentTexts opponentsIDs{};
    OpponentTexts opponentsNames{};
    OpponentPictures opponentsAvatars{};
    Picture avatarOpponent;
    bool opponentDisconnected = false;
    std::vector<int> botDiceValues;
    std::vector<float> botDelays;
    // The room carries "rf": the services keep its board and draw its dice.
    bool refereed = false;
    std::optional<std::string> GameScene;
    bool gameSceneStarted = false;
};

}  // namespace tavorin
