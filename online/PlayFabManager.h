#pragma once
// The online session manager of one client: the sign-in (every path, in SignIn), the realtime token and the
// room-service connection, the default lobby, random matchmaking by the "m" property, public
// and private room creation, joining a private room by its code, the room notifications while
// the lobby screen counts the seats, the bots that complete a public table, the opponents'
// profiles, the start of the match on every client, and the ready notices of the match.
//
// Rules kept beyond the plain flow, because the room's content and its events are outside
// input and the clients must agree:
//   - opponents are known by their authenticated user id, never by the nickname they chose;
//   - StartGame, BeginPrivateGame and StartWithBots are obeyed only when the room's master
//     client sent them, and only while the room is still gathering;
//   - a public room whose "bt" text is missing or malformed is left at once: the player is
//     told the room could not be joined and is back at the table screen;
//   - every opponent's profile reply reports the seat exactly once, also when the record is
//     incomplete (then with the default name and avatar), so a present player is always
//     counted and a table never waits for a seat nobody will report;
//   - a private room carries its creator's rule set ("pm"), and every client that joins it
//     plays that rule set, whatever mode its own table screen shows;
//   - a private room is created invisible, so no room list shows its code to the players in
//     the lobby; a friend joins it by its code as the room's name, and a friend whose coins
//     do not cover its fee leaves it again at once;
//   - a profile reply writes its slot only while that slot still holds the same player;
//   - a failed public room creation creates a public room again, never a private one; room
//     creation retries wait until the client is in the lobby and stop after a bounded number
//     of attempts with the join-failed notice;
//   - the bot timer, the 3-second starts and the bots being added belong to one room: leaving
//     it cancels them, and opening the match screen places any bot still on its way at once.
//
// Named delayed calls: "StartGameWithBots" (the bot timer), "AddBots", "startGameScene".

#include "accounts/SignIn.h"
#include "config/GameTypes.h"
#include "config/ScreenNames.h"
#include "config/StaticStrings.h"
#include "match/ReadyCounter.h"
#include "platform/ChatClient.h"
#include "platform/PlayerBackend.h"
#include "platform/RoomClient.h"
#include "platform/Scheduler.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavorin {

class ChatSession;
class ControlAvatars;
class InvitationDialogSlot;
class DurableText;
class FacebookAuth;
class HttpClient;
class Log;
class PlayerBackend;
class PlayerDataService;
class Preferences;
class Random;
class SceneLoader;
class PlayerSession;
class SetMyData;
class TableChoice;

// What the session manager reaches, grouped by the part that uses it.
//
// Sign-in and the records: the player's own (through the player data service) and the
// opponents' profiles, and the coins.
struct OnlineAccountPorts {
    PlayerSession& session;
    PlayerBackend& backend;
    PlayerDataService& playerData;
    Preferences& preferences;            // the sign-in type and the device id
    const DeploymentSettings& settings;  // the room service's application id
    HttpClient* http = nullptr;          // opponents' own pictures; none: avatar 0
    // The wallet's change of the balance in both stores (ClientWallet::ChangeCoins);
    // none: the player data record only.
    std::function<bool(std::int64_t change, std::string_view reason)> walletChangeCoins;
    // Binds the signed-in player's wallet identity (GuestWalletBinding::Bind), once his record
    // has arrived and before the menu opens; none: no wallet.
    std::function<void(const std::string& playFabId)> bindWallet;
    // The device credential of the automatic sign-in, in the client's data folder; none: no
    // automatic sign-in.
    DurableText* credentialFile = nullptr;
    FacebookAuth* facebook = nullptr;  // none: no Facebook sign-in
    // Who the wallet is for after each sign-in (the wallet state); none: no wallet.
    std::function<void(const SignInWalletState&)> walletState;
    // The chat and presence sessions; none: no chat (no statuses, no invitations).
    ChatClientFactory chat;
};

// Matchmaking, the room while it gathers, the bots at the table, the ready notices.
struct OnlineRoomPorts {
    TableChoice& table;
    RoomClient& room;
    Scheduler& scheduler;
};

// The draws.
struct OnlineDraws {
    Random& random;        // bot lists, first seat, bot names and pictures, guest names
    Random& systemRandom;  // the device id and the private room codes
};

// The screens the session manager opens.
struct OnlineExits {
    SceneLoader& scenes;                     // sign-in, menu and match screens
    std::function<void()> showNoConnection;  // the no-connection dialog
    std::function<void()> leftSignedIn;      // after SwitchUser: the session's dialogs go
};

struct OnlinePorts {
    OnlineAccountPorts accounts;
    OnlineRoomPorts rooms;
    OnlineDraws draws;
    OnlineExits exits;
    Log& log;
};

class PlayFabManager final : public RoomListener {
public:
    static constexpr std::string_view kGameVersion = "1.4";
    static constexpr std::string_view kGameScene = screen::kMatch;
    static constexpr std::string_view kMenuScene = screen::kMenu;
    static constexpr std::string_view kSignInScene = screen::kStart;
    static constexpr double kPollSeconds = 0.05;
    static constexpr double kMenuPollSeconds = 0.1;
    static constexpr double kStartDelay = 3.0;    // StartGame → startGameScene
    static constexpr double kAddBotsDelay = 3.0;  // LoadBots → AddBots on the master
    static constexpr double kBotStaggerRandom = 0.9;
    static constexpr int kPrivateCodeDigits = 8;
    static constexpr int kPrivateMaxPlayers = 4;
    static constexpr int kUnaffordableFee = 2147483647;
    static constexpr int kMaxCreateAttempts = 20;
    static constexpr std::string_view kJoinFailedText = "The room could not be joined";
    static constexpr std::string_view kRoomClosedText = "Room closed";

    explicit PlayFabManager(OnlinePorts ports);
    ~PlayFabManager() override;
    PlayFabManager(const PlayFabManager&) = delete;
    PlayFabManager& operator=(const PlayFabManager&) = delete;

    // Sign-in and connection. Login is the guest sign-in; the other paths are SignIn's.
    void Login() { signIn_->Login(); }
    SignIn& signIn() { return *signIn_; }
    void GetPhotonToken();
    void DisconnectFromPhoton();
    // Leaves the signed-in state: the sign-in choices show. With `signOut` the device's
    // credential is withdrawn and forgotten, and the device's preferences deleted first.
    void SwitchUser(bool signOut = false);
    void SignOut() { SwitchUser(true); }
    // The menu screen, once the player's record has arrived and the client is in the lobby.
    void showMenu();

    // Matchmaking.
    void StartRandomGame();  // the lobby screen with its back button, then JoinRoomAndStartGame
    void StartRandomGamePractice();
    void JoinRoomAndStartGame();
    void JoinRoomAndStartGamePractice();
    void TryToJoinRandomRoom(const RoomProperties& filter);
    void CreatePrivateRoom();
    enum class CodeJoin { Joined, Unaffordable, NoSuchRoom };
    // Joins the private room the code names, by name (private rooms are never listed), and
    // reads its fee ("pc") from the room as joined; when the player's coins do not cover it,
    // leaves the room again. The answer comes on a later step: Joined, Unaffordable (the room
    // left again), or NoSuchRoom when the service could not join it. False, with no answer,
    // while an earlier code is still on its way.
    bool JoinPrivateRoom(const std::string& code, std::function<void(CodeJoin)> answer);
    // The private room's property naming its rule set ("Classic", "Master", "Quick"), set by
    // the room's creator; every client joining the room plays that rule set.
    static constexpr std::string_view kPrivateModeProperty = "pm";
    // Stops a search that has not reached a room yet, or leaves the room; back to the tables.
    void LeaveRoomToTables();
    void CancelMatchmaking();

    // Bots at the table.
    void WaitForNewPlayer();
    void StartGameWithBots();
    void LoadBots();
    void AddBots();
    void AddBot(int slot);

    // Starting the match.
    void StartGame();
    void StartGameScene();
    void LoadGameScene();
    int GetFirstFreeSlot() const;

    // Adds (or, negative, spends) coins in both stores, for `reason` (protocol/WalletReasons.h);
    // false while no balance is loaded.
    bool AddCoinsRequest(int count, std::string_view reason);

    // The lobby screen, the own-player panel and the table screen register themselves.
    void SetLobbyScreen(ControlAvatars* lobby) { controlAvatars_ = lobby; }
    void SetMyDataScreen(SetMyData* myData) { setMyData_ = myData; }
    void SetTableScreen(std::function<void()> showTables) { showTables_ = std::move(showTables); }
    ControlAvatars* controlAvatars() const { return controlAvatars_; }

    // Milestones of a table (the simulator prints them): room created, player joined, bot
    // timer armed and fired, bot added, match screen opened.
    void SetTimeline(std::function<void(const std::string&)> timeline) { timeline_ = std::move(timeline); }

    ReadyCounter& readyCounter() { return *ready_; }
    // The chat session (started with the realtime token, stopped by SwitchUser) and the
    // session's one invitation dialog slot, where its invitations go.
    ChatSession& chat() { return *chat_; }
    InvitationDialogSlot& invitationSlot() { return *invitationSlot_; }
    bool Gathering() const;  // in a room whose match screen has not opened
    bool SignedIn() const { return menuShown_; }

    // RoomListener.
    void OnConnectedToMaster() override;
    void OnJoinedLobby() override;
    void OnLeftLobby() override;
    void OnJoinRandomFailed(const std::string& message) override;
    void OnCreatedRoom() override;
    void OnCreateRoomFailed(const std::string& message) override;
    void OnJoinedRoom() override;
    void OnJoinRoomFailed(const std::string& message) override;
    void OnPlayerEnteredRoom(const RoomPlayer& player) override;
    void OnPlayerLeftRoom(const RoomPlayer& player) override;
    void OnMasterClientSwitched(const RoomPlayer& newMaster) override;
    void OnLeftRoom() override;
    void OnDisconnected(DisconnectCause cause) override;
    void OnEvent(std::uint8_t code, const RoomProperty& content, int senderActorNumber) override;

    // Sign-in and connection state.
    std::string PlayFabId;
    std::string authToken;
    bool isInMaster = false;
    bool isInLobby = false;
    bool roomOwner = false;
    bool imReady = false;

private:
    enum class Creating { None, Public, Private };

    bool Ready() const { return isInMaster && isInLobby; }
    // Runs `action` as soon as the client is in the lobby, polling every kPollSeconds.
    void WhenReady(std::function<void()> action);
    void CreatePublicRoom();
    void RequestPrivateRoom();
    // Takes the rule set the private room's creator stored ("pm") as this client's mode.
    void AdoptPrivateRoomMode(const RoomSnapshot& room);
    // The room a code join reached: takes its fee, answers the join, and leaves the room again
    // when the fee is more than the player's coins. True when the player stays.
    bool KeepCodeJoin(const RoomSnapshot& room);
    void RetryCreation(const std::string& message);
    void CloseRoom();
    void FailJoin(const std::string& reason);
    void BackToTables();
    void CancelRoomTimers();
    void Milestone(const std::string& text);

    // Opponent profiles.
    void RequestProfile(int slot, const std::string& id);
    void OnProfile(std::uint64_t epoch, int slot, const std::string& id, const UserDataRecords& data);
    void ReportSeat(std::uint64_t epoch, int slot, const std::string& id);
    void PlaceBot(int slot);

    OnlinePorts ports_;
    std::unique_ptr<SignIn> signIn_;
    std::unique_ptr<ReadyCounter> ready_;
    std::unique_ptr<InvitationDialogSlot> invitationSlot_;
    std::unique_ptr<ChatSession> chat_;
    ControlAvatars* controlAvatars_ = nullptr;
    SetMyData* setMyData_ = nullptr;
    std::function<void()> showTables_;
    std::function<void(const std::string&)> timeline_;

    Scheduler::Handle readyPoll_ = 0;
    Scheduler::Handle menuPoll_ = 0;
    Creating creating_ = Creating::None;
    int createAttempts_ = 0;
    bool createdThisRoom_ = false;
    bool menuShown_ = false;
    bool recordLoaded_ = false;
    // Grows with every room joined or left, so a late reply of an earlier room changes nothing.
    std::uint64_t roomEpoch_ = 0;
    std::array<Scheduler::Handle, 3> pendingBots_{};
    // The answer of a code join on its way, and the room of one being left again.
    std::function<void(CodeJoin)> codeJoin_;
    bool leavingCodeRoom_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The "m" matchmaking value: mode name, table type name and fee, with nothing between.
std::string MatchmakingValue(MyGameMode mode, MyGameType type, int fee);
// A private room code: `digits` decimal digits, each uniform from 0 to 9 (leading zeros too).
std::string MakePrivateRoomCode(Random& random, int digits = PlayFabManager::kPrivateCodeDigits);

}  // namespace tavorin
