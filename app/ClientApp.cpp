/*
 * Wires each screen's components when the screen registry opens it, and moves between screens. The
 * constructor takes the client online, makes the helpers that live across screens and registers
 * one builder per screen. Load() defers a request to a scheduler step, where Switch() detaches
 * what clings to the old screen and lets the registry open the new one, which runs its builder.
 * Builders hand their components back to the registry, while the menu's social parts and the
 * no-connection dialog stay with the app and have to be released or moved by hand. The practice
 * flag and the menu notice carry state from one screen to a later one.
 */
#include "app/ClientApp.h"

#include "accounts/PlayerSession.h"
#include "accounts/SeatPlayerDataSource.h"
#include "accounts/SignIn.h"
#include "accounts/SignInScreen.h"
#include "app/PracticeSeats.h"
#include "ludo/LudoBoard.h"
#include "ludo/Tweener.h"
#include "match/ConnectionLostController.h"
#include "match/GameGUIController.h"
#include "match/PracticeGame.h"
#include "menu/TemporaryMenu.h"
#include "online/GameConfigurationController.h"
#include "online/ControlAvatars.h"
#include "online/PlayFabManager.h"
#include "online/TableChoice.h"
#include "platform/Log.h"
#include "platform/WorkQueue.h"
#include "protocol/WalletReasons.h"
#include "services/WalletStore.h"
#include "social/BackendFriends.h"
#include "social/FacebookFriendsMenu.h"
#include "social/PhotonChatListener.h"
#include "social/PhotonChatListener2.h"
#include "social/ShopPurchases.h"
#include "social/ShopScreen.h"
#include "wallet/AddingMoney.h"
#include "wallet/BackToMenu.h"
#include "wallet/ClientWallet.h"
#include "wallet/MatchCoinWallet.h"
#include "wallet/PaymentCheck.h"
#include "wallet/PaytmCalculation.h"
#include "wallet/TermsAndConditions.h"

#include <stdexcept>

namespace tavorin {

namespace {

// The match screen's components: the online match on its tweener, or the practice game.
struct MatchScreenParts final : ScreenComponents {
    ~MatchScreenParts() override {
        // The match before its tweener.
        gui.reset();
        practice.reset();
        // The friend-request dialog, which the match also points to, is destroyed with the members
        // after this body, so it outlives the match too.
        tweener.reset();
    }
    // Needs one of the two games to exist: with neither, it would dereference a null practice
    // game. BuildGame() makes exactly one of them before it calls this.
    GameGUIController& Controller() const { return gui ? *gui : practice->Controller(); }

    std::unique_ptr<Tweener> tweener;
    std::unique_ptr<PhotonChatListener2> friendRequests;
    std::unique_ptr<GameGUIController> gui;
    std::unique_ptr<PracticeGame> practice;
};

// The start screen's components: the sign-in dialogs and the start decision.
struct StartParts final : ScreenComponents {
    std::unique_ptr<FacebookManager> dialogs;
    // Declared after the dialogs it refers to, so it is destroyed before them.
    std::unique_ptr<StartScriptController> start;
};

// WebViewScreen() asks the registry for this type to find the page.
struct WebViewParts final : ScreenComponents {
    std::unique_ptr<WebPageScreen> page;
};

// The cash-out screen's panel and its frame step, which runs while the panel is shown.
struct CashoutParts final : ScreenComponents {
    explicit CashoutParts(Scheduler& clock) : scheduler(clock) {}
    // The frame step holds a reference to the panel. The destructor's body runs before the members
    // go, so the step is cancelled while the panel still exists.
    ~CashoutParts() override { scheduler.Cancel(frame); }
    Scheduler& scheduler;
    std::unique_ptr<PaytmCalculation> panel;
    Scheduler::Handle frame = 0;
};

// The shop's coins go to the wallet database as a purchase naming its pack, which the
// services check against their own price list.
class ClientShopWallet final : public ShopWallet {
public:
    explicit ClientShopWallet(ClientWallet& wallet) : wallet_(wallet) {}
    // The price comes in as a positive number and leaves as a negative change: a pack of 500 coins
    // is sent as -500. The balance and the room are passed on as given.
    void SpendOnPack(std::int64_t price, std::int64_t balanceAfter, std::string_view room) override {
        wallet_.ChangeDatabaseCoins(-price, balanceAfter, wallet_reason::kShopPurchase, room);
    }

private:
    ClientWallet& wallet_;
};

}  // namespace

// The menu screen's social components.
struct MenuSocialParts {
    std::unique_ptr<FacebookFriendsMenu> friends;
    std::unique_ptr<PhotonChatListener> invitations;
    // Expires with these parts. An answer that arrives after the menu screen has gone sees this
    // through a weak pointer and does nothing.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

ClientApp::ClientApp(ClientAppPorts ports) : ports_(std::move(ports)), client_(ports_.client) {
    // Filled by position: the two empty braces are showNoConnection and leftSignedIn, both set
    // below because they need this object.
    OnlineServices services{ports_.backend, ports_.room, *this, ports_.walletQueue, ports_.walletDatabase, ports_.http, {},
                            ports_.walletService, ports_.facebook, {}, ports_.chat};
    services.showNoConnection = [this] { ShowNoConnection(); };
    // Leaving the signed-in state destroys the no-connection dialog; the next sign-in screen
    // makes it again.
    services.leftSignedIn = [this] {
        // Taken down first and then forgotten, so a null pointer tells ShowNoConnection() and
        // BuildStart() to make a new dialog.
        if (connectionLost_) connectionLost_->Destroy();
        connectionLost_.reset();
    };
    // Has to come before the helpers below: the client's wallet, player data and session manager
    // do not exist until this returns.
    client_.StartOnline(std::move(services));
    paymentCheck_ = std::make_unique<PaymentCheck>(client_.wallet(), client_.preferences(), client_.scheduler());
    addingMoney_ = std::make_unique<AddingMoney>(
        AddingMoney::Ports{client_.wallet(), client_.preferences(), client_.scheduler(), *this, client_.log()},
        client_.settings().paymentHost);
    backToMenu_ = std::make_unique<BackToMenu>(client_.preferences(), *this);
    policies_ = std::make_unique<TermsAndConditions>(client_.preferences(), *this, client_.settings().webServiceHost);
    seatData_ = std::make_unique<SeatPlayerDataSource>(ports_.backend, client_.log());
    matchWallet_ = std::make_unique<MatchCoinWallet>(client_.wallet());
    friends_ = std::make_unique<BackendFriends>(ports_.backend);
    shopWallet_ = std::make_unique<ClientShopWallet>(client_.wallet());
    // Keeps a plain pointer to the shop wallet, which is therefore made earlier and, being
    // declared earlier, destroyed later.
    shop_ = std::make_unique<ShopPurchases>(
        ShopPorts{client_.playerSession(), ports_.backend, &client_.playerData(), shopWallet_.get(), client_.log()});

    // The builders capture this object and run when the registry opens their screen, so the
    // destructor has to withdraw them.
    Register(kStartScene, [this](Screen& screen) { return BuildStart(screen); });
    Register(kMenuScene, [this](Screen& screen) { return BuildMenu(screen); });
    Register(kGameScene, [this](Screen& screen) { return BuildGame(screen); });
    Register(kWebViewScene, [this](Screen& screen) { return BuildWebView(screen); });
    Register(kCashoutScene, [this](Screen& screen) { return BuildCashout(screen); });
    Register(kShopScene, [this](Screen& screen) { return BuildShop(screen); });
}

// The social parts and the dialog refer to the shown screen, so both go before withdrawing the
// components takes that screen down. The helpers, which the screens' components refer to, are
// members and go after this body.
ClientApp::~ClientApp() {
    menuSocial_.reset();
    connectionLost_.reset();
    for (const std::string& name : registered_) ports_.screens.WithdrawComponents(name);
}

// A name is noted only once the registry has accepted it, so the destructor never withdraws
// components that belong to someone else.
void ClientApp::Register(std::string_view name, ScreenRegistry::ComponentsBuilder components) {
    if (Outcome outcome = ports_.screens.RegisterComponents(name, std::move(components)); !outcome) {
        throw std::logic_error("the client's screens: " + outcome.error);
    }
    registered_.emplace_back(name);
}

// Covers the online match and the practice game alike; null while another screen is shown.
GameGUIController* ClientApp::Match() const {
    const auto* parts = ports_.screens.Shown<MatchScreenParts>();
    return parts != nullptr ? &parts->Controller() : nullptr;
}

// The menu is itself the component object that BuildMenu() returns, so it needs no wrapper to be
// found.
TemporaryMenu* ClientApp::Menu() const { return ports_.screens.Shown<TemporaryMenu>(); }

// Null from the moment Switch() starts to leave the menu until the next menu has been built.
FacebookFriendsMenu* ClientApp::Friends() const { return menuSocial_ ? menuSocial_->friends.get() : nullptr; }

WebPageScreen* ClientApp::WebViewScreen() const {
    const auto* parts = ports_.screens.Shown<WebViewParts>();
    return parts != nullptr ? parts->page.get() : nullptr;
}

// The name is copied into a string because the caller's view may be gone when the step runs. The
// weak pointer turns the step into nothing if the app is destroyed first. Two requests before the
// next step are both carried out, one after the other.
void ClientApp::Load(std::string_view name) {
    std::weak_ptr<int> alive = alive_;
    client_.scheduler().After(0, [this, alive, target = std::string(name)] {
        if (!alive.expired()) Switch(target);
    });
}

void ClientApp::StartPractice() {
    // Set at once although the screen opens later: BuildGame() reads it to choose practice over
    // the online match, and BuildMenu() clears it.
    offlinePractice_ = true;
    Load(kGameScene);
}

// The network is asked once, here, and the answer is handed to the dialog. The quit callback keeps
// a reference to the device, either the one from the ports or noDevice_, which is declared before
// the dialog and so outlives it.
std::unique_ptr<ConnectionLostController> ClientApp::MakeConnectionLost() {
    Device& facilities = device();
    return std::make_unique<ConnectionLostController>(facilities.NetworkReachable(),
                                                      [&facilities] { facilities.Quit(); });
}

// Judges by the registry's current name, so after a switch it has to be asked once Open() has
// returned.
bool ClientApp::HasConnectionLostDialog() const {
    return SceneName() == kStartScene || SceneName() == kMenuScene || SceneName() == kGameScene;
}

// Makes the dialog when leaving the signed-in state has removed it. On a screen without the
// dialog's elements it stays unattached, and Switch() attaches it when a screen that has them
// opens.
void ClientApp::ShowNoConnection() {
    if (!connectionLost_) {
        connectionLost_ = MakeConnectionLost();
        if (HasConnectionLostDialog()) connectionLost_->Attach(CurrentScreen());
    }
    connectionLost_->ShowDialog();
}

void ClientApp::Switch(std::string name) {
    // No components are registered under the sign-in name; it is another name for the start
    // screen.
    if (name == kSignInScene) name = std::string(kStartScene);
    // The dialog lives across screens; it lets go of the old one before it goes.
    if (connectionLost_) connectionLost_->Attach(nullptr);
    // These parts refer to the menu's screen and its tables, which Open() is about to tear down.
    menuSocial_.reset();
    // A failed open is logged and not thrown, and the line below goes by whatever screen is
    // current then.
    if (Outcome outcome = ports_.screens.Open(name); !outcome) client_.log().Write("Screen not opened: " + outcome.error);
    // Checked again after opening because BuildStart() may have made the dialog during Open();
    // this is where that new dialog gets its screen.
    if (connectionLost_ && HasConnectionLostDialog()) connectionLost_->Attach(CurrentScreen());
}

std::unique_ptr<ScreenComponents> ClientApp::BuildStart(Screen& screen) {
    screen.Text("startTitle").SetText("Tavorin Ludo");
    screen.Text("startStatus").SetText("Sign in to play at the tables.");
    screen.Button("PrivacyButton").SetOnClick([this] { policies_->OpenPrivacy(); });
    screen.Button("TermsButton").SetOnClick([this] { policies_->OpenPolicy(); });
    // Made with the first sign-in screen; it shows at once when the device has no network.
    if (!connectionLost_) connectionLost_ = MakeConnectionLost();
    auto parts = std::make_unique<StartParts>();
    SignIn& signIn = client_.playFabManager().signIn();
    parts->dialogs = std::make_unique<FacebookManager>(screen, signIn, client_.playerSession());
    // Uses the dialogs made just before; Start() runs only when both exist.
    parts->start = std::make_unique<StartScriptController>(screen, signIn, *parts->dialogs, client_.preferences());
    parts->start->Start();
    return parts;
}

std::unique_ptr<ScreenComponents> ClientApp::BuildMenu(Screen& screen) {
    // Coming back to the menu ends practice, so the next match screen is an online one unless
    // StartPractice() is called again.
    offlinePractice_ = false;
    auto menu = std::make_unique<TemporaryMenu>(
        screen, TemporaryMenuPorts{client_.playerSession(), client_.tableChoice(), client_.playFabManager(), ports_.room, client_.scheduler(),
                                   client_.settings(), *paymentCheck_, *addingMoney_, ports_.copyText,
                                   [this] { StartPractice(); }, [this] { Load(kCashoutScene); },
                                   [this] {
                                       // The menu is built before its social parts, so a request
                                       // for the friends list in between finds none and is
                                       // dropped.
                                       if (menuSocial_) menuSocial_->friends->GetPlayfabFriends();
                                   },
                                   [this] { Load(kShopScene); }});
    menu->Start();
    // Takes references into the menu. They stay good when the menu is returned, because only its
    // ownership moves and not the object.
    BuildMenuSocial(screen, *menu);
    // Why the last match was left, when the player did not choose it.
    if (!menuNotice_.empty()) {
        menu->ShowMenuNotice(menuNotice_);
        menuNotice_.clear();
    }
    return menu;
}

// Connects the friends list and the invitation dialog to the menu, the chosen table and the
// session manager. The callbacks hold references to the screen and the menu's tables, so the parts
// must not outlive the menu screen; Switch() sees to that.
void ClientApp::BuildMenuSocial(Screen& screen, TemporaryMenu& menu) {
    PlayerSession& session = client_.playerSession();
    TableChoice& table = client_.tableChoice();
    PlayFabManager& manager = client_.playFabManager();
    auto parts = std::make_unique<MenuSocialParts>();
    parts->friends = std::make_unique<FacebookFriendsMenu>(FriendsMenuPorts{
        screen, ports_.backend, session, client_.log(), &manager.chat(), ports_.http,
        // An invitation names the player's own private room and its fee; without one there is
        // nothing to invite to.
        [&table]() -> std::string {
            // A room the player entered through someone else's invitation does not count as their
            // own, so nothing is sent for it.
            if (!table.privateRoomID || table.JoinedByID) return {};
            // The fee comes first, then the room: a fee of 500 for room 84213 gives "500;84213".
            return std::to_string(table.payoutCoins) + ";" + *table.privateRoomID;
        },
        nullptr});
    GameConfigurationController& tables = menu.Tables();
    std::weak_ptr<int> alive = parts->alive;
    parts->invitations = std::make_unique<PhotonChatListener>(RoomInvitationPorts{
        screen, client_.preferences(), client_.log(), ports_.room, manager.invitationSlot(),
        [&session] { return session.myPlayerData.GetCoins(); },
        [&screen] { screen.Window("dialog").Show(); },
        // The announced fee is only shown: the room's own fee is read when it is joined.
        nullptr,
        [&table] {
            // Marks the table as a private room joined by its id. From then on the invitation text
            // above is empty.
            table.type = MyGameType::Private;
            table.JoinedByID = true;
        },
        [&manager, &tables, &screen, alive](const std::string& room) {
            manager.JoinPrivateRoom(room, [&tables, &screen, alive](PlayFabManager::CodeJoin result) {
                // The answer may come after the menu screen has closed, when the references to the
                // tables and the screen are dead, so this check has to stay first.
                if (alive.expired()) return;
                if (result == PlayFabManager::CodeJoin::NoSuchRoom) {
                    screen.Window("failedDialog").Show();
                    return;
                }
                // Joined: the lobby. Too few coins for the room's own fee: its dialog.
                tables.StartGame();
            });
        },
        [&manager] { manager.LeaveRoomToTables(); },
        [&table] { return table.gameSceneStarted; },
        nullptr});
    parts->friends->Start();
    parts->invitations->Start();
    // Moving the parts into menuSocial_ below changes their owner and not their address, so the
    // lobby's callback can keep this pointer.
    FacebookFriendsMenu* friends = parts->friends.get();
    menu.Lobby().SetInviteFriends([friends] { friends->GetPlayfabFriends(); });
    menuSocial_ = std::move(parts);
}

// A practice game started before sign-in goes back to the start screen.
void ClientApp::LeaveMatch() { Load(client_.playFabManager().SignedIn() ? kMenuScene : kStartScene); }

// Prepares either the practice game or the online match, then treats both alike through their
// controller until the clocks are connected. Only the online match goes on to set the board
// picture here.
std::unique_ptr<ScreenComponents> ClientApp::BuildGame(Screen& screen) {
    auto parts = std::make_unique<MatchScreenParts>();
    auto share = [this](const std::string& text) { ports_.copyText(text); };
    if (offlinePractice_) {
        // The table chosen is the practice table, offline; the match plays from its own copy.
        OfflineTable practice = PracticeSeats(client_.random(), ports_.practiceMode);
        TableChoice& table = client_.tableChoice();
        table.ForgetRoom();
        table.offlineMode = true;
        table.type = practice.type;
        table.mode = practice.mode;
        table.payoutCoins = 0;
        // The player and the opponents: three opponents make a table of four.
        table.requiredPlayers = 1 + static_cast<int>(practice.opponents.size());
        table.firstPlayerInGame = practice.firstSeat;
        // The seats are moved away here, so the table's fields above have to be filled from them
        // first.
        parts->practice = std::make_unique<PracticeGame>(
            PracticeGamePorts{client_.playerSession(), client_.scheduler(), screen, client_.preferences(), client_.log(),
                              client_.random(), [this] { LeaveMatch(); }, share, [&table] { table.ForgetRoom(); }},
            std::move(practice));
    } else {
        PlayerSession& session = client_.playerSession();
        TableChoice& table = client_.tableChoice();
        PlayFabManager& manager = client_.playFabManager();
        // Made before the ports, which take a reference to it; the same goes for the
        // friend-request dialog below.
        parts->tweener = std::make_unique<Tweener>(client_.scheduler());
        parts->friendRequests = std::make_unique<PhotonChatListener2>(screen, ports_.backend, client_.log(),
                                                                      &manager.invitationSlot());
        parts->friendRequests->Start();
        // The last group holds the ways out of the match. Its notice callback only stores the
        // text, which the next BuildMenu() shows and clears.
        MatchPorts ports{
            {client_.scheduler(), screen, *parts->tweener, client_.preferences(), client_.log(), client_.random()},
            {ports_.room, &manager.readyCounter(), manager.PlayFabId},
            {session, seatData_.get()},
            {&client_.playerData(), matchWallet_.get(), &ports_.room},
            {friends_.get(), parts->friendRequests.get(), share, client_.settings().webAddress},
            {[&table] { table.ForgetRoom(); }, [this] { LeaveMatch(); }, [&manager] { manager.SwitchUser(); },
             [this](const std::string& notice) { menuNotice_ = notice; }}};
        parts->gui = std::make_unique<GameGUIController>(std::move(ports), table.ForMatch());
    }
    GameGUIController& gui = parts->Controller();
    // Every board position gets its clock follower before either game starts, so no change of a
    // ring during Start() is missed.
    for (int p = 0; p < board::kPositions; ++p) gui.Timer(p).SetOnFill(ports_.clockFollower(screen, p));
    if (parts->practice) {
        parts->practice->Start();
        return parts;
    }
    parts->gui->Start();
    // Turns the rotation into a picture number from 0 to 3, read once the match has started. The
    // added 4 is needed because % keeps the sign in C++: a rotation of 90 gives -1, then 3, so
    // "board/3"; -90 gives "board/1".
    screen.Image(LudoBoard::kBoardElement)
        .SetImage(Picture{"board/" + std::to_string(((-parts->gui->boardRotation / 90) % 4 + 4) % 4), nullptr});
    return parts;
}

// The opening text is set before the page starts, so it cannot overwrite a status the page writes
// to the same element.
std::unique_ptr<ScreenComponents> ClientApp::BuildWebView(Screen& screen) {
    screen.Text("WebHeaderText").SetText("Tavorin — web page");
    screen.Text(WebPageScreen::kStatusText).SetText("Opening the page…");
    screen.Button("WebBackButton").SetLabel("Back");
    screen.Button("WebBackButton").SetOnClick([this] { backToMenu_->ChangeToMenu(); });
    auto parts = std::make_unique<WebViewParts>();
    // The maker of web views and the folders come from the ports, so the platform decides what
    // shows the page.
    parts->page = std::make_unique<WebPageScreen>(
        WebPageScreen::Ports{client_.scheduler(), client_.preferences(), client_.log(), screen, ports_.webViews},
        ports_.webFolders);
    parts->page->Start();
    return parts;
}

std::unique_ptr<ScreenComponents> ClientApp::BuildCashout(Screen& screen) {
    auto parts = std::make_unique<CashoutParts>(client_.scheduler());
    parts->panel = std::make_unique<PaytmCalculation>(
        screen, client_.wallet(), PaytmCalculation::AppLink{device(), client_.settings().webServiceHost, client_.log()});
    screen.Button("CashoutBackButton").SetOnClick([this] { Load(kMenuScene); });
    screen.Button("ThankYouOkButton").SetOnClick([this] { Load(kMenuScene); });
    // Both references go into the frame step. The panel sits behind its own pointer, so it keeps
    // its address when the parts are returned.
    PaytmCalculation& panel = *parts->panel;
    WindowElement& shown = screen.Window("CashoutPanel");
    // The step runs for as long as the screen's parts live but does nothing while the panel is
    // hidden, for instance. The handle is kept so that the parts' destructor can cancel it.
    parts->frame = client_.scheduler().OnFrame([&panel, &shown](double) {
        if (shown.IsVisible()) panel.Frame();
    });
    panel.Show();
    return parts;
}

// Only the view is made here. The purchases belong to the app, so one still awaiting its answer
// survives when the player goes back to the menu.
std::unique_ptr<ScreenComponents> ClientApp::BuildShop(Screen& screen) {
    auto shop = std::make_unique<ShopScreen>(
        screen, ShopScreenPorts{*shop_, client_.playerSession(), client_.scheduler(), [this] { Load(kMenuScene); }});
    shop->Start();
    return shop;
}

}  // namespace tavorin
