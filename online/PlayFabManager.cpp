/*
 * Runs the online session: signs in, connects to the room service, finds or makes a room, fills
 * its seats with people or bots and opens the match scene. The token request leads to the
 * connection, the master server and the lobby; searches then wait in WhenReady until the client is
 * ready. The room notices share one TableChoice, whose opponent slots hold ids, names and
 * pictures. Gathering() gates the notices that matter while a room fills, and roomEpoch_ discards
 * profile answers meant for a room already left. Scheduler and backend callbacks capture this
 * object, so teardown cancels the timers and alive_ covers the requests.
 */
#include "online/PlayFabManager.h"

#include "accounts/OpponentProfile.h"
#include "accounts/PlayerDataService.h"
#include "accounts/PlayerSession.h"
#include "ludo/MatchState.h"
#include "rules/MatchEvents.h"
#include "rules/BotMoves.h"
#include "rules/GameEvents.h"
#include "online/ControlAvatars.h"
#include "online/SetMyData.h"
#include "online/TableChoice.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/SceneLoader.h"
#include "platform/TextEscape.h"
#include "protocol/WalletReasons.h"
#include "rules/MyPlayerData.h"
#include "social/ChatSession.h"
#include "social/InvitationDialog.h"

#include <algorithm>
#include <cctype>

namespace tavorin {
namespace {

constexpr std::string_view kBotTimer = "StartGameWithBots";
constexpr std::string_view kAddBots = "AddBots";
constexpr std::string_view kStartGameScene = "startGameScene";

// The casts to unsigned char are needed because std::isspace is undefined for negative char
// values, which bytes outside ASCII can be.
std::string Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

// Gives null both for a missing key and for a value of another type. The pointer refers into the
// map and is good as long as the map is unchanged.
const std::string* TextProperty(const RoomProperties& properties, const std::string& key) {
    const auto it = properties.find(key);
    if (it == properties.end()) return nullptr;
    return std::get_if<std::string>(&it->second);
}

}  // namespace

// Search and creation both build the "m" property here, and a search matches on the whole text, so
// a change of format must reach both sides. A fee of 500 puts "500" after the mode and type names.
std::string MatchmakingValue(MyGameMode mode, MyGameType type, int fee) {
    return std::string(ToString(mode)) + ToString(type) + std::to_string(fee);
}

std::string MakePrivateRoomCode(Random& random, int digits) { return MakeDigits(random, digits); }

PlayFabManager::PlayFabManager(OnlinePorts ports) : ports_(std::move(ports)) {
    const OnlineAccountPorts& a = ports_.accounts;
    signIn_ = std::make_unique<SignIn>(SignIn::Ports{
        a.session, a.backend, a.playerData, a.preferences, ports_.log, ports_.draws.random, ports_.draws.systemRandom,
        a.http, a.settings.webServiceHost, a.credentialFile, a.facebook,
        [this](const std::string& playFabId) {
            PlayFabId = playFabId;
            GetPhotonToken();
        },
        [this] {
            if (ports_.exits.showNoConnection) ports_.exits.showNoConnection();
        },
        a.walletState, [this](int coins) { return AddCoinsRequest(coins, wallet_reason::kFacebookLink); }, StaticStrings::CoinsForLinkToFacebook});
    ports_.rooms.room.AddListener(*this);
    ready_ = std::make_unique<ReadyCounter>(ports_.rooms.room, ports_.log);
    invitationSlot_ = std::make_unique<InvitationDialogSlot>();
    chat_ = std::make_unique<ChatSession>(ChatSessionPorts{a.session, ports_.rooms.scheduler, ports_.log, a.chat,
                                                           Trimmed(a.settings.PhotonChatID),
                                                           std::string(kGameVersion)});
    // The sink captures this object and uses invitationSlot_, which is why the slot is made before
    // the chat.
    chat_->SetInvitationSink([this](const ChatInvitation& invitation) { invitationSlot_->Deliver(invitation); });
}

PlayFabManager::~PlayFabManager() {
    // The chat goes first, since its sink reaches into invitationSlot_. The timers follow, as
    // their callbacks capture this object, and the listener is removed last.
    chat_.reset();
    CancelRoomTimers();
    ports_.rooms.scheduler.Cancel(readyPoll_);
    ports_.rooms.scheduler.Cancel(menuPoll_);
    ready_.reset();
    ports_.rooms.room.RemoveListener(*this);
}

void PlayFabManager::Milestone(const std::string& text) {
    if (timeline_) timeline_(text);
}

// True from joining a room until the match scene is opened, except while a room refused for its
// fee is being left. Late notices and timers test this before touching the seats.
bool PlayFabManager::Gathering() const {
    return ports_.rooms.room.InRoom() && !ports_.rooms.table.gameSceneStarted && !leavingCodeRoom_;
}

// ---------------------------------------------------------------------------------------
// Sign-in and connection.

void PlayFabManager::GetPhotonToken() {
    // The answers can outlive this object; each callback locks the weak pointer before it uses a
    // member.
    std::weak_ptr<int> alive = alive_;
    ports_.accounts.backend.GetPhotonAuthenticationToken(
        Trimmed(ports_.accounts.settings.PhotonAppID),
        [this, alive](const std::string& token) {
            if (!alive.lock()) return;
            authToken = token;
            ports_.rooms.room.SetNickname(PlayFabId);
            ports_.rooms.room.SetKeepAliveInBackground(StaticStrings::photonDisconnectTimeoutLong);
            // A refused connection is just logged; the chat start and the record request below
            // still go ahead.
            if (const RoomRequest request =
                    ports_.rooms.room.Connect({PlayFabId, PlayFabId, token}, std::string(kGameVersion));
                !request) {
                ports_.log.Write("Connect refused: " + request.refusal);
            }
            chat_->Start(PlayFabId, token);
            recordLoaded_ = false;
            ports_.accounts.playerData.GetPlayerDataRequest(PlayFabId, [this, alive] {
                if (!alive.lock()) return;
                recordLoaded_ = true;
                // The menu waits for both the player's record and Ready(), so it is polled from
                // here. A poll left by an earlier sign-in is cancelled, or two would run side by
                // side.
                ports_.rooms.scheduler.Cancel(menuPoll_);
                menuPoll_ = ports_.rooms.scheduler.Every(kMenuPollSeconds, kMenuPollSeconds, [this] {
                    if (!Ready()) return;
                    ports_.rooms.scheduler.Cancel(menuPoll_);
                    menuPoll_ = 0;
                    showMenu();
                });
            });
        },
        [this, alive](const std::string& message) {
            if (alive.lock()) ports_.log.Write("Playfab Error: " + message);
        });
}

void PlayFabManager::showMenu() {
    // Opens the menu once per sign-in; SwitchUser resets the flag for the next player.
    if (menuShown_) return;
    menuShown_ = true;
    ports_.accounts.session.logged = true;
    if (ports_.accounts.bindWallet) ports_.accounts.bindWallet(PlayFabId);
    // The menu shows the session's name and picture; the splash goes with the start screen.
    ports_.exits.scenes.Load(kMenuScene);
}

void PlayFabManager::DisconnectFromPhoton() { ports_.rooms.room.Disconnect(); }

// Returns the session to the sign-in scene, either by the player's wish or after a lost
// connection. Just the first case runs the sign-out and disconnects; the clearing below is common
// to both, so nothing of one player is shown to the next.
void PlayFabManager::SwitchUser(bool signOut) {
    if (signOut) {
        signIn_->SignOut();
        // The room service must not know the next player as this one.
        if (ports_.rooms.room.IsConnected()) ports_.rooms.room.Disconnect();
    }
    chat_->Stop();
    CancelRoomTimers();
    CancelMatchmaking();
    ports_.rooms.scheduler.Cancel(menuPoll_);
    menuPoll_ = 0;
    isInMaster = isInLobby = roomOwner = imReady = false;
    menuShown_ = recordLoaded_ = false;
    // With the id empty and menuShown_ false, a disconnect notice that arrives after this point is
    // ignored by OnDisconnected instead of starting a second switch.
    PlayFabId.clear();
    authToken.clear();
    PlayerSession& session = ports_.accounts.session;
    session.avatarMy = {};
    session.nameMy.reset();
    session.avatarMyUrl.reset();
    session.logged = false;
    session.LinkFbAccount = false;
    session.friendsIDForStatus.clear();
    session.friendsStatuses.clear();
    ports_.rooms.table.ResetAllData();
    // Dropped without an answer. Left set, it would make JoinPrivateRoom refuse the next player's
    // code.
    codeJoin_ = nullptr;
    leavingCodeRoom_ = false;
    if (controlAvatars_) controlAvatars_->Close();
    // The start screen decides once per run; from now on it shows the sign-in choices.
    signIn_->MarkStartDecided();
    if (ports_.exits.leftSignedIn) ports_.exits.leftSignedIn();
    ports_.exits.scenes.Load(kSignInScene);
}

void PlayFabManager::OnConnectedToMaster() {
    isInMaster = true;
    ports_.rooms.room.JoinLobby();
}

void PlayFabManager::OnJoinedLobby() { isInLobby = true; }

void PlayFabManager::OnLeftLobby() { isInMaster = isInLobby = false; }

void PlayFabManager::OnDisconnected(DisconnectCause cause) {
    ports_.log.Write(std::string("Disconnected: ") + DisconnectCauseText(cause));
    // Signed out already (the sign-out disconnects itself): nothing more to leave.
    if (PlayFabId.empty() && !menuShown_) return;
    // Called without sign-out, so the player's state is reset but signIn_->SignOut() is not run.
    SwitchUser();
}

// ---------------------------------------------------------------------------------------
// Matchmaking.

void PlayFabManager::WhenReady(std::function<void()> action) {
    // There is one poll slot: a newer action replaces one still waiting, so a second search or
    // creation never runs beside the first.
    ports_.rooms.scheduler.Cancel(readyPoll_);
    readyPoll_ = ports_.rooms.scheduler.Every(kPollSeconds, kPollSeconds, [this, action = std::move(action)] {
        if (!Ready()) return;
        ports_.rooms.scheduler.Cancel(readyPoll_);
        // The handle is cleared before the action runs; an action that calls WhenReady again would
        // otherwise have its new handle wiped.
        readyPoll_ = 0;
        action();
    });
}

void PlayFabManager::CancelMatchmaking() {
    // Stops the waiting request and, through Creating::None, keeps a late creation failure from
    // being retried. imReady is left to the callers, because OnJoinedRoom calls this too and keeps
    // it set.
    ports_.rooms.scheduler.Cancel(readyPoll_);
    readyPoll_ = 0;
    creating_ = Creating::None;
}

void PlayFabManager::StartRandomGame() {
    if (setMyData_) {
        setMyData_->MatchPlayer();
        setMyData_->SetBackButton(true);
    }
    JoinRoomAndStartGame();
}

void PlayFabManager::StartRandomGamePractice() {
    if (setMyData_) {
        setMyData_->MatchPlayer();
        setMyData_->SetBackButton(true);
    }
    JoinRoomAndStartGamePractice();
}

void PlayFabManager::JoinRoomAndStartGame() {
    TableChoice& s = ports_.rooms.table;
    s.practice = false;
    TryToJoinRandomRoom({{"m", MatchmakingValue(s.mode, s.type, s.payoutCoins)}});
}

void PlayFabManager::JoinRoomAndStartGamePractice() {
    // The room still carries the fee chosen on the table screen (a room made after a failed
    // search is found by that fee); the match played from it takes no coins (ForMatch).
    ports_.rooms.table.practice = true;
    TryToJoinRandomRoom({{"m", MatchmakingValue(MyGameMode::Classic, ports_.rooms.table.type, 0)}});
}

void PlayFabManager::TryToJoinRandomRoom(const RoomProperties& filter) {
    // imReady marks a search the player still wants; a failure that arrives after it was cleared
    // starts no room. The attempts count from here, across the retries of one search.
    imReady = true;
    createAttempts_ = 0;
    // The filter is captured by value, since the request goes out from a later poll.
    WhenReady([this, filter] { ports_.rooms.room.JoinRandomRoom(filter); });
}

void PlayFabManager::OnJoinRandomFailed(const std::string& message) {
    ports_.log.Write("Join random failed: " + message);
    if (!imReady) return;  // the search was cancelled meanwhile
    CreatePublicRoom();
}

void PlayFabManager::CreatePublicRoom() {
    const TableChoice& s = ports_.rooms.table;
    RoomOptions options;
    options.maxPlayers = s.requiredPlayers;
    options.lobbyProperties = {"m", "v"};
    options.customProperties["m"] = MatchmakingValue(s.mode, s.type, s.payoutCoins);
    // The creator draws the bot dice and delays once and puts them in the room, so every client
    // that joins reads the same list in OnJoinedRoom.
    options.customProperties["bt"] = GenerateBotMoves(ports_.draws.random, MatchTable::playerTime);
    // The upper bound is the last seat: 4 players give 3, 2 give 1. The max keeps it at 0 should
    // the player count be 0.
    const int lastSeat = std::max(1, s.requiredPlayers) - 1;
    options.customProperties["fp"] = static_cast<std::int32_t>(ports_.draws.random.Range(0, lastSeat));
    // Records which kind of room is under way, so that RetryCreation knows what to ask for again.
    creating_ = Creating::Public;
    WhenReady([this, options] { ports_.rooms.room.CreateRoom(std::nullopt, options); });
}

void PlayFabManager::CreatePrivateRoom() {
    ports_.rooms.table.JoinedByID = false;
    ports_.rooms.table.practice = false;
    imReady = true;
    // The counter is reset here and not in RequestPrivateRoom, which the retries call again; there
    // it would never reach its limit.
    createAttempts_ = 0;
    RequestPrivateRoom();
}

void PlayFabManager::RequestPrivateRoom() {
    RoomOptions options;
    options.maxPlayers = kPrivateMaxPlayers;
    // Listed, the room would show its code to every player in the lobby; friends join it by
    // the code as its name instead.
    options.isVisible = false;
    options.lobbyProperties = {"pc"};
    // The fee travels as text because KeepCodeJoin parses it as text: 500 is sent as "500" and
    // read back as 500.
    options.customProperties["pc"] = std::to_string(ports_.rooms.table.payoutCoins);
    // The rule set travels with the room: a friend joining by code plays the owner's choice,
    // not the mode their own table screen happens to show.
    options.customProperties[std::string(kPrivateModeProperty)] = std::string(ToString(ports_.rooms.table.mode));
    creating_ = Creating::Private;
    // Each attempt draws a new code, so a creation that failed because the name was taken does not
    // fail on the same name again.
    const std::string code = MakePrivateRoomCode(ports_.draws.systemRandom);
    ports_.rooms.room.CreateRoom(code, options);
}

void PlayFabManager::OnCreateRoomFailed(const std::string& message) {
    ports_.log.Write("Create room failed: " + message);
    RetryCreation(message);
}

void PlayFabManager::RetryCreation(const std::string& message) {
    const Creating what = creating_;
    // A creation that was cancelled, or has already ended in a room, is not repeated.
    if (what == Creating::None || !imReady) return;
    // The failure is counted before the test, so the limit is the total number of attempts: with a
    // limit of 3, the third failure gives up and shows the message.
    if (++createAttempts_ >= kMaxCreateAttempts) {
        creating_ = Creating::None;
        FailJoin(message);
        return;
    }
    // A retry waits for the lobby, so a client that lost its way there does not spin.
    if (what == Creating::Private) {
        WhenReady([this] { RequestPrivateRoom(); });
    } else {
        // No wait is needed at this place, since CreatePublicRoom sends its request through
        // WhenReady itself.
        CreatePublicRoom();
    }
}

bool PlayFabManager::JoinPrivateRoom(const std::string& code, std::function<void(CodeJoin)> answer) {
    // One code join at a time: the second call returns false, and its answer is neither stored nor
    // called.
    if (codeJoin_) return false;
    TableChoice& s = ports_.rooms.table;
    s.JoinedByID = true;
    s.practice = false;
    // The room's fee is not known yet; KeepCodeJoin replaces this 0 once the room's properties can
    // be read.
    s.payoutCoins = 0;
    imReady = true;
    creating_ = Creating::None;
    // Stored before the request, so that a failure reported during JoinRoom itself already finds
    // it.
    codeJoin_ = std::move(answer);
    // A refused request is answered with a failed join as well.
    ports_.rooms.room.JoinRoom(code);
    return true;
}

bool PlayFabManager::KeepCodeJoin(const RoomSnapshot& room) {
    // Taken out of the member before it is called, so the answer may start another join. The
    // explicit null is needed because a moved-from std::function is left in an unspecified state.
    const auto answer = std::move(codeJoin_);
    codeJoin_ = nullptr;
    TableChoice& s = ports_.rooms.table;
    // The fee starts as unaffordable and is replaced by a readable "pc" of 0 or more. A missing,
    // non-numeric or negative one therefore makes the player leave.
    int fee = kUnaffordableFee;
    if (const std::string* pc = TextProperty(room.properties, "pc")) {
        if (const auto parsed = ParseInt32(*pc); parsed && *parsed >= 0) fee = *parsed;
    }
    // Must be stored before the answer is called: the dialog's answer leads to the table screen's
    // coin check, which compares against this value.
    s.payoutCoins = fee;
    const auto coins = ports_.accounts.session.myPlayerData.GetCoins();
    // For a fee of 500, a balance of 500 stays and 499 leaves, as does an unknown balance. The
    // last test refuses an unreadable fee however many coins the player has.
    const bool affordable = coins && *coins >= fee && fee != kUnaffordableFee;
    if (!affordable) {
        ports_.log.Write("The private room's fee is more than the player's coins: leaving it");
        imReady = false;
        // Until the service confirms, the room's notices are not a gathering's.
        leavingCodeRoom_ = true;
        ports_.rooms.room.LeaveRoom();
    }
    if (answer) answer(affordable ? CodeJoin::Joined : CodeJoin::Unaffordable);
    return affordable;
}

void PlayFabManager::OnJoinRoomFailed(const std::string& message) {
    ports_.log.Write("Join room failed: " + message);
    // Three outcomes: a code join is answered to its dialog, a public table goes on with a new
    // random search, and a private table without a pending code ends in the failure notice.
    if (codeJoin_) {
        // The table screen is still shown: the code dialog tells the player.
        const auto answer = std::move(codeJoin_);
        codeJoin_ = nullptr;
        CancelMatchmaking();
        imReady = false;
        if (answer) answer(CodeJoin::NoSuchRoom);
        return;
    }
    if (ports_.rooms.table.type != MyGameType::Private) {
        StartRandomGame();
        return;
    }
    FailJoin(message);
}

void PlayFabManager::LeaveRoomToTables() {
    // The same way out as FailJoin, but without a reason shown to the player.
    CancelMatchmaking();
    imReady = false;
    if (ports_.rooms.room.InRoom()) ports_.rooms.room.LeaveRoom();
    if (controlAvatars_) controlAvatars_->Close();
    BackToTables();
}

void PlayFabManager::BackToTables() {
    if (showTables_) showTables_();
}

void PlayFabManager::FailJoin(const std::string& reason) {
    ports_.log.Write("Failed to join the room: " + reason);
    CancelMatchmaking();
    imReady = false;
    // The room test is needed because failures come from both sides: a creation that never made a
    // room, and a joined room whose bot list cannot be used.
    if (ports_.rooms.room.InRoom()) ports_.rooms.room.LeaveRoom();
    if (controlAvatars_) {
        controlAvatars_->Close();
        controlAvatars_->ShowJoinFailed(reason);
    }
    BackToTables();
}

void PlayFabManager::CloseRoom() {
    // Closed stops further joins, also by name; invisible takes the room out of the lobby's
    // matchmaking.
    ports_.rooms.room.SetRoomOpen(false);
    ports_.rooms.room.SetRoomVisible(false);
}

// ---------------------------------------------------------------------------------------
// Room notifications.

void PlayFabManager::OnCreatedRoom() {
    creating_ = Creating::None;
    roomOwner = true;
    ports_.rooms.table.roomOwner = true;
    ports_.rooms.table.currentPlayersCount = 1;
    // OnJoinedRoom follows for the creator as well; this flag makes it stop before the loop that
    // seats players found in the room.
    createdThisRoom_ = true;
    const RoomSnapshot* room = ports_.rooms.room.CurrentRoom();
    const std::string name = room ? room->name : std::string();
    Milestone("room created " + name);
    // A private room was created with its code as name, so the name is what the player shares.
    if (ports_.rooms.table.type == MyGameType::Private && controlAvatars_) controlAvatars_->UpdateRoomID(name);
}

void PlayFabManager::OnJoinedRoom() {
    // Profile answers carry the epoch they were asked in; raising it here and on leaving makes
    // answers for an earlier room fall away.
    ++roomEpoch_;
    creating_ = Creating::None;
    // A search or creation still waiting for its poll would otherwise be sent from inside the
    // room.
    CancelMatchmaking();
    TableChoice& s = ports_.rooms.table;
    const RoomSnapshot* room = ports_.rooms.room.CurrentRoom();
    if (!room) return;
    Milestone("joined room " + room->name + " as " + PlayFabId);
    // The fee comes before everything else: a room that is already being left must not fill the
    // seats or arm the bot timer.
    if (codeJoin_ && !KeepCodeJoin(*room)) return;

    const bool isPublic = s.type != MyGameType::Private;
    if (const std::string* bt = TextProperty(room->properties, "bt")) {
        auto moves = ExtractBotMoves(*bt);
        // A public room must bring a usable list. A private room may have none, but one that is
        // present and malformed ends the join there too.
        if (!moves || moves->diceValues.empty()) {
            ports_.log.Write("The room's bot list is malformed");
            FailJoin(std::string(kJoinFailedText));
            return;
        }
        s.botDiceValues = std::move(moves->diceValues);
        s.botDelays = std::move(moves->delays);
    } else if (isPublic) {
        ports_.log.Write("The room has no bot list");
        FailJoin(std::string(kJoinFailedText));
        return;
    }
    if (!isPublic) AdoptPrivateRoomMode(*room);
    // Seat 0 begins unless the room names a seat within range: at a table for 4, an "fp" of 3 is
    // taken, while 4 or -1 leaves 0.
    s.firstPlayerInGame = 0;
    if (const auto it = room->properties.find("fp"); it != room->properties.end()) {
        const auto* fp = std::get_if<std::int32_t>(&it->second);
        if (fp && *fp >= 0 && *fp < std::max(1, s.requiredPlayers)) s.firstPlayerInGame = *fp;
    }
    // A room whose board the services keep: its dice come from them (rules/GameEvents.h).
    s.refereed = false;
    if (const auto it = room->properties.find(kRefereedRoom); it != room->properties.end()) {
        const auto* rf = std::get_if<std::int32_t>(&it->second);
        s.refereed = rf && *rf == 1;
    }

    s.avatarOpponent = {};
    // The count starts with the local player; the others are added as their seats are reported.
    s.currentPlayersCount = 1;
    if (controlAvatars_) controlAvatars_->SetCancelButton();

    if (room->PlayerCount() == 1) {
        s.roomOwner = true;
        // Alone in the room, the player waits for others; WaitForNewPlayer itself leaves out
        // private rooms.
        WaitForNewPlayer();
    } else if (room->PlayerCount() >= s.requiredPlayers) {
        CloseRoom();
    }
    if (createdThisRoom_) return;
    if (setMyData_) setMyData_->SetBackButton(false);
    for (const RoomPlayer& player : room->players) {
        if (player.actorNumber == ports_.rooms.room.LocalActorNumber()) continue;
        const int slot = GetFirstFreeSlot();
        // Writing the id takes the slot at once, before the profile arrives, so the next pass
        // finds another. With two others in the room they get slots 0 and 1.
        s.opponentsIDs[slot] = player.userId;
        RequestProfile(slot, player.userId);
    }
}

void PlayFabManager::AdoptPrivateRoomMode(const RoomSnapshot& room) {
    TableChoice& s = ports_.rooms.table;
    const std::string* name = TextProperty(room.properties, std::string(kPrivateModeProperty));
    for (const MyGameMode mode : {MyGameMode::Classic, MyGameMode::Master, MyGameMode::Quick}) {
        // The text must equal one of the three names exactly; an unknown name is treated like a
        // missing one and keeps the current mode.
        if (name && *name == ToString(mode)) {
            s.mode = mode;
            return;
        }
    }
    // A room made without its rule set: the table screen's mode is all there is to go by.
    ports_.log.Write("The private room names no rule set; playing " + std::string(ToString(s.mode)));
}

void PlayFabManager::OnPlayerEnteredRoom(const RoomPlayer& player) {
    if (!Gathering()) return;
    // A person arrived, so the countdown to bots stops. If the seats are still short when a start
    // is tried, StartGameScene arms it again.
    ports_.rooms.scheduler.CancelInvoke(kBotTimer);
    TableChoice& s = ports_.rooms.table;
    if (const RoomSnapshot* room = ports_.rooms.room.CurrentRoom(); room && room->PlayerCount() >= s.requiredPlayers) {
        CloseRoom();
    }
    if (controlAvatars_) controlAvatars_->EnablePrivateStart(true);
    const int slot = GetFirstFreeSlot();
    s.opponentsIDs[slot] = player.userId;
    RequestProfile(slot, player.userId);
}

void PlayFabManager::OnPlayerLeftRoom(const RoomPlayer& player) {
    TableChoice& s = ports_.rooms.table;
    // Noted before the Gathering test, so a departure during the match is recorded as well.
    s.opponentDisconnected = true;
    s.invitationID.clear();
    if (!Gathering() || !controlAvatars_) return;
    const RoomSnapshot* room = ports_.rooms.room.CurrentRoom();
    controlAvatars_->EnablePrivateStart(room && room->PlayerCount() > 1);
    const auto it = std::find(s.opponentsIDs.begin(), s.opponentsIDs.end(), player.userId);
    // Free slots hold an empty id, so a player without an id would match the first free seat; the
    // second test rules that out.
    if (it == s.opponentsIDs.end() || player.userId.empty()) return;
    controlAvatars_->PlayerDisconnected(static_cast<int>(it - s.opponentsIDs.begin()));
}

void PlayFabManager::OnMasterClientSwitched(const RoomPlayer& newMaster) {
    if (!Gathering()) return;
    // A change of master in a private room ends the gathering for those who remain, with the
    // room-closed text as reason.
    if (ports_.rooms.table.type == MyGameType::Private) {
        FailJoin(std::string(kRoomClosedText));
        return;
    }
    if (newMaster.actorNumber == ports_.rooms.room.LocalActorNumber()) {
        ports_.log.Write("Im new master client");
        // The bot timer runs on the master client alone; the one that takes over has to arm its
        // own.
        WaitForNewPlayer();
    }
}

void PlayFabManager::OnLeftRoom() {
    ++roomEpoch_;
    leavingCodeRoom_ = false;
    CancelRoomTimers();
    roomOwner = false;
    createdThisRoom_ = false;
    ports_.rooms.table.ForgetRoom();
}

void PlayFabManager::OnEvent(std::uint8_t code, const RoomProperty& content, int senderActorNumber) {
    const bool start = code == Code(EnumPhoton::StartGame) || code == Code(EnumPhoton::BeginPrivateGame);
    const bool bots = code == Code(EnumPhoton::StartWithBots);
    if (!start && !bots) return;  // 179 is counted by the ready counter
    ports_.log.Write("OnEvent: " + std::to_string(code) + " sender: " + std::to_string(senderActorNumber));
    if (!DecodeNoContent(content) || !Gathering()) return;
    // Only the master client may start the match or call the bots, and it has already acted
    // locally before or while sending, so its own event is ignored.
    if (senderActorNumber != ports_.rooms.room.MasterClientActorNumber() ||
        senderActorNumber == ports_.rooms.room.LocalActorNumber()) {
        ports_.log.Write("Ignored: not sent by the master client");
        return;
    }
    if (start) {
        LoadGameScene();
    } else {
        LoadBots();
    }
}

// ---------------------------------------------------------------------------------------
// Bots at the table.

void PlayFabManager::WaitForNewPlayer() {
    // Public rooms bring in bots after a wait, and one client decides when. Private rooms start by
    // the player's choice, so no timer is armed for them.
    if (!ports_.rooms.room.IsMasterClient() || ports_.rooms.table.type == MyGameType::Private || !Gathering()) return;
    Milestone("bot timer armed");
    ports_.rooms.scheduler.Invoke(kBotTimer, StaticStrings::WaitTimeUntilStartWithBots,
                                  [this] { StartGameWithBots(); });
}

void PlayFabManager::StartGameWithBots() {
    Milestone("bot timer fired");
    // Checked again because the role can pass to another client while the timer runs.
    if (!ports_.rooms.room.IsMasterClient()) {
        ports_.log.Write("Not Master client");
        return;
    }
    const RoomSnapshot* room = ports_.rooms.room.CurrentRoom();
    if (room && room->PlayerCount() < ports_.rooms.table.requiredPlayers) LoadBots();
}

void PlayFabManager::LoadBots() {
    // Closed first, so that no further person joins for a seat that a bot is about to take.
    CloseRoom();
    // The master waits, then AddBots sends the event; the other clients come here through that
    // event and fill their seats without a further delay.
    if (ports_.rooms.room.IsMasterClient()) {
        ports_.rooms.scheduler.Invoke(kAddBots, kAddBotsDelay, [this] { AddBots(); });
    } else {
        AddBots();
    }
}

void PlayFabManager::AddBots() {
    const RoomSnapshot* room = ports_.rooms.room.CurrentRoom();
    // The room may have been left, or the match opened, during the master's delay.
    if (!room || !Gathering()) return;
    const TableChoice& s = ports_.rooms.table;
    if (room->PlayerCount() >= s.requiredPlayers) return;
    if (ports_.rooms.room.IsMasterClient()) {
        ports_.rooms.room.RaiseEvent(Code(EnumPhoton::StartWithBots), RoomProperty{});
    }
    // A table has one opponent fewer than players, and slots count from 0: 4 players give last
    // slot 2, 2 players give slot 0. The min keeps the index inside the slot arrays.
    const int last = std::min(s.requiredPlayers - 2, TableChoice::kOpponentSlots - 1);
    for (int slot = 0; slot <= last; ++slot) {
        // Seats with a person, or with a bot already on its way, are passed over, so a second call
        // adds no second bot.
        if (s.opponentsIDs[slot].empty() && pendingBots_[slot] == 0) AddBot(slot);
    }
}

void PlayFabManager::AddBot(int slot) {
    if (slot < 0 || slot >= TableChoice::kOpponentSlots) return;
    // The slot number is the base delay and the random part comes on top, so the bots appear
    // spread out: slot 0 starts from 0, slot 2 from 2.
    const double wait = slot + ports_.draws.random.Unit() * kBotStaggerRandom;
    ports_.rooms.scheduler.Cancel(pendingBots_[slot]);
    pendingBots_[slot] = ports_.rooms.scheduler.After(wait, [this, slot] {
        // A non-zero handle means a bot is on its way. It is cleared before placing, so
        // LoadGameScene does not place the same bot again.
        pendingBots_[slot] = 0;
        PlaceBot(slot);
    });
}

void PlayFabManager::PlaceBot(int slot) {
    TableChoice& s = ports_.rooms.table;
    // The seat may have been taken while the bot was waiting; whoever holds it keeps it.
    if (!s.opponentsIDs[slot].empty()) return;
    // The id is built from the marker and the slot alone, so the bot at slot 1 has the same id
    // wherever that slot is filled. Its name and picture are random draws.
    const std::string id = std::string(PlayerObject::kBotMarker) + std::to_string(slot);
    const auto& names = BotNames();
    s.opponentsAvatars[slot] = AvatarPicture(ports_.draws.random.Range(0, kAvatarCount - 2));
    s.opponentsIDs[slot] = id;
    s.opponentsNames[slot] = names[ports_.draws.random.Range(0, static_cast<int>(names.size()) - 2)];
    Milestone("bot added " + id + " " + s.opponentsNames[slot]);
    // PlayerJoined comes after the slot's data is written. Without a lobby screen the seat is
    // counted here.
    if (controlAvatars_) {
        controlAvatars_->PlayerJoined(slot, id);
    } else {
        ++s.currentPlayersCount;
    }
}

void PlayFabManager::CancelRoomTimers() {
    ports_.rooms.scheduler.CancelInvoke(kBotTimer);
    ports_.rooms.scheduler.CancelInvoke(kAddBots);
    ports_.rooms.scheduler.CancelInvoke(kStartGameScene);
    for (Scheduler::Handle& handle : pendingBots_) {
        ports_.rooms.scheduler.Cancel(handle);
        // Zeroed after the cancel, because AddBots reads a non-zero handle as a seat already being
        // filled.
        handle = 0;
    }
}

// ---------------------------------------------------------------------------------------
// Starting the match.

void PlayFabManager::StartGame() {
    CloseRoom();
    ports_.rooms.scheduler.CancelInvoke(kBotTimer);
    // Scheduled under a name, so CancelRoomTimers can still withdraw the start when the room is
    // left in the meantime.
    ports_.rooms.scheduler.Invoke(kStartGameScene, kStartDelay, [this] { StartGameScene(); });
}

void PlayFabManager::StartGameScene() {
    if (!Gathering()) return;
    const TableChoice& s = ports_.rooms.table;
    const bool isPrivate = s.type == MyGameType::Private;
    // A public table needs every seat counted: with 3 of 4 the master goes back to waiting for
    // bots. A private match starts with whoever is there.
    if (s.currentPlayersCount >= s.requiredPlayers || isPrivate) {
        // The local scene is started before the others are told. The codes differ for private and
        // public tables, but OnEvent handles both alike.
        LoadGameScene();
        const EnumPhoton start = isPrivate ? EnumPhoton::BeginPrivateGame : EnumPhoton::StartGame;
        ports_.rooms.room.RaiseEvent(Code(start), RoomProperty{});
    } else if (ports_.rooms.room.IsMasterClient()) {
        WaitForNewPlayer();
    }
}

void PlayFabManager::LoadGameScene() {
    TableChoice& s = ports_.rooms.table;
    s.GameScene = std::string(kGameScene);
    // A start can arrive more than once, by timer and by event; the scene is loaded for the first
    // alone.
    if (s.gameSceneStarted) return;
    // A bot still on its way takes its seat now, so every client opens the same seat list.
    for (int slot = 0; slot < TableChoice::kOpponentSlots; ++slot) {
        if (pendingBots_[slot] == 0) continue;
        ports_.rooms.scheduler.Cancel(pendingBots_[slot]);
        // Cleared before PlaceBot, which may notify the lobby screen; the seat then no longer
        // counts as pending.
        pendingBots_[slot] = 0;
        PlaceBot(slot);
    }
    // This must come after the loop: it cancels and clears the pending bots, and earlier it would
    // leave their seats empty.
    CancelRoomTimers();
    // From here on Gathering() is false, so late joins, profiles and start events leave the seat
    // list alone.
    s.gameSceneStarted = true;
    if (controlAvatars_) controlAvatars_->Close();
    Milestone("match screen opened");
    ports_.exits.scenes.Load(kGameScene);
}

int PlayFabManager::GetFirstFreeSlot() const {
    const auto& ids = ports_.rooms.table.opponentsIDs;
    for (int slot = 0; slot < TableChoice::kOpponentSlots; ++slot) {
        // The lowest empty slot wins, so a seat freed early is used again first. With none empty
        // the result is 0.
        if (ids[slot].empty()) return slot;
    }
    return 0;
}

bool PlayFabManager::AddCoinsRequest(int count, std::string_view reason) {
    const auto coins = ports_.accounts.session.myPlayerData.GetCoins();
    // Without a known balance there is nothing to add to; a sum built on the no-coins mark would
    // be stored as a real balance.
    if (!coins || *coins == MyPlayerData::kNoCoins) {
        ports_.log.Write("Coins not changed: the player data has no balance");
        return false;
    }
    // Where a wallet callback is set it handles the change and its result is returned; the player
    // record is then not written here.
    if (ports_.accounts.walletChangeCoins) return ports_.accounts.walletChangeCoins(count, reason);
    // The sum is made in 64 bits, because a balance of 2147483647 plus 1 would overflow an int.
    // True means the update was requested, not that it was stored.
    ports_.accounts.playerData.UpdateUserData(
        {{std::string(MyPlayerData::CoinsKey), std::to_string(static_cast<std::int64_t>(*coins) + count)}});
    return true;
}

// ---------------------------------------------------------------------------------------
// Opponent profiles.

void PlayFabManager::RequestProfile(int slot, const std::string& id) {
    // Captured now and compared in the answers, since the player may be in another room by the
    // time they arrive.
    const std::uint64_t epoch = roomEpoch_;
    std::weak_ptr<int> alive = alive_;
    ports_.accounts.backend.GetUserData(
        id,
        [this, alive, epoch, slot, id](const UserDataRecords& data) {
            if (alive.lock()) OnProfile(epoch, slot, id, data);
        },
        [this, alive, epoch, slot, id](const std::string& message) {
            if (!alive.lock()) return;
            ports_.log.Write("Get user data error: " + message);
            // The player is in the room all the same: counted, with the default look.
            if (epoch == roomEpoch_ && ports_.rooms.table.opponentsIDs[slot] == id) {
                ports_.rooms.table.opponentsNames[slot] = std::string(kDefaultOpponentName);
                ports_.rooms.table.opponentsAvatars[slot] = AvatarPicture(0);
            }
            ReportSeat(epoch, slot, id);
        });
}

void PlayFabManager::OnProfile(std::uint64_t epoch, int slot, const std::string& id, const UserDataRecords& data) {
    if (epoch != roomEpoch_) return;
    const OpponentProfile profile = ReadOpponentProfile(data);
    if (!profile.problem.empty()) ports_.log.Write("ERROR: profile of " + id + ": " + profile.problem);
    TableChoice& s = ports_.rooms.table;
    // The slot's data is written only while this player still holds it.
    const bool holds = s.opponentsIDs[slot] == id;
    if (holds) s.opponentsNames[slot] = profile.name;
    if (!profile.pictureUrl || !ports_.accounts.http) {
        // No download takes place here: a profile without a picture address shows its chosen
        // avatar, and one with an address but no HTTP client falls back to avatar 0.
        if (holds) s.opponentsAvatars[slot] = AvatarPicture(profile.pictureUrl ? 0 : profile.avatarIndex);
        ReportSeat(epoch, slot, id);
        return;
    }
    std::weak_ptr<int> alive = alive_;
    // The seat is reported after the download ends, so the lobby screen finds the picture in place
    // when it is told of the player.
    ports_.accounts.http->Get(*profile.pictureUrl, [this, alive, epoch, slot, id](const HttpResponse& response) {
        if (!alive.lock() || epoch != roomEpoch_) return;
        TableChoice& session = ports_.rooms.table;
        if (session.opponentsIDs[slot] == id) {
            // An empty body or one over kMaxPictureBytes counts as a failed download. The player
            // then gets avatar 0 and is still reported below.
            const bool usable = response.ok && !response.body.empty() && response.body.size() <= kMaxPictureBytes;
            if (!usable) ports_.log.Write("Picture download failed for " + id);
            session.opponentsAvatars[slot] =
                usable ? Picture{"", std::make_shared<const std::string>(response.body)} : AvatarPicture(0);
        }
        ReportSeat(epoch, slot, id);
    });
}

void PlayFabManager::ReportSeat(std::uint64_t epoch, int slot, const std::string& id) {
    // Every profile path ends here, with or without a picture. A seat reported after the match has
    // opened, or for an earlier room, must not change the count.
    if (epoch != roomEpoch_ || !Gathering()) return;
    Milestone("player joined " + id + " slot " + std::to_string(slot));
    if (controlAvatars_) {
        controlAvatars_->PlayerJoined(slot, id);
    } else {
        // With a lobby screen the report goes to PlayerJoined instead; without one the seat is
        // counted directly.
        ++ports_.rooms.table.currentPlayersCount;
    }
}

}  // namespace tavorin
