#pragma once
// The menu screen's components until the main menu exists: the player's name and coins, the
// table buttons (two and four players, a private table, joining by code), practice, adding
// coins and refreshing the balance. The table screen, the code dialog and the lobby are
// windows of this screen; their controllers live as long as the menu does.
//
// Every frame the payment check runs, the name and the coins are shown, and the menu's own
// panel steps aside while the table screen or the lobby is up.
//
// Element names (the table screen's, the code dialog's and the lobby's own are in their
// headers): "MenuPanel" window, "nameMy" text, "coinsText" text, "menuNotice" text, buttons
// "TwoPlayersButton", "FourPlayersButton", "PrivateTableButton", "JoinByCodeButton",
// "PracticeButton", "AddCoinsButton", "RefreshCoinsButton", window "AddCoinsWindow" with
// buttons "Buy10", "Buy50", "Buy100", "AddCoinsCloseButton"; "failedDialogOkButton" (code
// dialog), "ShareNotice" text (lobby); "CashoutButton" opens the cash-out screen;
// "ShopButton" opens the phrase and emoji shop;
// "SignOutButton" signs out (PlayFabManager::SignOut) and the sign-in choices show.
// "FriendsButton" opens the friends list (openFriends).

#include "platform/Scheduler.h"
#include "platform/ScreenRegistry.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace tavorin {

class AddingMoney;
class ControlAvatars;
class EnterPrivateCodeDialogController;
class GameConfigurationController;
class PaymentCheck;
class PlayFabManager;
class PlayerSession;
class RoomClient;
class Screen;
class SetMyData;
class TableChoice;
class TextElement;
struct DeploymentSettings;

struct TemporaryMenuPorts {
    PlayerSession& session;
    TableChoice& table;
    PlayFabManager& manager;
    RoomClient& room;
    Scheduler& scheduler;
    const DeploymentSettings& settings;
    PaymentCheck& payments;
    AddingMoney& addingMoney;
    std::function<void(const std::string&)> copyText;  // the clipboard
    std::function<void()> startPractice;               // the practice button
    std::function<void()> openCashout;                 // the cash-out button
    std::function<void()> openFriends;                 // the friends button
    std::function<void()> openShop = {};               // the shop button
};

class TemporaryMenu final : public ScreenComponents {
public:
    static constexpr std::array<int, 3> kBuyAmounts{10, 50, 100};
    static constexpr double kNoticeSeconds = 3.0;
    static constexpr const char* kCopiedNotice = "Copied to the clipboard.";
    static constexpr const char* kRefreshNotice = "Checking the wallet for new coins.";

    TemporaryMenu(Screen& screen, TemporaryMenuPorts ports);
    ~TemporaryMenu() override;
    TemporaryMenu(const TemporaryMenu&) = delete;
    TemporaryMenu& operator=(const TemporaryMenu&) = delete;

    // Starts the windows' controllers, connects the buttons and shows the first frame.
    void Start();

    GameConfigurationController& Tables() const { return *tables_; }
    ControlAvatars& Lobby() const { return *lobby_; }
    // A line under the menu's buttons for a few seconds ("menuNotice").
    void ShowMenuNotice(const std::string& notice);

private:
    void Frame();
    void ShowNotice(TextElement& text, const std::string& notice);

    Screen& screen_;
    TemporaryMenuPorts ports_;
    std::unique_ptr<ControlAvatars> lobby_;
    std::unique_ptr<SetMyData> myData_;
    std::unique_ptr<GameConfigurationController> tables_;
    std::unique_ptr<EnterPrivateCodeDialogController> codeDialog_;
    Scheduler::Handle frame_ = 0;
    Scheduler::Handle notice_ = 0;
};

}  // namespace tavorin
