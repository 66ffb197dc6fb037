#pragma once
// One load client's side of a real match, without the network: the room's board kept with
// the rules library, what the own seat sends next, and whether what the room sends is what
// the board allows. The load benchmark's match mode plays every room through two of these.
//
// The board is kept as the services' referee keeps it (services/MatchReferee.cpp): seats
// sorted by player id, seat s on screen position s (opposite with two seats), every move
// played with rules::PlayMove, a turn that starts on a dead board ending the match. Every
// event is applied where it is seen: the own ones when sent (the hub does not echo a member's
// events), the others' when received, and in a checked room the services' DiceRoll, which
// comes back to the roller too, when received.
//
// The own seat plays by the peer-to-peer protocol in a relayed room (it draws its own value
// and sends DiceRoll) and asks for the value with RollDice in a checked room; then PawnMove
// with its first movable pawn, NextPlayerTurn when the turn passes, and FinishedGame once
// when its pawns took it home. So every event it sends is legal, and any event it receives
// that its board does not allow is the other side's fault (or the services').

#include "config/GameTypes.h"
#include "platform/RoomClient.h"
#include "rules/LudoRules.h"

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tavorin::bench {

// Who draws the dice in the room.
enum class DiceSource {
    Roller,    // the roller's own client (a room the services only relay)
    Services,  // the services, asked with RollDice (a room the referee keeps)
};

class LoadMatchPlayer {
public:
    // An event to raise in the room.
    struct Event {
        std::uint8_t code = 0;
        RoomProperty content;
    };

    LoadMatchPlayer(MyGameMode mode, DiceSource dice, std::uint32_t seed);

    // Seats a new match: the members' player ids (in any order), this client's own id and the
    // first seat (the room's "fp", taken modulo the seats). False when the ids cannot seat a
    // match of two to four with this client in it.
    bool Begin(std::vector<std::string> ids, const std::string& ownId, int firstSeat);

    // The own seat's next event, applied to the board as it is returned (a RollDice only
    // waits for its DiceRoll); nothing when no event of this client's is due.
    std::optional<Event> Act();
    bool Due() const;

    // An event of the room, from `senderId` (empty: from the services). False when the board
    // does not allow it; the board is then left as it was.
    bool Receive(std::uint8_t code, const RoomProperty& content, const std::string& senderId);

    bool Playing() const { return phase_ == Phase::Playing; }
    // The match is over and every finish it expects was announced: the room may be left.
    bool Done() const;
    int Turns() const { return turnsStarted_; }
    bool DeadBoard() const { return deadBoard_; }
    // Why the last Receive was refused.
    const std::string& Problem() const { return problem_; }

private:
    enum class Phase { Waiting, Playing, Over };
    enum class Await { Roll, Move, HandOver };

    struct Seat {
        std::string id;
        bool playing = true;
        bool placed = false;
        bool finishedHome = false;  // placed by its pawns: its FinishedGame is due
        bool announced = false;
        std::array<board::PawnId, board::kPawnsPerSeat> pawns{};
    };

    bool Refuse(std::string why);
    void BeginTurn();
    void ApplyRoll(int value);
    // Plays the move; the follow-up decides what the current seat awaits.
    void ApplyMove(board::PawnId pawn, int steps);
    void ApplyHandOver();
    void Place(int seat);
    bool CheckEnd();
    int NextPlaying() const;
    int SeatOf(const std::string& id) const;

    rules::RuleSet rules_;
    DiceSource dice_;
    std::mt19937 random_;
    std::string ownId_;
    int own_ = -1;
    Phase phase_ = Phase::Waiting;
    std::vector<Seat> seats_;
    BoardState state_;
    rules::TurnState turn_;
    int current_ = 0;
    Await await_ = Await::Roll;
    int rolled_ = 0;
    bool rollAsked_ = false;  // a RollDice is out and its DiceRoll has not come
    int turnsStarted_ = 0;
    bool deadBoard_ = false;
    std::string problem_;
};

}  // namespace tavorin::bench
