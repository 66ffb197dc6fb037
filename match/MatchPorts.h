#pragma once
// What the match screen's components reach beyond the screen, grouped by the part of the
// match that uses it: the board and its clocks, the room, the seats, the coins, friends and
// sharing, and the ways out. Each group goes to the component that calls it.
//
// The wallet and the friends operation belong to later pieces of the client; the match
// calls them through the small interfaces below, which those pieces implement. Recording
// versions for tests and the simulator are in harness/RecordingPorts.h.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <string_view>

namespace tavorin {

class CoinWallet;
class FriendBackend;
class FriendRequestDialog;
class Log;
class PlayerDataService;
class PlayerDataSource;
class PlayerSession;
class Preferences;
class Random;
class ReadyCounter;
class RoomClient;
class Scheduler;
class Screen;
class Tweener;

// The board, the dice, the pawns' hops, the turn clocks, the chat window and the turn order.
struct MatchBoardPorts {
    Scheduler& scheduler;
    Screen& screen;
    Tweener& tweener;
    Preferences& preferences;  // the vibration and invitation switches, the games played
    Log& log;
    Random& random;            // the local dice, the board orientation, bot statistics
};

// The room the match is played in. Offline it is a NullRoomClient: nothing is sent or
// received.
struct MatchRoomPorts {
    RoomClient& room;
    ReadyCounter* ready = nullptr;  // who announced ready; none: count only
    std::string localId;            // the local player's id
};

// Who sits at the table: the local player's name, picture and record, and where the other
// players' records come from.
struct MatchSeatPorts {
    PlayerSession& session;
    PlayerDataSource* seatData = nullptr;  // opponents' records; none: bots only have one
};

// Where the entry fee and the prizes are written (see MatchCoins).
struct MatchCoinPorts {
    PlayerDataService* playerData = nullptr;  // write-back; none: the local record only
    CoinWallet* wallet = nullptr;             // none: the record only
    // The match's room, whose name each change carries: the services check a fee or a prize
    // against what they saw in that room. None: the changes name no room.
    const RoomClient* room = nullptr;
};

// Adding a friend from the seat information, friend requests, and the share button.
struct MatchSocialPorts {
    FriendBackend* friends = nullptr;
    FriendRequestDialog* friendDialog = nullptr;
    std::function<void(const std::string&)> share;  // the share facility with a text
    std::string webAddress;                         // appended to the share text
};

// The ways out of the match screen.
struct MatchExits {
    std::function<void()> forgetRoom;      // LeaveGame: the table choice forgets the room
    std::function<void()> loadMenu;        // LeaveGame opens the menu screen
    std::function<void()> connectionLost;  // the session manager's way out
    // A short line for the screen the player goes to, when the match was left for a reason
    // the player did not choose (the board went out of step with the services').
    std::function<void(const std::string&)> notice = {};
};

struct MatchPorts {
    MatchBoardPorts board;
    MatchRoomPorts room;
    MatchSeatPorts seats;
    MatchCoinPorts coins;
    MatchSocialPorts social;
    MatchExits exits;
};

// The wallet's side of a coin change: it is told the change and the balance it leads to
// before the player data record is written, so it can keep the change where a quit cannot
// lose it before the player sees it.
class CoinWallet {
public:
    enum class Reason { EntryFee, Prize };
    struct Change {
        Reason reason = Reason::EntryFee;
        std::int64_t delta = 0;         // coins added (negative: paid)
        std::int64_t balanceAfter = 0;  // the record's balance after the change
        std::string room;               // the match's room name; empty when unknown
    };
    virtual ~CoinWallet() = default;
    virtual void UpdateScore(const Change& change) = 0;
};

// Adds a friend in the player-data backend; answers on a later step through exactly one of
// the callbacks.
class FriendBackend {
public:
    virtual ~FriendBackend() = default;
    virtual void AddFriend(const std::string& friendPlayerId, std::function<void()> onSuccess,
                           std::function<void(const std::string& errorCode)> onError) = 0;
    // The account ids of the player's friends.
    virtual void GetFriendIds(std::function<void(const std::vector<std::string>& ids)> onSuccess,
                              std::function<void(const std::string& errorCode)> onError) = 0;
};

// The invitations' friend request dialog.
class FriendRequestDialog {
public:
    virtual ~FriendRequestDialog() = default;
    virtual void ShowFriendRequest(const std::string& senderId, const std::string& displayName) = 0;
};

}  // namespace tavorin
