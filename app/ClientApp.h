#pragma once
// The screens of one client and the way between them. The components ask for a screen by
// name (SceneLoader); the change happens on a later scheduler step, never inside the click
// that asked: the old screen's components go, the platform shows the new screen's layout,
// and the new screen's components are built on it.
//
//   "StartScene"  the start screen: "Play as guest" signs in (PlayFabManager::Login)
//   "MenuScene"   the menu until the main menu exists: the player's name and coins, the
//                 table buttons, the private table, join by code, practice, adding and
//                 refreshing coins; the table screen, the code dialog and the lobby are
//                 windows of this screen
//   "GameScene"   the match screen: online through the session manager's room, or the
//                 offline practice game
//   "Webvieew"    the web view screen (payment page, policy pages) with its back button
//
// The web view's way back to sign-in ("LoginSplash") opens the start screen.
//
// Element names of the screens this class adds (the components' own are in their headers):
//   start   "startTitle" text, "startStatus" text, "GuestLoginButton" button, the policy
//           links "PrivacyButton" and "TermsButton"
//   menu    "MenuPanel" window, "nameMy" text, "coinsText" text, "menuNotice" text,
//           buttons "TwoPlayersButton", "FourPlayersButton", "PrivateTableButton",
//           "JoinByCodeButton", "PracticeButton", "AddCoinsButton", "RefreshCoinsButton",
//           window "AddCoinsWindow" with buttons "Buy10", "Buy50", "Buy100",
//           "AddCoinsCloseButton"; "failedDialogOkButton" (code dialog), "ShareNotice"
//           text (lobby)
//   web     "WebHeaderText" text, "WebBackButton" button

#include "app/Client.h"
#include "platform/SceneLoader.h"
#include "platform/Scheduler.h"
#include "platform/Screen.h"
#include "platform/WebView.h"
#include "wallet/WebPageScreen.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tavorin {

class AddingMoney;
class ControlAvatars;
class EnterPrivateCodeDialogController;
class GameConfigurationController;
class GameGUIController;
class MatchCoinWallet;
class PaymentCheck;
class PracticeGame;
class HttpClient;
class PlayerBackend;
class RoomClient;
class SeatPlayerDataSource;
class SetMyData;
class Tweener;
class WorkQueue;
class BackToMenu;
class TermsAndConditions;
namespace wallet {
class WalletStore;
}

struct ClientAppPorts {
    Client& client;
    PlayerBackend& backend;
    RoomClient& room;
    HttpClient* http = nullptr;
    WorkQueue& walletQueue;
    wallet::WalletStore& walletDatabase;
    // Replaces the shown screen with a fresh layout of the screen `name`, deleting the old
    // one, and gives its elements.
    std::function<Screen&(std::string_view name)> openScreen;
    // Keeps the ring of match screen position `position` in step with its clock.
    std::function<std::function<void(float)>(Screen&, int position)> clockFollower;
    WebViewMaker webViews;
    std::function<void(const std::string&)> copyText;  // the clipboard
    WebPageScreen::Folders webFolders;
    MyGameMode practiceMode = MyGameMode::Classic;  // the rule set of the practice game
};

class ClientApp final : public SceneLoader {
public:
    static constexpr std::string_view kStartScene = "StartScene";
    static constexpr std::string_view kMenuScene = "MenuScene";
    static constexpr std::string_view kGameScene = "GameScene";
    static constexpr std::string_view kWebViewScene = "Webvieew";
    static constexpr std::string_view kSignInScene = "LoginSplash";
    static constexpr std::array<int, 3> kBuyAmounts{10, 50, 100};
    static constexpr double kNoticeSeconds = 3.0;
    static constexpr const char* kCopiedNotice = "Copied to the clipboard.";

    // Takes the client online, with this object as its scene loader; shows nothing yet.
    explicit ClientApp(ClientAppPorts ports);
    ~ClientApp() override;
    ClientApp(const ClientApp&) = delete;
    ClientApp& operator=(const ClientApp&) = delete;

    // SceneLoader: the screen changes on a later step.
    void Load(std::string_view name) override;
    // The offline practice game opens on a later step.
    void StartPractice();

    // What is shown now ("" before the first screen).
    const std::string& SceneName() const { return scene_; }
    Screen* CurrentScreen() const { return screen_; }
    GameGUIController* Match() const;
    GameConfigurationController* Tables() const { return tables_.get(); }
    AddingMoney& Money() const { return *addingMoney_; }
    PaymentCheck& Payments() const { return *paymentCheck_; }
    WebPageScreen* WebViewScreen() const { return webView_.get(); }

private:
    void Switch(std::string name);
    void TearDown();
    void BuildStart(Screen& screen);
    void BuildMenu(Screen& screen);
    void BuildGame(Screen& screen);
    void BuildWebView(Screen& screen);
    void MenuFrame();
    void ShowNotice(TextElement& text, const std::string& notice);
    void BindWalletIdentity();
    void LeaveMatch();

    ClientAppPorts ports_;
    Client& client_;
    std::string scene_;
    Screen* screen_ = nullptr;
    bool offlinePractice_ = false;
    bool walletStarted_ = false;
    std::string walletPlayer_;

    // For the whole run: their answers may come back on any screen.
    std::unique_ptr<PaymentCheck> paymentCheck_;
    std::unique_ptr<AddingMoney> addingMoney_;
    std::unique_ptr<BackToMenu> backToMenu_;
    std::unique_ptr<TermsAndConditions> policies_;
    std::unique_ptr<SeatPlayerDataSource> seatData_;
    std::unique_ptr<MatchCoinWallet> matchWallet_;

    // The menu screen's components.
    std::unique_ptr<ControlAvatars> lobby_;
    std::unique_ptr<SetMyData> myData_;
    std::unique_ptr<GameConfigurationController> tables_;
    std::unique_ptr<EnterPrivateCodeDialogController> codeDialog_;
    Scheduler::Handle menuFrame_ = 0;
    Scheduler::Handle notice_ = 0;
    // The match screen's.
    std::unique_ptr<Tweener> tweener_;
    std::unique_ptr<GameGUIController> gui_;
    std::unique_ptr<PracticeGame> practice_;
    // The web view screen's.
    std::unique_ptr<WebPageScreen> webView_;

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
