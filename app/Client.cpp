/*
 * Builds one client's online objects in the order they depend on each other and takes them down in
 * reverse. StartOnline() makes the player data service, settles which wallet service to use, then
 * builds the wallet, its guest binding and last the session manager. The manager reaches the
 * wallet and the binding through callbacks, and all of them share the client's one player session.
 */
#include "app/Client.h"

#include "accounts/PlayerDataService.h"
#include "online/PlayFabManager.h"
#include "wallet/ClientWallet.h"
#include "wallet/DirectWalletService.h"
#include "wallet/GuestWalletBinding.h"

#include <chrono>
#include <stdexcept>

namespace tavorin {

namespace {

// The record's time stamps count 100-nanosecond ticks from the year 1.
std::int64_t TicksNow() {
    // The ticks up to 1 January 1970: 719162 days of 864000000000 ticks each.
    constexpr std::int64_t kTicksAtUnixEpoch = 621355968000000000;
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // One microsecond is ten ticks, so one second after the Unix epoch gives 621355968010000000;
    // the last digit is always 0.
    return kTicksAtUnixEpoch + std::chrono::duration_cast<std::chrono::microseconds>(since).count() * 10;
}

}  // namespace

Client::Client(ClientPorts ports, DeploymentSettings settings) : ports_(ports), settings_(std::move(settings)) {}

Client::~Client() {
    // The session manager uses the wallet and the player data; they use the player's session.
    manager_.reset();
    walletBinding_.reset();
    wallet_.reset();
    // Goes after the wallet and the binding, which were both given a reference to this service.
    ownWalletService_.reset();
    playerData_.reset();
}

void Client::StartOnline(OnlineServices services) {
    // manager_ is assigned last, so a completed start is what makes a second call throw.
    if (manager_) throw std::logic_error("the client is online already");
    PlayerSession& session = playerSession_;
    playerData_ = std::make_unique<PlayerDataService>(session, services.backend, log(), TicksNow);
    walletService_ = services.walletService;
    // A service passed in is only borrowed; without one the client owns the service it makes here.
    if (!walletService_) {
        ownWalletService_ =
            std::make_unique<DirectWalletService>(services.walletDatabase, services.walletQueue, scheduler());
        walletService_ = ownWalletService_.get();
    }
    wallet_ = std::make_unique<ClientWallet>(ClientWallet::Ports{*walletService_, scheduler(), session, *playerData_,
                                                                 log(), systemRandom(), ports_.walletOutbox});
    // The manager's callbacks capture plain pointers, which stay good because the destructor
    // resets the manager before the binding and the wallet.
    ClientWallet* wallet = wallet_.get();
    walletBinding_ = std::make_unique<GuestWalletBinding>(
        GuestWalletBinding::Ports{session, *wallet_, *walletService_, log()});
    GuestWalletBinding* binding = walletBinding_.get();
    OnlinePorts ports{{session, services.backend, *playerData_, preferences(), settings_, services.http,
                       // The session manager changes coins only for the display-name grant.
                       [wallet](std::int64_t change, std::string_view reason) { return wallet->ChangeCoins(change, reason); },
                       [binding](const std::string& playFabId) { binding->Bind(playFabId); },
                       ports_.signInCredential,
                       services.facebook,
                       // The account id is bound once the record has arrived (bindWallet).
                       [wallet](const SignInWalletState& state) {
                           wallet->Player_NickName = state.nickname;
                           wallet->Player_Email = state.email;
                           wallet->Player_Mobile_number = state.mobile;
                       },
                       std::move(services.chat)},
                      {tableChoice_, services.room, scheduler()},
                      {random(), systemRandom()},
                      {services.scenes, std::move(services.showNoConnection), std::move(services.leftSignedIn)},
                      log()};
    manager_ = std::make_unique<PlayFabManager>(std::move(ports));
}

}  // namespace tavorin
