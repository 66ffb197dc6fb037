/*
 * Shows the waiting room where opponents gather before a match and keeps the table choice's player
 * count and opponent slots in step with it. Start() registers the lobby with the manager and
 * connects the buttons; reset() prepares and opens the window for the chosen table. PlayerJoined
 * and PlayerDisconnected then update one slot each, and on the master client a join also decides
 * between waiting on and starting the game. Leaving goes through the manager, either at once or
 * after a delay that a new arrival can overrule.
 */
#include "online/ControlAvatars.h"

#include "config/StaticStrings.h"
#include "online/PlayFabManager.h"
#include "online/TableChoice.h"
#include "platform/RoomClient.h"
#include "platform/Scheduler.h"
#include "platform/Screen.h"

#include <algorithm>

namespace tavorin {
namespace {

// Names the delayed leave; the calls that schedule and cancel it must use the same name.
constexpr std::string_view kCancelInvoke = "cancelGameInvoke";

// Builds the name of a slot's element: "OppoAvatar" and 1 give "OppoAvatar1".
std::string Slot(std::string_view name, int slot) { return std::string(name) + std::to_string(slot); }

}  // namespace

ControlAvatars::ControlAvatars(LobbyPorts ports) : ports_(std::move(ports)) {}

ControlAvatars::~ControlAvatars() {
    ports_.scheduler.CancelInvoke(kCancelInvoke);
    // The manager is cleared only if it still points here, so a lobby registered later keeps its
    // place.
    if (registered_ && ports_.manager.controlAvatars() == this) ports_.manager.SetLobbyScreen(nullptr);
}

void ControlAvatars::Start() {
    ports_.manager.SetLobbyScreen(this);
    registered_ = true;
    ElementSet& screen = ports_.screen;
    screen.Button("startButtonPrivate").SetOnClick([this] { StartGamePrivate(); });
    screen.Button("CancelButton").SetOnClick([this] { CancelWaitingForPlayer(); });
    screen.Button("cancelGameButton").SetOnClick([this] { CancelMatching(); });
    screen.Button("ShareCodeButton").SetOnClick([this] { ShareCode(); });
    for (int slot = 0; slot < 3; ++slot) {
        // The callback is looked up at the press, so one set after Start() still works, and none
        // set means nothing happens.
        screen.Button(Slot("InviteToJoinButtons", slot)).SetOnClick([this] {
            if (inviteFriends_) inviteFriends_();
        });
    }
    screen.Button("FailedToJoinRoomOkButton").SetOnClick([this] { ports_.screen.Window("FailedToJoinRoomWindow").Hide(); });
    screen.Window("FailedToJoinRoomWindow").Hide();
    screen.Window("longTimeMessage").Hide();
    screen.Window("cantPlayNowOppo").Hide();
    screen.Window("matchPlayersCanvas").Hide();
}

// True for a private table that was not entered by its ID. Such a room shows its ID and the invite
// buttons, and gets the longer background timeout.
bool ControlAvatars::OwnPrivateRoom() const {
    return ports_.table.type == MyGameType::Private && !ports_.table.JoinedByID;
}

bool ControlAvatars::FourSeats() const { return ports_.table.requiredPlayers > 2; }

// A screen without the canvas counts as not shown.
bool ControlAvatars::IsShown() const {
    const Element* canvas = ports_.screen.Find("matchPlayersCanvas");
    return canvas && canvas->IsVisible();
}

void ControlAvatars::Close() {
    // A delayed leave still pending must not fire once the window is closed.
    ports_.scheduler.CancelInvoke(kCancelInvoke);
    ports_.screen.Window("matchPlayersCanvas").Hide();
    ports_.screen.Window("longTimeMessage").Hide();
}

// The table's type and JoinedByID must be set before this call, as both decide what is shown. The
// number of seats is settled early, because FourSeats() reads it further down.
void ControlAvatars::reset() {
    TableChoice& s = ports_.table;
    ElementSet& screen = ports_.screen;
    screen.Button("startButtonPrivate").SetInteractable(false);
    ports_.room.SetKeepAliveInBackground(OwnPrivateRoom() ? StaticStrings::photonDisconnectTimeoutLong
                                                          : StaticStrings::photonDisconnectTimeout);
    if (s.type == MyGameType::TwoPlayer) {
        s.requiredPlayers = 2;
    } else {
        // Every type other than TwoPlayer, private tables included, gets four seats, or two when
        // the four-player mode is off.
        s.requiredPlayers = StaticStrings::isFourPlayerModeEnabled ? 4 : 2;
    }
    const bool own = OwnPrivateRoom();
    screen.Window("RoomIDObject").SetVisible(own);
    // A placeholder until UpdateRoomID() brings the code.
    if (own) screen.Text("RoomIDText").SetText("Fetching...");
    // Hidden for every type at first; SetCancelButton() brings it back for private tables only,
    // while other types use cancelGameButton.
    screen.Button("CancelButton").SetVisible(false);
    screen.Button("cancelGameButton").SetVisible(s.type != MyGameType::Private);
    screen.Window("FailedToJoinRoomWindow").Hide();
    for (int slot = 0; slot < TableChoice::kOpponentSlots; ++slot) {
        screen.Button(Slot("InviteToJoinButtons", slot)).SetVisible(own);
        screen.Image(Slot("OppoAvatar", slot)).SetVisible(false);
        screen.Image(Slot("OppoProgressBar", slot)).SetVisible(true);
    }
    // The loop above showed the invite buttons of all slots in an own private room, so those of
    // the slots that cannot be filled are hidden again.
    if (!StaticStrings::isFourPlayerModeEnabled) {
        for (int slot = 1; slot < TableChoice::kOpponentSlots; ++slot) {
            screen.Image(Slot("OppoAvatar", slot)).SetVisible(false);
            screen.Button(Slot("InviteToJoinButtons", slot)).SetVisible(false);
        }
    }
    screen.Window("matchPlayersCanvas").Show();
    // In a two-seat table only slot 0 waits for anyone, so the other slots show no progress.
    if (!FourSeats()) {
        for (int slot = 1; slot < TableChoice::kOpponentSlots; ++slot) {
            screen.Image(Slot("OppoProgressBar", slot)).SetVisible(false);
        }
    }
}

void ControlAvatars::SetCancelButton() {
    if (ports_.table.type == MyGameType::Private) ports_.screen.Button("CancelButton").SetVisible(true);
}

void ControlAvatars::UpdateRoomID(const std::string& code) {
    ports_.table.privateRoomID = code;
    ports_.screen.Text("RoomIDText").SetText(code);
}

void ControlAvatars::ShareCode() {
    if (!ports_.share) return;
    const std::string& shown = ports_.screen.Text("RoomIDText").Text();
    ports_.share("Share via", ports_.settings.PrivateRoomShareText(shown));
}

// The opponent's id must already be in opponentsIDs: without it the slot is not drawn and the
// master client neither waits nor starts.
void ControlAvatars::PlayerJoined(int slot, const std::string& id) {
    TableChoice& s = ports_.table;
    ++s.currentPlayersCount;
    if (slot < 0 || slot >= TableChoice::kOpponentSlots || id.empty()) return;
    if (std::find(s.opponentsIDs.begin(), s.opponentsIDs.end(), id) == s.opponentsIDs.end()) return;
    ElementSet& screen = ports_.screen;
    screen.Sound("playerJoin").Play();
    screen.Button(Slot("InviteToJoinButtons", slot)).SetVisible(false);
    screen.Image(Slot("OppoProgressBar", slot)).SetVisible(false);
    screen.Image(Slot("OppoAvatar", slot)).SetVisible(true);
    // An opponent without a picture leaves the slot's present image in place.
    if (!s.opponentsAvatars[slot].Empty()) screen.Image(Slot("OppoAvatarImage", slot)).SetImage(s.opponentsAvatars[slot]);
    HideLongTimeMessage();
    // Only the master client goes on, so the game is not started by several clients at once. With
    // four seats, a count rising to 3 waits for another player and a count of 4 starts.
    if (!ports_.room.IsMasterClient()) return;
    if (s.currentPlayersCount < s.requiredPlayers) {
        ports_.manager.WaitForNewPlayer();
    } else {
        ports_.manager.StartGame();
    }
}

// Call it once per departure, since each call lowers the count. The slot's id, name and picture
// are cleared, which frees it for the next opponent.
void ControlAvatars::PlayerDisconnected(int slot) {
    if (slot < 0 || slot >= TableChoice::kOpponentSlots) return;
    TableChoice& s = ports_.table;
    ElementSet& screen = ports_.screen;
    screen.Sound("playerLeft").Play();
    --s.currentPlayersCount;
    s.opponentsIDs[slot].clear();
    s.opponentsNames[slot].clear();
    s.opponentsAvatars[slot] = {};
    if (OwnPrivateRoom()) screen.Button(Slot("InviteToJoinButtons", slot)).SetVisible(true);
    screen.Image(Slot("OppoAvatar", slot)).SetVisible(false);
    // Slots 1 and 2 show progress again only at a table with more than two seats; slot 0 is used
    // at every table.
    if (slot == 0 || FourSeats()) screen.Image(Slot("OppoProgressBar", slot)).SetVisible(true);
}

void ControlAvatars::StartGamePrivate() { ports_.manager.StartGame(); }

void ControlAvatars::CancelMatching() {
    // Hidden at once, so the button cannot be pressed again during the delay.
    ports_.screen.Button("cancelGameButton").SetVisible(false);
    ports_.scheduler.Invoke(kCancelInvoke, kCancelDelay, [this] {
        // The room is looked at when the delay ends, not at the press. With two or more players in
        // it the player stays; alone, or with no room at all, the leave goes ahead.
        const RoomSnapshot* room = ports_.room.CurrentRoom();
        if (room && room->PlayerCount() > 1) return;  // someone has joined meanwhile
        ports_.manager.LeaveRoomToTables();
        ports_.room.SetKeepAliveInBackground(StaticStrings::photonDisconnectTimeoutLong);
        ports_.manager.imReady = false;
    });
}

// Unlike CancelMatching(), this leaves without a delay and without looking at who is in the room.
void ControlAvatars::CancelWaitingForPlayer() { ports_.manager.LeaveRoomToTables(); }

void ControlAvatars::CancelGame() {
    ports_.screen.Window("cantPlayNowOppo").Hide();
    Close();
    ports_.room.SetKeepAliveInBackground(StaticStrings::photonDisconnectTimeoutLong);
}

void ControlAvatars::ShowJoinFailed(const std::string& reason) {
    ports_.screen.Text("FailedToJoinRoomText").SetText(reason);
    ports_.screen.Window("FailedToJoinRoomWindow").Show();
}

// Shown only while the lobby is open and every opponent slot is empty, so a late call cannot raise
// it over another screen or after someone has joined.
void ControlAvatars::ShowLongTimeMessage() {
    const auto& ids = ports_.table.opponentsIDs;
    const bool found = std::any_of(ids.begin(), ids.end(), [](const std::string& id) { return !id.empty(); });
    if (IsShown() && !found) ports_.screen.Window("longTimeMessage").Show();
}

void ControlAvatars::HideLongTimeMessage() { ports_.screen.Window("longTimeMessage").Hide(); }

void ControlAvatars::EnablePrivateStart(bool enabled) {
    ports_.screen.Button("startButtonPrivate").SetInteractable(enabled);
}

void ControlAvatars::OnApplicationPause(bool paused) { ports_.room.SetInBackground(paused); }

}  // namespace tavorin
