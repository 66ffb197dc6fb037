#pragma once
// The services' own board of every match played for coins in the hub's rooms, kept with the
// rules library the clients run, so that no client decides what only the rules or chance may
// decide.
//
// A room the referee keeps (a public or practice table named by its "m" property, or a
// private room whose "pc" and "pm" properties give its fee and rule set) is marked "rf" when
// it is made, and carries the bots' dice and pauses ("bt") and, on a public table, the first
// seat ("fp"), all drawn here with the operating system's generator rather than by its
// creator. From the start notice on (StartGame, or BeginPrivateGame for a private room) the
// referee seats the match as every client does (the members' ids and the bots that
// StartWithBots added, sorted by id) and follows it event by event:
//
//   RollDice      the current seat's own player asks for a roll: the referee draws the value
//                 and sends DiceRoll to the other members, and to the roller as the answer
//                 to its request. A member's own DiceRoll is refused.
//   PawnMove      must be a move the rules allow for the value drawn, by the current seat's
//                 player; the referee plays it on its board (captures, joints, home).
//   NextPlayerTurn only from the current seat's player, for its own seat.
//   FinishedGame  only for a player whose seat the board has placed (all its pawns home, or
//                 the last seat left) and only once.
//   BoardDigest   consumed: compared with the referee's board at the start of that turn;
//                 a client whose board differs is logged and answered with BoardMismatch
//                 and the referee's board, so it can take it over.
//   PawnRemove, BoardMismatch from a member: refused.
//
// Bots' turns are played here at once when the turn reaches a bot, from the room's lists and
// the bots' own choice; departures are applied when they happen. A board on which no seat
// still playing can move ends the match (rules/MatchEnd.h). Every place the board gives is
// reported to the results (the wallet's ledger pays the first place from there, never from a
// client's claim). A room the referee does not keep is relayed as before and pays nothing
// through it.

#include "platform/Log.h"
#include "platform/Random.h"
#include "rules/BotMoves.h"
#include "rules/LudoRules.h"
#include "services/RoomHub.h"
#include "services/RoomKey.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {

// Where the places of a match go.
class MatchResults {
public:
    virtual ~MatchResults() = default;
    // A seat of the room's match took `place` (1 for the first). `playerId` is the member's
    // player id, or a bot's seat id (it contains "_BOT").
    virtual void OnPlaced(const std::string& gameVersion, const std::string& room, const std::string& playerId,
                          int place) = 0;
};

class MatchReferee final : public RoomReferee {
public:
    // The turns whose starting boards are kept for comparing digests.
    static constexpr std::size_t kKeptTurns = 16;
    // The clients' turn clock, which bounds the bots' pauses in "bt" (seconds).
    static constexpr float kTurnSeconds = 20.0f;

    // `dice` is the operating system's generator; `log` may be null.
    MatchReferee(Random& dice, Log* log);

    // Null stops the reports. It must outlive the referee or be removed first.
    void SetResults(MatchResults* results) { results_ = results; }

    // RoomObserver.
    void OnRoomCreated(const std::string& gameVersion, const std::string& room, const RoomOptions& options) override;
    void OnMemberEntered(const std::string& gameVersion, const std::string& room, const RoomPlayer& player) override;
    void OnMemberLeft(const std::string& gameVersion, const std::string& room, const RoomPlayer& player) override;
    void OnRoomRemoved(const std::string& gameVersion, const std::string& room) override;
    // RoomReferee.
    void OnCreating(const std::string& gameVersion, const std::string& room, RoomOptions& options) override;
    Judgement Judge(const std::string& gameVersion, const std::string& room, const RoomPlayer& sender,
                    std::uint8_t code, const RoomProperty& content, Post& post) override;

    // What the referee holds of a room's match, for tests and the node's status.
    struct View {
        bool playing = false;  // seated and not over
        bool over = false;
        int seats = 0;
        int current = -1;
        int turnsStarted = 0;
        bool deadBoard = false;
        std::vector<std::string> seatIds;   // by seat index
        std::vector<std::string> placings;  // seat ids, first place first
        const BoardState* board = nullptr;  // seat s on screen position s (opposite with two seats)
    };
    std::optional<View> Inspect(const std::string& gameVersion, const std::string& room) const;

    // Events judged and refused so far, and digests found different.
    struct Counts {
        std::uint64_t judged = 0;
        std::uint64_t refused = 0;
        std::uint64_t mismatches = 0;
    };
    const Counts& counts() const { return counts_; }

private:
    enum class Phase { Gathering, Playing, Over };
    // What the current human seat's client may send next.
    enum class Await { Roll, Move, HandOver };

    struct Seat {
        std::string id;
        bool bot = false;
        bool playing = true;    // takes turns: neither finished nor gone
        bool placed = false;    // has its place
        bool announced = false; // its own FinishedGame has been relayed
        std::array<board::PawnId, board::kPawnsPerSeat> pawns{};
    };
    struct KeptTurn {
        int turn = 0;
        std::uint64_t digest = 0;
        BoardState board;
    };
    struct Table {
        RoomKey key;  // game version, room name
        rules::RuleSet rules;
        bool isPublic = true;
        int maxPlayers = 0;
        int firstSeat = 0;
        BotMoves bots;
        bool botsCalled = false;  // StartWithBots was sent: the clients fill the table with bots
        std::vector<RoomPlayer> members;
        Phase phase = Phase::Gathering;
        std::vector<Seat> seats;
        BoardState state;
        rules::TurnState turn;
        int current = 0;
        int turnsStarted = 0;
        std::size_t listIndex = 0;  // the bots' read position (rules::BotListIndex of their counter)
        Await await = Await::Roll;
        int rolled = 0;
        std::vector<int> placings;  // seats, first place first
        bool deadBoard = false;
        std::deque<KeptTurn> kept;
    };

    Table* Find(const std::string& gameVersion, const std::string& room);
    static Judgement Refuse(std::string why);
    Judgement Refused(std::string why);

    void Start(Table& table);
    // The turn of table.current begins: a dead board ends the match instead; a bot's turn is
    // played through, and so on until a human's turn begins or the match is over.
    void BeginTurn(Table& table);
    // One bot's turn; true when its seat finished.
    bool PlayBotTurn(Table& table);
    // Plays the chosen pawn's move for the value in table.turn; the follow-up of its arrivals.
    rules::FollowUp PlayMove(Table& table, board::PawnId pawn);
    void Place(Table& table, int seat);
    // Places the last seat and ends the match when at most one seat still plays; true then.
    bool CheckEnd(Table& table);
    int NextPlaying(const Table& table) const;
    void NextTurn(Table& table);
    void Depart(Table& table, int seat);
    int SeatOf(const Table& table, const std::string& playerId) const;
    // The current seat, when it is a human's and `sender` is its player.
    bool FromCurrent(const Table& table, const RoomPlayer& sender) const;

    Judgement JudgeRoll(Table& table, const RoomPlayer& sender, const RoomProperty& content, Post& post);
    Judgement JudgeMove(Table& table, const RoomPlayer& sender, const RoomProperty& content);
    Judgement JudgeHandOver(Table& table, const RoomPlayer& sender, const RoomProperty& content);
    Judgement JudgeFinished(Table& table, const RoomPlayer& sender, const RoomProperty& content);
    Judgement JudgeDigest(Table& table, const RoomPlayer& sender, const RoomProperty& content, Post& post);

    void Write(const std::string& line);

    Random& dice_;
    Log* log_;
    MatchResults* results_ = nullptr;
    RoomTable<Table> tables_;
    Counts counts_;
};

}  // namespace tavorin
