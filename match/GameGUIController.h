#pragma once
// The match controller of the match screen: builds the seat list (the same on every
// client), places the seats on the four screen positions with the local player at the
// bottom, charges the entry fee, announces itself ready and waits for the others, runs the
// turn order and its hand-over, the turn clocks, the end of the match with placings and
// prize, departures, the local player's way out, and the in-match messages.
//
// It owns the match screen's board and Ludo controller, and is the one room listener of
// the screen: the dice and pawn events go on to the Ludo controller with the sender's
// authenticated id, the others are handled here. Every content is decoded strictly and an
// event naming a player is accepted only from that player (match/MatchEvents.h).
//
// Received events and departures wait in a queue (MatchEventQueue.h) until the board is
// ready for them: the first turn has started here, no pawn is hopping, no dice rolling and
// no bot's turn running (a bot's turn is played on every client without events, so an
// event that arrives during one was sent after its sender had played it through). Every
// check of an event runs when it is applied, against the board as it then stands.
//
// Before a turn starts the board is looked at: when no seat still playing can move, the
// match ends there with the dead board's places (rules/MatchEnd.h). In a room the services
// referee (MatchTable::refereed) the dice are theirs, each turn's start sends them the
// board's digest, and their board replaces this client's when they say the two differ and
// nothing has moved in that turn yet; otherwise the match is left (rules/GameEvents.h).
//
// Screen elements, per screen position <p> (0 the local player, then in the direction of
// play), besides those of the board, pawns and dice (rules/), the clocks
// (UpdatePlayerTimer.h), the chat (ChatWindowController.h) and the finish window
// (GameFinishWindowController.h):
//   "Player<p>"               picture  the seat panel (hidden when the position is unused)
//   "Player<p>Main"           picture  the panel body, shrunk to 0.8 when the player left
//   "Player<p>Name"           text
//   "Player<p>Avatar"         picture
//   "Player<p>AvatarButton"   button   positions 1..3: opens the seat's information panel
//   "Player<p>LeftRoom"       picture  marker of a player who left
//   "Player<p>Crown"          picture  the first place
//   "Player<p>Position"       picture  the place badge, pictures "place/1".."place/4"
//   "Player<p>LeftRoomAudio"  sound
//   "HomeLock<p>"             picture  the home lock marker
//   "DiceBackground<p>"       picture  tinted with the position's colour
// Shared: sounds "WinSound", "OppoTurn", "MyTurn"; pictures "FirstPrize", "SecondPrize";
// texts "FirstPrizeText", "SecondPrizeText"; buttons "LeaveButton", "TIPButton",
// "FinishLeaveButton", "ShareButton"; window "TIPObject"; the information panel: window
// "PlayerInfoWindow", text "PlayerInfoName", picture "PlayerInfoAvatar", texts
// "PlayerInfoGamesPlayed", "PlayerInfoTwoPlayerWins", "PlayerInfoFourPlayerWins",
// "PlayerInfoTotalEarnings", button "PlayerInfoAddFriendButton" (offered for the seat shown,
// see MatchSocial), window "AddedFriendWindow" with text "AddedFriendText".

#include "ludo/IGameGUIController.h"
#include "ludo/LudoBoard.h"
#include "ludo/LudoGameController.h"
#include "ludo/MatchState.h"
#include "match/ChatWindowController.h"
#include "match/GameFinishWindowController.h"
#include "match/MatchCoins.h"
#include "match/MatchEventQueue.h"
#include "match/MatchPorts.h"
#include "match/MatchSocial.h"
#include "match/ReadyCounter.h"
#include "match/UpdatePlayerTimer.h"
#include "platform/RoomClient.h"
#include "rules/BoardDigest.h"
#include "rules/GameEvents.h"
#include "rules/MatchEnd.h"
#include "rules/MyPlayerData.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {

// One seat panel.
struct PlayerAvatarController {
    int position = 0;
    bool Active = true;
    bool finished = false;
    bool left = false;  // the player left the room before finishing
};

class GameGUIController final : public IGameGUIController, public RoomListener, private GameEventSender {
public:
    static constexpr double kReadyPollSeconds = 0.1;
    // What the player is told after leaving a refereed match whose board went out of step
    // with the services' and could not be put right.
    static constexpr const char* kOutOfStepNotice =
        "The board went out of step with the table, so the match was left.";
    // The finish window's line for a match that a dead board ended (rules/MatchEnd.h).
    static constexpr const char* kDeadBoardNote =
        "No pawn could move any more: places by pawns home, then by squares travelled.";

    // `table` is what the match is played with; the controller keeps its own copy.
    GameGUIController(MatchPorts ports, MatchTable table);
    ~GameGUIController() override;
    GameGUIController(const GameGUIController&) = delete;
    GameGUIController& operator=(const GameGUIController&) = delete;

    // The match screen starts: every start-up step, then the ready wait.
    void Start();

    // IGameGUIController.
    int GetCurrentPlayerIndex() const override { return state_.currentPlayerIndex; }
    void PauseTimers() override;
    void RestartTimer() override;
    void SendFinishTurn() override;
    void FinishedGame() override;
    void PlayMyTurnSound() override;

    // Turn order.
    void SetCurrentPlayerIndex(int current);
    void SetTurn();
    void StartTimer();
    void StopTimers();

    // End of the match.
    void SetFinishGame(const std::string& id, bool me);
    int GetPlayerPosition(const std::string& id) const;
    void CheckPlayersIfShouldFinishGame();
    void StopAndFinishGame();
    void ShowGameFinishWindow();
    void TIPButton();
    void ShareScreenShot();

    // Departures and the way out.
    void SetPlayerDisconnected(int seat);
    void LeaveGame(bool finishWindow);

    // Seat information and messages.
    void ButtonClick(const std::string& id);
    void AddFriendButtonClick();
    void ShowHideChatWindow() { chat_.ShowHideChatWindow(); }

    // RoomListener.
    void OnEvent(std::uint8_t code, const RoomProperty& content, int senderActorNumber) override;
    void OnPlayerLeftRoom(const RoomPlayer& player) override;
    void OnDisconnected(DisconnectCause cause) override;

    // The running match: its seats, the current and the local seat, the turn flags.
    MatchState& state() { return state_; }
    const MatchState& state() const { return state_; }

    // State, named as the match screen names it.
    std::vector<std::string> PlayersIDs;
    std::string myId;
    int ActivePlayersInRoom = 0;
    int requiredToStart = 0;
    bool AllPlayersReady = false;
    std::vector<std::shared_ptr<PlayerObject>> playersFinished;
    bool iFinished = false;
    bool FinishWindowActive = false;
    int firstPlacePrize = 0;
    int secondPlacePrize = 0;
    bool SecondPlayerOnDiagonal = true;
    std::string CurrentPlayerID;
    // Ready players counted on this client: itself, the bots, the players absent at the
    // start; the other players' notices are the ready counter's.
    int readyPlayersCount = 1;
    int boardRotation = 0;  // degrees about the axis facing the viewer: -90 × r

    LudoBoard& board() { return *board_; }
    LudoGameController& game() { return *game_; }
    UpdatePlayerTimer& Timer(int position) { return *timers_[position]; }
    ChatWindowController& chat() { return chat_; }
    // The seat panel of a seat index, and the screen position of a seat (-1 when unknown).
    const PlayerAvatarController& Panel(int seat) const { return panels_[seat]; }
    int PositionOfSeat(int seat) const;
    bool HasLeft() const { return leftGame_; }
    // The match ended because no pawn could move any more (SetTurn found the board dead).
    bool EndedOnDeadBoard() const { return deadBoard_; }
    // The first entry of playersFinished that the dead board placed (the ones before it
    // finished by their pawns).
    std::size_t DeadBoardPlacesFrom() const { return deadBoardPlacesFrom_; }
    int ReadyPlayers() const { return readyPlayersCount + (ports_.room.ready ? ports_.room.ready->Count() : 0); }
    // Turns started on this client so far (every SetTurn that started one).
    int TurnsStarted() const { return turnsStarted_; }
    const MatchPorts& ports() const { return ports_; }
    // What was received and waits for the board, and what has been applied.
    const MatchEventQueue& received() const { return received_; }
    // Refereed rooms: the services' board replaced this client's this many times, and the
    // notice the match was left with (empty when it was not left for a mismatch).
    int BoardsRecovered() const { return boardsRecovered_; }
    const std::string& LeaveNotice() const { return leaveNotice_; }

private:
    // GameEventSender: the Ludo controller's dice and pawn events.
    void RaiseEvent(int eventCode, const std::string& content) override;
    void Send(std::uint8_t code, const RoomProperty& content);
    bool Online() const;

    void BuildSeats();
    void PlaceSeats();
    void ChargeEntryFee();
    void ComputePrizes();
    void ReadyTick();
    bool EveryoneReady() const;
    void SetMyTurn();
    void SetOpponentTurn();
    void BotTurn();
    void BotDelay();
    bool CheckIfOtherPlayerIsBot();
    void AddBotToListOfWinners();
    void PayPrize(int place);
    // The seat takes the next place: its panel, its dice, the crown for the first. Returns
    // the place.
    int TakeNextPlace(int seat);
    void ShowPlaceBadge(int seat, int place);
    rules::SeatsPlaying SeatsStillPlaying() const;
    // A turn is about to start on a board where no seat still playing can move: the seats
    // take the places left in the dead board's order and the match ends here, as on every
    // client and the services, which look at the same board at the same moment.
    bool EndIfBoardIsDead();
    void HideSeatDice(int seat);
    int SeatOfId(const std::string& id) const;

    // The received events: whether the board is ready for one, and applying it.
    bool ReadyFor(const ReceivedMatchEvent& event) const;
    void Apply(const ReceivedMatchEvent& event);
    void HandleDeparture(const RoomPlayer& player);
    void HandleNextPlayerTurn(const RoomProperty& content, const std::optional<std::string>& sender);
    void HandleChat(const RoomProperty& content, const std::optional<std::string>& sender);
    void HandleEmoji(const RoomProperty& content, const std::optional<std::string>& sender);
    void HandleAddFriend(const RoomProperty& content, const std::optional<std::string>& sender);
    void HandleFinished(const RoomProperty& content, const std::optional<std::string>& sender);
    // Refereed rooms: the digest of the board as this turn starts, to the services; and
    // their answer when it differs from theirs.
    void SendBoardDigest();
    void HandleBoardMismatch(const RoomProperty& content, bool fromServices);
    // The services' board replaces this client's, and every pawn is shown where it says.
    void TakeBoard(const BoardState& state);
    void LeaveOutOfStep(int turn);

    MatchPorts ports_;
    ElementSet& screen_;
    MatchCoins coins_;
    MatchSocial social_;
    // Before the board and the Ludo controller, which read it until they are gone.
    MatchState state_;
    std::unique_ptr<LudoBoard> board_;
    std::unique_ptr<LudoGameController> game_;
    std::array<std::unique_ptr<UpdatePlayerTimer>, board::kPositions> timers_;
    ChatWindowController chat_;
    GameFinishWindowController finishWindow_;
    std::vector<PlayerAvatarController> panels_;
    Scheduler::Handle readyPoll_ = 0;
    bool started_ = false;
    bool leftGame_ = false;
    bool deadBoard_ = false;
    std::size_t deadBoardPlacesFrom_ = 0;
    int turnsStarted_ = 0;
    // What the Ludo controller had begun (BoardActions) when the current turn started.
    int actionsAtTurnStart_ = 0;
    int boardsRecovered_ = 0;
    std::string leaveNotice_;
    // Last: it goes first, before anything an event it holds would reach.
    MatchEventQueue received_;
};

}  // namespace tavorin
