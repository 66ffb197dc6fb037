#include "app/ClientApp.h"

#include "accounts/SeatPlayerDataSource.h"
#include "accounts/PlayerSession.h"
#include "ludo/LudoBoard.h"
#include "ludo/Tweener.h"
#include "match/GameGUIController.h"
#include "online/ControlAvatars.h"
#include "online/EnterPrivateCodeDialogController.h"
#include "online/GameConfigurationController.h"
#include "online/PlayFabManager.h"
#include "online/SetMyData.h"
#include "online/TableChoice.h"
#include "platform/Log.h"
#include "platform/WorkQueue.h"
#include "services/WalletStore.h"
#include "wallet/AddingMoney.h"
#include "wallet/BackToMenu.h"
#include "wallet/ClientWallet.h"
#include "wallet/MatchCoinWallet.h"
#include "wallet/PaymentCheck.h"
#include "wallet/TermsAndConditions.h"

namespace tavorin {

ClientApp::ClientApp(ClientAppPorts ports) : ports_(std::move(ports)), client_(ports_.client) {
    OnlineServices services{ports_.backend, ports_.room, *this, ports_.walletQueue, ports_.walletDatabase, ports_.http};
    services.showNoConnection = [this] {
        if (scene_ == kStartScene && screen_) {
            screen_->Text("startStatus").SetText("No connection to the services. Try again.");
            screen_->Button("GuestLoginButton").SetInteractable(true);
        }
    };
    client_.StartOnline(std::move(services));
    paymentCheck_ = std::make_unique<PaymentCheck>(client_.wallet(), client_.preferences(), client_.scheduler());
    addingMoney_ = std::make_unique<AddingMoney>(
        AddingMoney::Ports{client_.wallet(), client_.preferences(), client_.scheduler(), *this, client_.log()},
        client_.settings().paymentHost);
    backToMenu_ = std::make_unique<BackToMenu>(client_.preferences(), *this);
    policies_ = std::make_unique<TermsAndConditions>(client_.preferences(), *this, client_.settings().webServiceHost);
    seatData_ = std::make_unique<SeatPlayerDataSource>(ports_.backend, client_.log());
    matchWallet_ = std::make_unique<MatchCoinWallet>(client_.wallet());
}

ClientApp::~ClientApp() { TearDown(); }

GameGUIController* ClientApp::Match() const {
    if (gui_) return gui_.get();
    return practice_ ? &practice_->Controller() : nullptr;
}

void ClientApp::Load(std::string_view name) {
    std::weak_ptr<int> alive = alive_;
    client_.scheduler().After(0, [this, alive, target = std::string(name)] {
        if (!alive.expired()) Switch(target);
    });
}

void ClientApp::StartPractice() {
    offlinePractice_ = true;
    Load(kGameScene);
}

void ClientApp::TearDown() {
    Scheduler& scheduler = client_.scheduler();
    scheduler.Cancel(menuFrame_);
    scheduler.Cancel(notice_);
    menuFrame_ = notice_ = 0;
    // Each screen's components go before the screen; the match before its tweener.
    webView_.reset();
    gui_.reset();
    practice_.reset();
    tweener_.reset();
    codeDialog_.reset();
    tables_.reset();
    myData_.reset();
    lobby_.reset();
}

void ClientApp::Switch(std::string name) {
    if (name == kSignInScene) name = std::string(kStartScene);
    const bool known = name == kStartScene || name == kMenuScene || name == kGameScene || name == kWebViewScene;
    if (!known) {
        client_.log().Write("No screen named " + name);
        return;
    }
    TearDown();
    screen_ = nullptr;
    Screen& screen = ports_.openScreen(name);
    screen_ = &screen;
    scene_ = name;
    if (name == kStartScene) BuildStart(screen);
    if (name == kMenuScene) BuildMenu(screen);
    if (name == kGameScene) BuildGame(screen);
    if (name == kWebViewScene) BuildWebView(screen);
}

void ClientApp::BuildStart(Screen& screen) {
    screen.Text("startTitle").SetText("Tavorin Ludo");
    screen.Text("startStatus").SetText("Sign in to play at the tables.");
    ButtonElement& guest = screen.Button("GuestLoginButton");
    guest.SetLabel("Play as guest");
    guest.SetOnClick([this, &screen, &guest] {
        guest.SetInteractable(false);
        screen.Text("startStatus").SetText("Signing in…");
        client_.playFabManager().Login();
    });
    screen.Button("PrivacyButton").SetOnClick([this] { policies_->OpenPrivacy(); });
    screen.Button("TermsButton").SetOnClick([this] { policies_->OpenPolicy(); });
}

// The guest's wallet identity is the account id; a guest without a wallet row gets one
// with the record's balance, before the first reconciliation (the queue keeps the order).
void ClientApp::BindWalletIdentity() {
    PlayFabManager& manager = client_.playFabManager();
    ClientWallet& wallet = client_.wallet();
    const PlayerSession& session = client_.playerSession();
    const auto coins = session.myPlayerData.GetCoins();
    // Without a loaded balance a new row would start at 0 and the reconciliation would then
    // take the player's coins away: wait for the next menu.
    if (manager.PlayFabId.empty() || walletPlayer_ == manager.PlayFabId || !coins) return;
    walletPlayer_ = manager.PlayFabId;
    wallet.Player_Playfab_id = manager.PlayFabId;
    if (wallet.Player_NickName.empty()) wallet.Player_NickName = session.nameMy.value_or("");
    const wallet::WalletIdentity identity{wallet.Player_Playfab_id, wallet.Player_NickName, wallet.Player_Email,
                                          wallet.Player_Mobile_number};
    const std::int64_t balance = *coins;
    wallet::WalletStore& database = ports_.walletDatabase;
    Log& log = client_.log();
    ports_.walletQueue.Post(
        [&database, identity, balance] {
            if (!database.SumCoins(identity.playFabId)) database.RegisterNewUser(identity, "", balance);
        },
        [&log](std::exception_ptr error) {
            if (!error) return;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                log.Write(std::string("Wallet registration failed: ") + e.what());
            }
        });
    if (!walletStarted_) {
        walletStarted_ = true;
        wallet.Start();
    }
}

void ClientApp::BuildMenu(Screen& screen) {
    PlayFabManager& manager = client_.playFabManager();
    PlayerSession& session = client_.playerSession();
    TableChoice& choice = client_.tableChoice();
    BindWalletIdentity();
    offlinePractice_ = false;

    LobbyPorts lobbyPorts{choice, screen, ports_.room, manager, client_.scheduler(), client_.settings(),
                          [this, &screen](const std::string&, const std::string& text) {
                              ports_.copyText(text);
                              ShowNotice(screen.Text("ShareNotice"), kCopiedNotice);
                          }};
    lobby_ = std::make_unique<ControlAvatars>(std::move(lobbyPorts));
    myData_ = std::make_unique<SetMyData>(session, screen, *lobby_, manager);
    tables_ = std::make_unique<GameConfigurationController>(session, choice, screen, manager, *myData_);
    codeDialog_ = std::make_unique<EnterPrivateCodeDialogController>(screen, manager, *tables_);
    tables_->SetCodeDialog(codeDialog_.get());
    lobby_->Start();
    myData_->Start();
    tables_->Start();
    codeDialog_->Start();
    screen.Text("ShareNotice").SetText("");
    screen.Text("menuNotice").SetText("");
    screen.Window("AddCoinsWindow").Hide();

    auto table = [this](MyGameType type) { tables_->SelectTable(static_cast<int>(type)); };
    screen.Button("TwoPlayersButton").SetOnClick([table] { table(MyGameType::TwoPlayer); });
    screen.Button("FourPlayersButton").SetOnClick([table] { table(MyGameType::FourPlayer); });
    screen.Button("PrivateTableButton").SetOnClick([table] { table(MyGameType::Private); });
    screen.Button("JoinByCodeButton").SetOnClick([this, table] {
        table(MyGameType::Private);
        codeDialog_->Show();
    });
    screen.Button("failedDialogOkButton").SetOnClick([&screen] { screen.Window("failedDialog").Hide(); });
    screen.Button("PracticeButton").SetOnClick([this] { StartPractice(); });
    screen.Button("AddCoinsButton").SetOnClick([&screen] { screen.Window("AddCoinsWindow").Show(); });
    screen.Button("AddCoinsCloseButton").SetOnClick([&screen] { screen.Window("AddCoinsWindow").Hide(); });
    for (const int amount : kBuyAmounts) {
        screen.Button("Buy" + std::to_string(amount)).SetOnClick([this, amount] {
            addingMoney_->AddCoin(amount);
        });
    }
    screen.Button("RefreshCoinsButton").SetOnClick([this, &screen] {
        paymentCheck_->RefreshCoins();
        ShowNotice(screen.Text("menuNotice"), "Checking the wallet for new coins.");
    });
    menuFrame_ = client_.scheduler().OnFrame([this](double) { MenuFrame(); });
    MenuFrame();
}

void ClientApp::MenuFrame() {
    if (!screen_ || scene_ != kMenuScene) return;
    Screen& screen = *screen_;
    const PlayerSession& session = client_.playerSession();
    paymentCheck_->MenuFrame();
    screen.Text("nameMy").SetText(session.nameMy.value_or("Guest"));
    const auto coins = session.myPlayerData.GetCoins();
    screen.Text("coinsText").SetText(coins ? std::to_string(*coins) + " coins" : "coins loading…");
    // The menu's own panel steps aside while the table screen or the lobby is up.
    const bool busy = tables_->IsShown() || lobby_->IsShown();
    WindowElement& panel = screen.Window("MenuPanel");
    if (panel.IsVisible() == busy) panel.SetVisible(!busy);
}

void ClientApp::ShowNotice(TextElement& text, const std::string& notice) {
    text.SetText(notice);
    client_.scheduler().Cancel(notice_);
    notice_ = client_.scheduler().After(kNoticeSeconds, [&text] { text.SetText(""); });
}

// A practice game started before sign-in goes back to the start screen.
void ClientApp::LeaveMatch() { Load(client_.playFabManager().SignedIn() ? kMenuScene : kStartScene); }

void ClientApp::BuildGame(Screen& screen) {
    auto share = [this](const std::string& text) { ports_.copyText(text); };
    if (offlinePractice_) {
        practice_ = ports_.practice(screen, [this] { LeaveMatch(); }, share);
    } else {
        PlayerSession& session = client_.playerSession();
        TableChoice& table = client_.tableChoice();
        PlayFabManager& manager = client_.playFabManager();
        tweener_ = std::make_unique<Tweener>(client_.scheduler());
        MatchPorts ports{
            {client_.scheduler(), screen, *tweener_, client_.preferences(), client_.log(), client_.random()},
            {ports_.room, &manager.readyCounter(), manager.PlayFabId},
            {session, seatData_.get()},
            {&client_.playerData(), matchWallet_.get()},
            {nullptr, nullptr, share, client_.settings().webAddress},
            {[&table] { table.ForgetRoom(); }, [this] { LeaveMatch(); }, [&manager] { manager.SwitchUser(); }}};
        gui_ = std::make_unique<GameGUIController>(std::move(ports), table.ForMatch());
    }
    GameGUIController& gui = *Match();
    for (int p = 0; p < board::kPositions; ++p) gui.Timer(p).SetOnFill(ports_.clockFollower(screen, p));
    if (practice_) {
        practice_->Start();
        return;
    }
    gui_->Start();
    screen.Image(LudoBoard::kBoardElement)
        .SetImage(Picture{"board/" + std::to_string(((-gui_->boardRotation / 90) % 4 + 4) % 4), nullptr});
}

void ClientApp::BuildWebView(Screen& screen) {
    screen.Text("WebHeaderText").SetText("Tavorin — web page");
    screen.Text(WebPageScreen::kStatusText).SetText("Opening the page…");
    screen.Button("WebBackButton").SetLabel("Back");
    screen.Button("WebBackButton").SetOnClick([this] { backToMenu_->ChangeToMenu(); });
    webView_ = std::make_unique<WebPageScreen>(
        WebPageScreen::Ports{client_.scheduler(), client_.preferences(), client_.log(), screen, ports_.webViews},
        ports_.webFolders);
    webView_->Start();
}

}  // namespace tavorin
