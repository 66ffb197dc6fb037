#pragma once
// The match lobby screen while a room fills: the opponent seats with their searching
// indicators, pictures arriving for people and bots, the seat count that starts the match on
// the master client, the private code with its share button, and the join-failed notice.
//
// Screen elements (slot <i> is 0, 1 or 2):
//   "matchPlayersCanvas"        window   the lobby screen itself
//   "OppoProgressBar<i>"        picture  searching indicator of a seat
//   "OppoAvatar<i>"             picture  the seat's frame, shown when taken
//   "OppoAvatarImage<i>"        picture  the seat's picture
//   "InviteToJoinButtons<i>"    button   invite button of an empty seat (own private room):
//                                        opens the friends list to invite from
//   "RoomIDObject"              window   private code panel (own private room)
//   "RoomIDText"                text     the private code
//   "ShareCodeButton"           button   shares the private code
//   "CancelButton"              button   leaves the room
//   "startButtonPrivate"        button   starts a private match
//   "cancelGameButton"          button   cancels while matching
//   "FailedToJoinRoomWindow"    window   join failure notice
//   "FailedToJoinRoomText"      text     the reason
//   "FailedToJoinRoomOkButton"  button   closes the notice
//   "longTimeMessage"           window   long-wait notice
//   "cantPlayNowOppo"           window   the opponent-cannot-play notice
//   "playerJoin", "playerLeft"  sounds

#include <functional>
#include <string>

namespace tavorin {

class ElementSet;
class TableChoice;
class PlayFabManager;
class RoomClient;
class Scheduler;
struct DeploymentSettings;

struct LobbyPorts {
    TableChoice& table;
    ElementSet& screen;
    RoomClient& room;
    PlayFabManager& manager;
    Scheduler& scheduler;
    const DeploymentSettings& settings;
    // The platform share sheet: title and plain text.
    std::function<void(const std::string& title, const std::string& text)> share;
};

class ControlAvatars {
public:
    static constexpr double kCancelDelay = 3.0;

    explicit ControlAvatars(LobbyPorts ports);
    ~ControlAvatars();
    ControlAvatars(const ControlAvatars&) = delete;
    ControlAvatars& operator=(const ControlAvatars&) = delete;

    // Registers with the session manager and connects the buttons.
    void Start();
    // What the seats' invite buttons do (open the friends list); none: nothing.
    void SetInviteFriends(std::function<void()> invite) { inviteFriends_ = std::move(invite); }

    void reset();
    void SetCancelButton();
    void UpdateRoomID(const std::string& code);
    void ShareCode();
    void PlayerJoined(int slot, const std::string& id);
    void PlayerDisconnected(int slot);
    void StartGamePrivate();
    void CancelMatching();
    void CancelWaitingForPlayer();
    void CancelGame();
    void ShowJoinFailed(const std::string& reason);
    void ShowLongTimeMessage();
    void HideLongTimeMessage();
    // The private start button follows the room's player count.
    void EnablePrivateStart(bool enabled);
    // The app goes to or comes back from the background while the screen exists.
    void OnApplicationPause(bool paused);

    bool IsShown() const;
    void Close();

private:
    bool OwnPrivateRoom() const;
    bool FourSeats() const;

    LobbyPorts ports_;
    bool registered_ = false;
    std::function<void()> inviteFriends_;
};

}  // namespace tavorin
