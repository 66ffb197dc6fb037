#pragma once
// The table screen: the main menu's table buttons fix the table type, and here the player
// picks the rule set and the entry fee and starts, creates a private room, opens the code
// dialog, or starts a practice table. A start is refused with the not-enough-coins dialog
// when the player's coins are below the fee.
//
// Screen elements:
//   "GameConfiguration"         window   the table screen itself
//   "TitleText"                 text     "Two Players", "Four Players" or "Private Room"
//   "bidText"                   text     the chosen fee
//   "MinusButton", "PlusButton" buttons  lower or raise the fee
//   "Toggles0".."Toggles2"      toggles  Classic, Quick, Master
//   "startGameButton"           button   starts the table (a private screen: creates a room)
//   "PraticeButton"             button   a practice table (does nothing on the private screen)
//   "privateRoomJoin"           button   opens the code dialog (private screen only)
//   "dialog"                    window   the not-enough-coins dialog

#include "config/GameTypes.h"

#include <array>

namespace tavorin {

class ElementSet;
class EnterPrivateCodeDialogController;
class PlayerSession;
class TableChoice;
class PlayFabManager;
class SetMyData;

class GameConfigurationController {
public:
    static constexpr std::array<MyGameMode, 3> modes{MyGameMode::Classic, MyGameMode::Quick, MyGameMode::Master};

    GameConfigurationController(PlayerSession& session, TableChoice& table, ElementSet& screen,
                                PlayFabManager& manager, SetMyData& myData);
    ~GameConfigurationController();
    GameConfigurationController(const GameConfigurationController&) = delete;
    GameConfigurationController& operator=(const GameConfigurationController&) = delete;

    // Connects the buttons and registers as the screen the session manager returns to.
    void Start();
    void SetCodeDialog(EnterPrivateCodeDialogController* dialog) { codeDialog_ = dialog; }

    // The main menu's table button `index` (0 to 3); any other value keeps the type.
    void SelectTable(int index);
    void Show();
    void HideThisScreen();
    bool IsShown() const;

    void IncreaseBid();
    void DecreaseBid();
    void UpdateBid(bool changeBidInGM);
    void ChangeGameMode(bool isActive, MyGameMode mode);
    void SetCreatedPrivateRoom();
    void StartGame();
    void PracticeGame();

    int currentBidIndex = 0;

private:
    bool CanPay() const;

    PlayerSession& session_;
    TableChoice& table_;
    ElementSet& screen_;
    PlayFabManager& manager_;
    SetMyData& myData_;
    EnterPrivateCodeDialogController* codeDialog_ = nullptr;
    bool registered_ = false;
};

}  // namespace tavorin
