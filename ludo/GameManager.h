#pragma once
// The session record of one client: the signed-in player, the table chosen, the room while
// it gathers, and the pre-rolled bot lists.
// Each client owns exactly one (see Client), so several clients can live in one process.

#include "config/GameTypes.h"
#include "platform/Picture.h"
#include "rules/MyPlayerData.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {

class GameManager {
public:
    static constexpr int kOpponentSlots = 3;
    using OpponentTexts = std::array<std::string, kOpponentSlots>;
    using OpponentPictures = std::array<Picture, kOpponentSlots>;

    // Clears the per-match and per-room fields; the table choice, the private room fields,
    // the bot lists and the signed-in player stay.
    void ResetAllData();

    // Signed-in player.
    MyPlayerData myPlayerData;
    std::optional<std::string> nameMy;
    Picture avatarMy;
    std::optional<std::string> avatarMyUrl;
    Picture facebookAvatar;
    bool logged = false;
    bool LinkFbAccount = false;
    std::vector<std::string> friendsIDForStatus;
    std::vector<std::vector<std::string>> friendsStatuses;

    // Chosen table and room.
    MyGameType type = MyGameType::TwoPlayer;
    MyGameMode mode = MyGameMode::Classic;
    int payoutCoins = 0;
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
    int readyPlayersCount = 1;
    std::optional<std::string> GameScene;
    bool gameSceneStarted = false;
};

}  // namespace tavorin
