// The services' board of a match: what the referee marks and draws when a room is made, the
// dice it draws, the moves, hand-overs, finishes and digests it refuses, the bots it plays,
// departures, and the places it reports. Sessions here are plain hub sessions, so each test
// can be the modified client a cheat would write.

#include "rules/BoardDigest.h"
#include "rules/BoardTransfer.h"
#include "rules/BotMoves.h"
#include "rules/GameEvents.h"
#include "rules/MatchEvents.h"
#include "online/PlayFabManager.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "services/MatchReferee.h"
#include "tests/support/TokenHub.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tavorin {
namespace {

constexpr const char* kVersion = "1.4";
constexpr std::uint8_t kDiceRoll = static_cast<std::uint8_t>(EnumGame::DiceRoll);
constexpr std::uint8_t kPawnMove = static_cast<std::uint8_t>(EnumGame::PawnMove);
constexpr std::uint8_t kRollDice = static_cast<std::uint8_t>(EnumGame::RollDice);
constexpr std::uint8_t kBoardDigest = static_cast<std::uint8_t>(EnumGame::BoardDigest);
constexpr std::uint8_t kBoardMismatch = static_cast<std::uint8_t>(EnumGame::BoardMismatch);

RoomOptions PublicTable(MyGameMode mode, MyGameType type, int seats) {
    RoomOptions options;
    options.maxPlayers = seats;
    options.customProperties = {{"m", MatchmakingValue(mode, type, 50)}, {"bt", std::string("6,6;2.1,2.2")}, {"fp", 0}};
    options.lobbyProperties = {"m", "v"};
    return options;
}

struct Places final : MatchResults {
    void OnPlaced(const std::string&, const std::string& room, const std::string& player, int place) override {
        placed[room].push_back(player);
        EXPECT_EQ(static_cast<int>(placed[room].size()), place);
    }
    std::map<std::string, std::vector<std::string>> placed;
};

class Referee : public ::testing::Test {
protected:
    Referee() {
        world.hub.SetReferee(&referee);
        referee.SetResults(&places);
    }
    ~Referee() override { world.hub.SetReferee(nullptr); }

    RoomHub& hub() { return world.hub; }
    RoomHub::SessionId Online(const std::string& player) {
        const RoomHub::SessionId id = hub().OpenSession([this, player](RoomMessage m) { inbox[player].push_back(m); });
        EXPECT_TRUE(hub().Connect(id, {player, player, world.issued[player]}, kVersion, player));
        sessions[player] = id;
        return id;
    }
    void Host(const std::string& player, const std::string& room, const RoomOptions& options) {
        const RoomHub::SessionId id = Online(player);
        EXPECT_TRUE(hub().JoinLobby(id));
        EXPECT_TRUE(hub().CreateRoom(id, room, options));
    }
    void Guest(const std::string& player, const std::string& room) { EXPECT_TRUE(hub().JoinRoom(Online(player), room)); }
    RoomRequest Send(const std::string& player, std::uint8_t code, const RoomProperty& content = {}) {
        return hub().RaiseEvent(sessions.at(player), code, content);
    }
    // Events `player` received with `code`, and from whom.
    std::vector<RoomMessage> Received(const std::string& player, std::uint8_t code) const {
        std::vector<RoomMessage> out;
        if (const auto it = inbox.find(player); it != inbox.end()) {
            for (const RoomMessage& m : it->second) {
                if (m.kind == RoomMessage::Kind::Event && m.code == code) out.push_back(m);
            }
        }
        return out;
    }
    MatchReferee::View View(const std::string& room) const { return referee.Inspect(kVersion, room).value(); }
    std::string Board(const std::string& room) const {
        const MatchReferee::View view = View(room);
        return SharedBoardText(*view.board, view.seats);
    }
    // The pawn ids of `seat` on the referee's board.
    static std::array<board::PawnId, 4> Pawns(const MatchReferee::View& view, int seat) {
        const int position = view.seats == 2 ? seat * 2 : seat;
        std::array<board::PawnId, 4> pawns{};
        for (int i = 0; i < 4; ++i) pawns[i] = board::MakePawnId(position, i);
        return pawns;
    }
    // Ana and Ben at a two-seat table, started.
    void TwoPlayers(const std::string& room, MyGameMode mode = MyGameMode::Classic) {
        Host("ana", room, PublicTable(mode, MyGameType::TwoPlayer, 2));
        Guest("ben", room);
        EXPECT_TRUE(Send("ana", Code(EnumPhoton::StartGame)));
    }
    // The value the services drew, as the answer to a roll request.
    static int ValueOf(const RoomRequest& request) {
        if (!request || !request.answer || request.answer->code != kDiceRoll) return 0;
        const auto roll = DecodeDiceRoll(std::get<std::string>(request.answer->content));
        return roll ? roll->value : 0;
    }
    // The current seat's player rolls; the value the services drew.
    int Roll(const std::string& room) {
        const MatchReferee::View view = View(room);
        const std::string player = view.seatIds[view.current];
        const int value = ValueOf(Send(player, kRollDice, EncodeRollDice({view.current})));
        EXPECT_NE(value, 0) << "the roller is answered with the value";
        return value;
    }

    testing::TokenHub world;
    SeededRandom dice{7};
    MemoryLog log;
    MatchReferee referee{dice, &log};
    Places places;
    std::map<std::string, RoomHub::SessionId> sessions;
    std::map<std::string, std::vector<RoomMessage>> inbox;
};

TEST_F(Referee, ARoomItKeepsIsMarkedAndCarriesTheServicesDraws) {
    struct Case {
        const char* what;
        RoomProperties properties;
        bool kept;
        bool botLists;
    };
    const Case cases[] = {
        {"a public table", PublicTable(MyGameMode::Master, MyGameType::FourPlayer, 4).customProperties, true, true},
        {"a practice table", PublicTable(MyGameMode::Quick, MyGameType::Practice, 4).customProperties, true, true},
        {"a private room with its rule set", {{"pc", std::string("20")}, {"pm", std::string("Quick")}}, true, false},
        {"a private room without one, marked by its creator",
         {{"pc", std::string("20")}, {std::string(kRefereedRoom), std::int32_t{1}}}, false, false},
        {"an unknown table", {{"m", std::string("SomethingElse10")}}, false, false},
    };
    const char* const creators[] = {"ana", "ben", "cara", "dan", "eve"};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoomOptions options;
        options.maxPlayers = 4;
        options.customProperties = c.properties;
        const std::string room = "room-" + std::to_string(n);
        const std::string creator = creators[n++];
        Host(creator, room, options);
        const RoomSnapshot& snapshot = inbox[creator].back().room;
        EXPECT_EQ(snapshot.properties.count(kRefereedRoom), c.kept ? 1u : 0u);
        EXPECT_EQ(referee.Inspect(kVersion, room).has_value(), c.kept);
        if (c.botLists) {
            const auto bots = ExtractBotMoves(std::get<std::string>(snapshot.properties.at("bt")));
            ASSERT_TRUE(bots);
            EXPECT_EQ(bots->diceValues.size(), static_cast<std::size_t>(kBotMovesCount)) << "not the creator's own list";
            const int fp = std::get<std::int32_t>(snapshot.properties.at("fp"));
            EXPECT_GE(fp, 0);
            EXPECT_LT(fp, 4);
        }
    }
}

TEST_F(Referee, TheDiceComeFromTheServicesToEveryMemberAndAMembersOwnValueIsRefused) {
    TwoPlayers("r");
    const MatchReferee::View view = View("r");
    ASSERT_TRUE(view.playing);
    const std::string current = view.seatIds[view.current];
    const std::string other = view.seatIds[1 - view.current];

    const RoomRequest own = Send(current, kDiceRoll, EncodeDiceRoll({6, view.current}));
    EXPECT_FALSE(own) << "a client's own value";
    EXPECT_FALSE(own.refusal.empty());
    EXPECT_FALSE(Send(other, kRollDice, EncodeRollDice({1 - view.current}))) << "not its turn";
    EXPECT_FALSE(Send(other, kRollDice, EncodeRollDice({view.current}))) << "another seat's roll";
    EXPECT_TRUE(Received(other, kDiceRoll).empty());

    const int value = Roll("r");
    EXPECT_GE(value, 1);
    EXPECT_LE(value, 6);
    // The other member is sent the value; the roller has it in the answer, not twice.
    const auto rolls = Received(other, kDiceRoll);
    ASSERT_EQ(rolls.size(), 1u);
    EXPECT_EQ(rolls[0].player.actorNumber, kServicesActor);
    EXPECT_EQ(std::get<std::string>(rolls[0].content), EncodeDiceRoll({value, view.current}));
    EXPECT_TRUE(Received(current, kDiceRoll).empty());
    EXPECT_FALSE(Send(current, kRollDice, EncodeRollDice({view.current}))) << "one roll at a time";
    EXPECT_EQ(Received(other, kDiceRoll).size(), 1u);
}

TEST_F(Referee, IllegalMovesHandOversAndFinishesAreRefusedAndTheBoardIsUntouched) {
    TwoPlayers("r");
    const MatchReferee::View view = View("r");
    const std::string current = view.seatIds[view.current];
    const std::string other = view.seatIds[1 - view.current];
    const int value = Roll("r");
    const std::string board = Board("r");

    struct Case {
        const char* what;
        std::string sender;
        std::uint8_t code;
        RoomProperty content;
    };
    const Case cases[] = {
        {"a move of another value than drawn", current, kPawnMove, EncodePawnMove({0, view.current, value == 6 ? 5 : 6})},
        {"a move by the other player", other, kPawnMove, EncodePawnMove({0, view.current, value})},
        {"a move of the other seat", current, kPawnMove, EncodePawnMove({0, 1 - view.current, value})},
        {"a hand-over by the other player", other, Code(EnumPhoton::NextPlayerTurn), EncodeNextPlayerTurn(view.current)},
        {"a hand-over of another seat", current, Code(EnumPhoton::NextPlayerTurn), EncodeNextPlayerTurn(1 - view.current)},
        {"a finish the board did not give", current, Code(EnumPhoton::FinishedGame), EncodeFinishedGame(current)},
        {"a finish for another player", other, Code(EnumPhoton::FinishedGame), EncodeFinishedGame(current)},
        {"a pawn sent home", current, static_cast<std::uint8_t>(EnumGame::PawnRemove), std::string("0;0")},
        {"a mismatch from a member", current, kBoardMismatch, std::string("1;x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Send(c.sender, c.code, c.content));
        const std::string receiver = c.sender == current ? other : current;
        EXPECT_TRUE(Received(receiver, c.code).empty()) << "the other member never sees it";
        EXPECT_EQ(Board("r"), board);
    }
    if (value != 6) {
        EXPECT_FALSE(Send(current, kPawnMove, EncodePawnMove({0, view.current, value}))) << "a pawn leaves its base on a 6";
    }
    EXPECT_TRUE(places.placed.empty());
    EXPECT_GE(referee.counts().refused, std::size(cases));
}

// Two people and two bots at a four-seat Quick table, played to the end by sessions that
// always move their first movable pawn: the bots are played by the referee alone, every place
// is reported once, and each person's finish is relayed once.
TEST_F(Referee, AWholeMatchWithBotsPlaysToItsPlaces) {
    Host("ana", "q", PublicTable(MyGameMode::Quick, MyGameType::FourPlayer, 4));
    Guest("ben", "q");
    EXPECT_TRUE(Send("ana", Code(EnumPhoton::StartWithBots)));
    EXPECT_TRUE(Send("ana", Code(EnumPhoton::StartGame)));
    const MatchReferee::View start = View("q");
    ASSERT_EQ(start.seats, 4);
    // Sorted by id as every client sorts them (the test ids sort after "_").
    EXPECT_EQ(start.seatIds, (std::vector<std::string>{"_BOT1", "_BOT2", "ana", "ben"}));

    const rules::RuleSet quick = rules::RuleSet::ForMode(MyGameMode::Quick);
    int actions = 0;
    for (; actions < 20000 && View("q").playing; ++actions) {
        const MatchReferee::View view = View("q");
        const std::string player = view.seatIds[view.current];
        ASSERT_EQ(player.find("_BOT"), std::string::npos) << "a bot's turn is the referee's own";
        const RoomRequest rolled = Send(player, kRollDice, EncodeRollDice({view.current}));
        if (!rolled) {
            ASSERT_TRUE(Send(player, Code(EnumPhoton::NextPlayerTurn), EncodeNextPlayerTurn(view.current)));
            continue;
        }
        const int value = ValueOf(rolled);
        ASSERT_NE(value, 0);
        const auto movable = rules::FindMovable(*view.board, quick, Pawns(view, view.current), value);
        if (movable.count == 0) continue;  // the next roll request is refused and the turn handed on
        ASSERT_TRUE(Send(player, kPawnMove, EncodePawnMove({board::IndexOf(movable.pawns[0]), view.current, value})));
        const MatchReferee::View after = View("q");
        if (std::find(after.placings.begin(), after.placings.end(), player) != after.placings.end()) {
            EXPECT_TRUE(Send(player, Code(EnumPhoton::FinishedGame), EncodeFinishedGame(player)));
            EXPECT_FALSE(Send(player, Code(EnumPhoton::FinishedGame), EncodeFinishedGame(player))) << "once";
            if (after.playing) {
                ASSERT_TRUE(Send(player, Code(EnumPhoton::NextPlayerTurn), EncodeNextPlayerTurn(view.current)));
            }
        }
    }
    const MatchReferee::View end = View("q");
    ASSERT_TRUE(end.over) << "after " << actions << " actions";
    EXPECT_EQ(end.placings.size(), 4u);
    EXPECT_EQ(places.placed["q"], end.placings);
    EXPECT_GT(end.turnsStarted, 4);
    for (const char* player : {"ana", "ben"}) {
        // Every roll the other saw was the services'.
        const auto rolls = Received(player, kDiceRoll);
        EXPECT_FALSE(rolls.empty());
        for (const RoomMessage& roll : rolls) EXPECT_EQ(roll.player.actorNumber, kServicesActor);
    }
}

TEST_F(Referee, APlayerWhoLeavesLeavesTheLastSeatTheFirstPlace) {
    TwoPlayers("r");
    EXPECT_TRUE(hub().LeaveRoom(sessions["ben"]));
    const MatchReferee::View view = View("r");
    EXPECT_TRUE(view.over);
    EXPECT_EQ(places.placed["r"], (std::vector<std::string>{"ana"}));
    EXPECT_TRUE(Send("ana", Code(EnumPhoton::FinishedGame), EncodeFinishedGame("ana"))) << "the last seat's own finish";
    EXPECT_FALSE(Send("ana", kRollDice, EncodeRollDice({0}))) << "the match is over";
}

TEST_F(Referee, ADigestThatDiffersIsAnsweredWithTheServicesBoardToItsSenderOnly) {
    TwoPlayers("r");
    const MatchReferee::View view = View("r");
    ASSERT_EQ(view.turnsStarted, 1);
    const std::uint64_t digest = SharedBoardDigest(*view.board, view.seats);
    const RoomRequest same = Send("ana", kBoardDigest, EncodeBoardDigest({1, digest}));
    EXPECT_TRUE(same);
    EXPECT_FALSE(same.answer) << "an equal board is not answered";
    const RoomRequest differs = Send("ben", kBoardDigest, EncodeBoardDigest({1, digest ^ 1}));
    const RoomRequest unknown = Send("ben", kBoardDigest, EncodeBoardDigest({99, digest ^ 1}));
    EXPECT_TRUE(unknown);
    EXPECT_FALSE(unknown.answer) << "a turn the services do not keep";
    EXPECT_FALSE(Send("ben", kBoardDigest, std::string("1;zz"))) << "malformed";
    for (const char* player : {"ana", "ben"}) {
        EXPECT_TRUE(Received(player, kBoardDigest).empty()) << "digests are for the services";
        EXPECT_TRUE(Received(player, kBoardMismatch).empty()) << "the answer goes to the sender alone";
    }
    ASSERT_TRUE(differs && differs.answer);
    EXPECT_EQ(differs.answer->code, kBoardMismatch);
    EXPECT_EQ(referee.counts().mismatches, 1u);
    const auto mismatch = DecodeBoardMismatch(std::get<std::string>(differs.answer->content));
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->turn, 1);
    // Ben's client lays the services' board on its own positions (he sits at the bottom).
    const auto board = DecodeBoardTransfer(mismatch->board, 2, SeatPositions{2, 0, 1, 3});
    ASSERT_TRUE(board);
    EXPECT_EQ(SharedBoardText(*board, 2), Board("r"));
    EXPECT_FALSE(log.Lines().empty());
}

}  // namespace
}  // namespace tavorin
