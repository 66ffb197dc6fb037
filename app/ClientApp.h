#pragma once
// The client's screens and the way between them: this object builds the ports, registers
// the components of each screen with the screen registry (whose layouts the platform has
// registered) and takes the client online. The components ask for a screen by name
// (SceneLoader); the change happens on a later scheduler step, never inside the click that
// asked, and the registry tears the old screen down before it builds the new one.
//
//   "StartScene"  the start screen: the sign-in choices, the splash and the sign-in dialogs
//                 (accounts/SignInScreen.h: StartScriptController, FacebookManager)
//   "MenuScene"   the menu until the main menu exists (menu/TemporaryMenu), with the friends
//                 list and the room invitation dialog (social/)
//   "GameScene"   the match screen: online through the session manager's room (with the
//                 friend-request dialog), or the offline practice game
//   "Webvieew"    the web view screen (payment page, policy pages) with its back button
//   "CashoutScene" the cash-out panel (wallet/PaytmCalculation), from the menu's "Cash out"
//                 button; its back button and the thank-you dialog's OK return to the menu
//   "ShopScene"   the phrase and emoji shop (social/ShopScreen), from the menu's "Shop" button;
//                 its back button returns to the menu
//
// The web view's way back to sign-in ("LoginSplash") opens the start screen.
//
// Element names of the screens this class wires (the components' own are in their headers):
//   start   "startTitle" text, "startStatus" text, the policy links "PrivacyButton" and
//           "TermsButton"
//   start, menu and match: the no-connection dialog (match/ConnectionLostController.h)
//   web     "WebHeaderText" text, "WebBackButton" button
//   cashout "CashoutBackButton", "ThankYouOkButton" buttons

#include "app/Client.h"
#include "config/GameTypes.h"
#include "config/ScreenNames.h"
#include "platform/ChatClient.h"
#include "platform/Device.h"
#include "platform/SceneLoader.h"
#include "platform/Scheduler.h"
#include "platform/Screen.h"
#include "platform/ScreenRegistry.h"
#include "platform/WebView.h"
#include "wallet/WebPageScreen.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

class AddingMoney;
class BackendFriends;
class FacebookFriendsMenu;
struct MenuSocialParts;
class ConnectionLostController;
class FacebookAuth;
class GameGUIController;
class MatchCoinWallet;
class PaymentCheck;
class HttpClient;
class PlayerBackend;
class RoomClient;
class SeatPlayerDataSource;
class ShopPurchases;
class ShopWallet;
class TemporaryMenu;
class WorkQueue;
class WalletService;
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
    // The screens, with the platform's layouts registered; it outlives the app.
    ScreenRegistry& screens;
    // Keeps the ring of match screen position `position` in step with its clock.
    std::function<std::function<void(float)>(Screen&, int position)> clockFollower;
    WebViewMaker webViews;
    std::function<void(const std::string&)> copyText;  // the clipboard
    WebPageScreen::Folders webFolders;
    MyGameMode practiceMode = MyGameMode::Classic;  // the rule set of the practice game
    // The system browser and the device's other facilities; none: every request is refused.
    Device* device = nullptr;
    // The wallet of tavorin-services; none: the wallet database above, in this process.
    WalletService* walletService = nullptr;
    // The device's Facebook sign-in; none: the start screen shows no Facebook choice.
    FacebookAuth* facebook = nullptr;
    // The chat and presence sessions; none: no chat (no friends' statuses, no invitations).
    ChatClientFactory chat;
};

class ClientApp final : public SceneLoader {
public:
    static constexpr std::string_view kStartScene = screen::kStart;
    static constexpr std::string_view kMenuScene = screen::kMenu;
    static constexpr std::string_view kGameScene = screen::kMatch;
    static constexpr std::string_view kWebViewScene = screen::kWebView;
    static constexpr std::string_view kCashoutScene = screen::kCashout;
    static constexpr std::string_view kShopScene = screen::kShop;
    static constexpr std::string_view kSignInScene = "LoginSplash";

    // Registers the screens' components and takes the client online, with this object as
    // its scene loader; shows nothing yet. The registry holding components of these screens
    // already breaks the contract (std::logic_error).
    explicit ClientApp(ClientAppPorts ports);
    // Closes the shown screen and withdraws the components it registered.
    ~ClientApp() override;
    ClientApp(const ClientApp&) = delete;
    ClientApp& operator=(const ClientApp&) = delete;

    // SceneLoader: the screen changes on a later step.
    void Load(std::string_view name) override;
    // The offline practice game opens on a later step.
    void StartPractice();

    // What is shown now ("" and nullptr before the first screen).
    const std::string& SceneName() const { return ports_.screens.CurrentName(); }
    Screen* CurrentScreen() const { return ports_.screens.Current(); }
    GameGUIController* Match() const;
    TemporaryMenu* Menu() const;
    // The menu screen's friends list while the menu is shown.
    FacebookFriendsMenu* Friends() const;
    AddingMoney& Money() const { return *addingMoney_; }
    PaymentCheck& Payments() const { return *paymentCheck_; }
    WebPageScreen* WebViewScreen() const;
    ShopPurchases& Shop() const { return *shop_; }
    // The no-connection dialog while it exists (from the first sign-in screen until the
    // signed-in state is left).
    ConnectionLostController* ConnectionLost() const { return connectionLost_.get(); }

private:
    void Register(std::string_view name, ScreenRegistry::ComponentsBuilder components);
    void Switch(std::string name);
    std::unique_ptr<ScreenComponents> BuildStart(Screen& screen);
    std::unique_ptr<ScreenComponents> BuildMenu(Screen& screen);
    void BuildMenuSocial(Screen& screen, TemporaryMenu& menu);
    std::unique_ptr<ScreenComponents> BuildGame(Screen& screen);
    std::unique_ptr<ScreenComponents> BuildWebView(Screen& screen);
    std::unique_ptr<ScreenComponents> BuildCashout(Screen& screen);
    std::unique_ptr<ScreenComponents> BuildShop(Screen& screen);
    void LeaveMatch();
    Device& device() { return ports_.device != nullptr ? *ports_.device : noDevice_; }
    void ShowNoConnection();
    std::unique_ptr<ConnectionLostController> MakeConnectionLost();
    bool HasConnectionLostDialog() const;  // the screen shown has it

    ClientAppPorts ports_;
    Client& client_;
    bool offlinePractice_ = false;
    NoDevice noDevice_;  // when the ports bring no device
    std::vector<std::string> registered_;  // the screens whose components are this object's

    // For the whole run: their answers may come back on any screen.
    std::unique_ptr<PaymentCheck> paymentCheck_;
    std::unique_ptr<AddingMoney> addingMoney_;
    std::unique_ptr<BackToMenu> backToMenu_;
    std::unique_ptr<TermsAndConditions> policies_;
    std::unique_ptr<SeatPlayerDataSource> seatData_;
    std::unique_ptr<MatchCoinWallet> matchWallet_;
    // The shop's purchases outlive its screen: a write confirmed later still spends its coins.
    std::unique_ptr<ShopWallet> shopWallet_;
    std::unique_ptr<ShopPurchases> shop_;
    std::unique_ptr<ConnectionLostController> connectionLost_;
    std::unique_ptr<BackendFriends> friends_;
    // The menu screen's friends list and invitation dialog: made with the menu screen, gone
    // before any other screen opens.
    std::unique_ptr<MenuSocialParts> menuSocial_;
    std::string menuNotice_;  // shown by the next menu screen, then forgotten

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavorin
