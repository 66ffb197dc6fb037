/*
 * Turns the player's choices on the table screen into the shared TableChoice and then asks the
 * session manager for a room. Show resets the screen to the lowest fee and Classic and writes both
 * to the table; the buttons and toggles then change the table directly. StartGame reads type, fee
 * and JoinedByID back from it, so these must be settled before it runs. Hiding resets the widgets
 * but leaves the chosen fee and rule set in the table for the match.
 */
#include "online/GameConfigurationController.h"

#include "accounts/PlayerSession.h"
#include "config/StaticStrings.h"
#include "online/EnterPrivateCodeDialogController.h"
#include "online/PlayFabManager.h"
#include "online/SetMyData.h"
#include "online/TableChoice.h"
#include "platform/Screen.h"

namespace tavorin {
namespace {

std::string ToggleName(int i) { return "Toggles" + std::to_string(i); }

}  // namespace

GameConfigurationController::GameConfigurationController(PlayerSession& session, TableChoice& table, ElementSet& screen,
                                                       PlayFabManager& manager, SetMyData& myData)
    : session_(session), table_(table), screen_(screen), manager_(manager), myData_(myData) {}

GameConfigurationController::~GameConfigurationController() {
    // An instance that was never started leaves the manager's callback alone, which may belong to
    // another screen.
    if (registered_) manager_.SetTableScreen(nullptr);
}

void GameConfigurationController::Start() {
    manager_.SetTableScreen([this] { screen_.Window("GameConfiguration").Show(); });
    registered_ = true;
    screen_.Button("MinusButton").SetOnClick([this] { DecreaseBid(); });
    screen_.Button("PlusButton").SetOnClick([this] { IncreaseBid(); });
    screen_.Button("startGameButton").SetOnClick([this] {
        // Clearing JoinedByID here makes StartGame create a room. The code dialog calls StartGame
        // directly, with the flag still set by the join, and so gets no second room.
        if (table_.type == MyGameType::Private) SetCreatedPrivateRoom();
        StartGame();
    });
    screen_.Button("PraticeButton").SetOnClick([this] { PracticeGame(); });
    screen_.Button("privateRoomJoin").SetOnClick([this] {
        if (codeDialog_) codeDialog_->Show();
    });
    screen_.Window("GameConfiguration").Hide();
    screen_.Window("dialog").Hide();
    screen_.Button("privateRoomJoin").SetVisible(false);
}

void GameConfigurationController::SelectTable(int index) {
    // The cast relies on MyGameType's values running from 0 to 3 in the order of the menu's
    // buttons.
    if (index >= 0 && index <= 3) table_.type = static_cast<MyGameType>(index);
    if (table_.type != MyGameType::Practice) Show();
}

bool GameConfigurationController::IsShown() const {
    const Element* window = screen_.Find("GameConfiguration");
    return window && window->IsVisible();
}

void GameConfigurationController::Show() {
    for (int i = 0; i < static_cast<int>(modes.size()); ++i) {
        const MyGameMode mode = modes[i];
        screen_.Toggle(ToggleName(i)).SetOnChanged([this, mode](bool on) { ChangeGameMode(on, mode); });
    }
    currentBidIndex = 0;
    // Passing true also writes the first fee to the table, so a fee left by an earlier visit or a
    // code join does not linger.
    UpdateBid(true);
    for (int i = 0; i < static_cast<int>(modes.size()); ++i) screen_.Toggle(ToggleName(i)).SetOn(i == 0);
    // Set outright, so the starting rule set does not depend on which notifications the toggles
    // send while being reset.
    table_.mode = MyGameMode::Classic;
    switch (table_.type) {
        case MyGameType::TwoPlayer: screen_.Text("TitleText").SetText("Two Players"); break;
        case MyGameType::FourPlayer: screen_.Text("TitleText").SetText("Four Players"); break;
        case MyGameType::Private:
            screen_.Text("TitleText").SetText("Private Room");
            screen_.Button("privateRoomJoin").SetVisible(true);
            break;
        case MyGameType::Practice: break;
    }
    screen_.Window("GameConfiguration").Show();
}

void GameConfigurationController::HideThisScreen() {
    // The listeners go first: resetting the toggles below would otherwise report Classic and
    // overwrite the rule set chosen for the match.
    for (int i = 0; i < static_cast<int>(modes.size()); ++i) screen_.Toggle(ToggleName(i)).SetOnChanged(nullptr);
    screen_.Button("privateRoomJoin").SetVisible(false);
    currentBidIndex = 0;
    // False resets the label and buttons while payoutCoins keeps the fee the match is played for.
    UpdateBid(false);
    for (int i = 0; i < static_cast<int>(modes.size()); ++i) screen_.Toggle(ToggleName(i)).SetOn(i == 0);
    screen_.Window("GameConfiguration").Hide();
}

void GameConfigurationController::IncreaseBid() {
    if (currentBidIndex < static_cast<int>(StaticStrings::bidValues.size()) - 1) {
        ++currentBidIndex;
        UpdateBid(true);
    }
}

void GameConfigurationController::DecreaseBid() {
    if (currentBidIndex > 0) {
        --currentBidIndex;
        UpdateBid(true);
    }
}

void GameConfigurationController::UpdateBid(bool changeBidInGM) {
    const int last = static_cast<int>(StaticStrings::bidValues.size()) - 1;
    screen_.Text("bidText").SetText(StaticStrings::bidValuesStrings[currentBidIndex]);
    if (changeBidInGM) table_.payoutCoins = StaticStrings::bidValues[currentBidIndex];
    // The buttons go dead at the ends of the fee list: index 0 disables minus, the last index
    // disables plus.
    screen_.Button("MinusButton").SetInteractable(currentBidIndex > 0);
    screen_.Button("PlusButton").SetInteractable(currentBidIndex < last);
}

void GameConfigurationController::ChangeGameMode(bool isActive, MyGameMode mode) {
    // Switching from Classic to Quick can notify twice; the toggle going off is ignored, so the
    // order of the two does not matter.
    if (isActive) table_.mode = mode;
}

void GameConfigurationController::SetCreatedPrivateRoom() { table_.JoinedByID = false; }

bool GameConfigurationController::CanPay() const {
    const auto coins = session_.myPlayerData.GetCoins();
    // A balance not yet loaded or marked as absent counts as unable to pay. Equality is enough: a
    // fee of 100 passes with 100 coins and fails with 99.
    return coins && *coins != MyPlayerData::kNoCoins && *coins >= table_.payoutCoins;
}

void GameConfigurationController::StartGame() {
    if (!CanPay()) {
        screen_.Window("dialog").Show();
        return;
    }
    if (table_.type == MyGameType::Private) {
        // After a join by code the player is already in the room, so just the lobby screen is
        // opened.
        if (!table_.JoinedByID) manager_.CreatePrivateRoom();
        myData_.MatchPlayer();
        return;
    }
    manager_.StartRandomGame();
}

void GameConfigurationController::PracticeGame() {
    if (table_.type == MyGameType::Private) return;
    manager_.StartRandomGamePractice();
}

}  // namespace tavorin
