#pragma once
// One complete client: the ports it talks through, its deployment settings, and the
// long-lived objects that live once per client: the signed-in player's session and the table
// choice, and once the client goes online the player data service, the wallet component and
// the online session manager.
// Nothing here is a process-wide singleton, so tests and the simulator run several clients
// in one process.

#include "accounts/PlayerSession.h"
#include "config/StaticStrings.h"
#include "platform/ChatClient.h"
#include "online/TableChoice.h"
#include "platform/ChatClient.h"

#include <functional>
#include <memory>

namespace tavorin {

class ClientWallet;
class DurableText;
class FacebookAuth;
class GuestWalletBinding;
class HttpClient;
class PlayFabManager;
class PlayerBackend;
class PlayerDataService;
class RoomClient;
class SceneLoader;
class WalletService;
class WorkQueue;
namespace wallet {
class WalletStore;
}
class Log;
class Preferences;
class Random;
class Scheduler;

struct ClientPorts {
    Scheduler& scheduler;
    Preferences& preferences;
    Log& log;
    Random& random;        // dice, bot lists, made-up statistics: seeded in tests
    Random& systemRandom;  // codes, identifiers and tokens: always the operating system's
    DurableText* walletOutbox = nullptr;  // the wallet's unconfirmed changes in the data folder; none: memory
    // The device credential of the automatic sign-in, in the data folder; none: no automatic
    // sign-in.
    DurableText* signInCredential = nullptr;
};

// What the online objects talk through; all of it outlives the client's online objects.
struct OnlineServices {
    PlayerBackend& backend;
    RoomClient& room;
    SceneLoader& scenes;
    // The wallet database in this process (the embedded default): its statements run on the
    // queue, off the main thread, behind the wallet port (DirectWalletService).
    WorkQueue& walletQueue;
    wallet::WalletStore& walletDatabase;
    HttpClient* http = nullptr;        // opponents' own pictures; none: avatar 0
    std::function<void()> showNoConnection;
    // The wallet as tavorin-services offers it; none: the database above, in this process.
    WalletService* walletService = nullptr;
    // The device's Facebook sign-in; none: no Facebook choices.
    FacebookAuth* facebook = nullptr;
    // After leaving the signed-in state (the session's dialogs go).
    std::function<void()> leftSignedIn;
    // The chat and presence sessions; none: no chat.
    ChatClientFactory chat;
};

class Client {
public:
    Client(ClientPorts ports, DeploymentSettings settings);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The signed-in player, and the table chosen with the room while it gathers.
    PlayerSession& playerSession() { return playerSession_; }
    TableChoice& tableChoice() { return tableChoice_; }

    // Builds the player data service, the wallet component and the session manager, once.
    void StartOnline(OnlineServices services);
    bool Online() const { return manager_ != nullptr; }
    PlayFabManager& playFabManager() const { return *manager_; }
    ClientWallet& wallet() const { return *wallet_; }
    PlayerDataService& playerData() const { return *playerData_; }

    const DeploymentSettings& settings() const { return settings_; }
    Scheduler& scheduler() const { return ports_.scheduler; }
    Preferences& preferences() const { return ports_.preferences; }
    Log& log() const { return ports_.log; }
    Random& random() const { return ports_.random; }
    Random& systemRandom() const { return ports_.systemRandom; }

    // New chat sessions: the in-process presence service or tavorin-services', as the program
    // chose; empty until the program sets it (then no chat is offered).
    void SetChatClients(ChatClientFactory chatClients) { chatClients_ = std::move(chatClients); }
    const ChatClientFactory& chatClients() const { return chatClients_; }

private:
    ClientPorts ports_;
    const DeploymentSettings settings_;
    PlayerSession playerSession_;
    TableChoice tableChoice_;
    // Declared after the session and the table choice, so they go first.
    std::unique_ptr<PlayerDataService> playerData_;
    std::unique_ptr<WalletService> ownWalletService_;  // the in-process one, when the client makes it
    WalletService* walletService_ = nullptr;
    std::unique_ptr<ClientWallet> wallet_;
    std::unique_ptr<GuestWalletBinding> walletBinding_;
    std::unique_ptr<PlayFabManager> manager_;
    ChatClientFactory chatClients_;
};

}  // namespace tavorin
