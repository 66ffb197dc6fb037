// Fair play at a table of real clients whose room service keeps the board: a client whose
// board goes out of step is found at the next turn and mended from the services' board, and
// a modified client's own dice, illegal move, false finish and forged digest are refused
// while the honest client's board and coins come to no harm.

#include "OnlineTestSupport.h"

#include "rules/BoardDigest.h"
#include "rules/GameEvents.h"
#include "rules/MatchEvents.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::Services;

constexpr const char* kVersion = "1.4";

std::string BoardOf(OnlineClient& c) {
    GameGUIController& gui = *c.Match();
    return SharedBoardText(gui.board().State(), static_cast<int>(gui.state().playerObjects.size()));
}

TEST(FairPlay, ABoardOutOfStepIsFoundAtTheNextTurnAndTakenFromTheServices) {
    Services s;
    OnlineClient& a = s.Player();
    OnlineClient& b = s.Player();
    s.table.ChooseTable(a, MyGameType::TwoPlayer, MyGameMode::Classic, 10);
    s.table.RunFor(0.5);
    s.table.ChooseTable(b, MyGameType::TwoPlayer, MyGameMode::Classic, 10);
    ASSERT_TRUE(s.table.RunUntil([&] { return a.InMatch() && b.InMatch() && a.Match()->TurnsStarted() > 0 &&
                                              b.Match()->TurnsStarted() > 0; }, 120));
    ASSERT_TRUE(a.Match()->state().table.refereed) << "the services keep this table's board";
    ASSERT_EQ(s.referee.counts().mismatches, 0u);

    // B's board goes out of step: a seat's home lock opens that no capture opened.
    const int turn = b.Match()->TurnsStarted();
    b.Match()->board().State().seats[0].canEnterHome = !b.Match()->board().State().seats[0].canEnterHome;
    ASSERT_NE(BoardOf(a), BoardOf(b));
    ASSERT_TRUE(s.table.RunUntil([&] { return s.referee.counts().mismatches > 0; }, 120));
    EXPECT_EQ(b.Match() ? b.Match()->TurnsStarted() : -1, turn + 1) << "found when the next turn started";
    EXPECT_EQ(s.referee.counts().mismatches, 1u);

    // The answer arrives before anything moved in that turn: B takes the services' board and
    // plays on in step.
    ASSERT_TRUE(s.table.RunUntil([&] { return !b.InMatch() || b.Match()->TurnsStarted() > turn + 2; }, 120));
    ASSERT_TRUE(b.InMatch()) << "B left instead of taking the services' board";
    ASSERT_TRUE(s.table.RunUntil([&] { return a.Match()->game().Settled() && b.Match()->game().Settled() &&
                                              a.Match()->TurnsStarted() == b.Match()->TurnsStarted(); }, 60));
    EXPECT_EQ(BoardOf(a), BoardOf(b));
    EXPECT_EQ(s.referee.counts().mismatches, 1u) << "in step again";
    ASSERT_TRUE(s.table.PlayToEnd());
    EXPECT_EQ(s.referee.counts().mismatches, 1u);
}

// When the services' answer comes after something has moved in that turn, the board cannot
// be put right in place: the client leaves the match and the menu says why.
TEST(FairPlay, ABoardOutOfStepThatCannotBePutRightLeavesTheMatchWithANotice) {
    Services s;
    OnlineClient& a = s.Player();
    s.burstHold = 3.0;  // B hears everything three seconds late
    OnlineClient& b = s.Player();
    s.table.ChooseTable(a, MyGameType::FourPlayer, MyGameMode::Classic, 10);
    s.table.RunFor(0.5);
    s.table.ChooseTable(b, MyGameType::FourPlayer, MyGameMode::Classic, 10);
    ASSERT_TRUE(s.table.RunUntil([&] { return a.InMatch() && b.InMatch() && b.Match()->TurnsStarted() > 0; }, 300));
    // During a bot's turn that another bot's follows: the digest of that next turn differs, and
    // the answer comes after the next bot has rolled.
    const auto isBot = [&](int seat) { return b.Match()->state().Seat(seat)->isBot; };
    ASSERT_TRUE(s.table.RunUntil([&] {
        const int current = b.Match()->state().currentPlayerIndex;
        return isBot(current) && isBot((current + 1) % 4);
    }, 300));
    b.Match()->board().State().seats[1].canEnterHome = !b.Match()->board().State().seats[1].canEnterHome;
    ASSERT_TRUE(s.table.RunUntil([&] { return !b.InMatch(); }, 300))
        << "mismatches " << s.referee.counts().mismatches << " recovered " << b.Match()->BoardsRecovered();
    EXPECT_EQ(s.referee.counts().mismatches, 1u);
    ASSERT_TRUE(s.table.RunUntil([&] { return b.OnMenu(); }, 10));
    EXPECT_EQ(b.Menu().Text("menuNotice").Text(), GameGUIController::kOutOfStepNotice);
    EXPECT_TRUE(a.InMatch()) << "the other player plays on";
}

// What a modified client would send, on a bare room connection of a signed-in player.
struct Cheat final : RoomListener {
    Cheat(Services& s, OnlineClient& account) : room(s.hub, s.clock) {
        room.AddListener(*this);
        room.Connect({account.manager->PlayFabId, account.manager->PlayFabId, account.manager->authToken}, kVersion);
    }
    ~Cheat() override { room.RemoveListener(*this); }
    void OnEvent(std::uint8_t code, const RoomProperty& content, int actor) override {
        received.push_back({code, content, actor});
    }
    std::vector<std::tuple<std::uint8_t, RoomProperty, int>> Received(std::uint8_t code) const {
        std::vector<std::tuple<std::uint8_t, RoomProperty, int>> out;
        for (const auto& e : received) {
            if (std::get<0>(e) == code) out.push_back(e);
        }
        return out;
    }
    LocalRoomClient room;
    std::vector<std::tuple<std::uint8_t, RoomProperty, int>> received;
};

TEST(FairPlay, AModifiedClientsDiceMovesFinishesAndDigestsAreRefused) {
    Services s;
    OnlineClient& honest = s.Player();
    OnlineClient& account = s.Player();
    s.table.ChooseTable(honest, MyGameType::TwoPlayer, MyGameMode::Classic, 10);
    s.table.RunFor(0.5);
    ASSERT_TRUE(honest.room->InRoom());
    const std::string roomName = honest.room->CurrentRoom()->name;
    Cheat cheat(s, account);
    s.table.RunFor(0.2);
    cheat.room.JoinRoom(roomName);
    ASSERT_TRUE(s.table.RunUntil([&] {
        const auto view = s.referee.Inspect(kVersion, roomName);
        return view && view->playing;
    }, 120));
    // The honest client's first turn waits for every player's ready notice.
    EXPECT_TRUE(cheat.room.RaiseEvent(Code(EnumPhoton::ReadyToPlay), EncodeReadyToPlay()));
    ASSERT_TRUE(s.table.RunUntil([&] { return honest.InMatch() && honest.Match()->TurnsStarted() > 0; }, 120));
    const std::string me = account.manager->PlayFabId;
    auto view = s.referee.Inspect(kVersion, roomName).value();
    const int mine = view.seatIds[0] == me ? 0 : 1;
    ASSERT_EQ(view.seatIds[mine], me);

    // Wait until it is the cheat's turn: the honest client plays its own turns meanwhile.
    ASSERT_TRUE(s.table.RunUntil([&] { return s.referee.Inspect(kVersion, roomName)->current == mine; }, 120));
    const std::string before = SharedBoardText(*s.referee.Inspect(kVersion, roomName)->board, 2);
    struct Forged {
        const char* what;
        std::uint8_t code;
        RoomProperty content;
    };
    const Forged forged[] = {
        {"its own dice value", static_cast<std::uint8_t>(EnumGame::DiceRoll), EncodeDiceRoll({6, mine})},
        {"a move before any roll", static_cast<std::uint8_t>(EnumGame::PawnMove), EncodePawnMove({0, mine, 6})},
        {"a finish", Code(EnumPhoton::FinishedGame), EncodeFinishedGame(me)},
        {"a hand-over for the other seat", Code(EnumPhoton::NextPlayerTurn), EncodeNextPlayerTurn(1 - mine)},
    };
    for (const Forged& f : forged) {
        SCOPED_TRACE(f.what);
        EXPECT_FALSE(cheat.room.RaiseEvent(f.code, f.content));
    }
    // A real roll, then a move of the wrong value, then a forged board.
    EXPECT_TRUE(cheat.room.RaiseEvent(static_cast<std::uint8_t>(EnumGame::RollDice), EncodeRollDice({mine})));
    s.table.RunFor(0.2);
    const auto rolls = cheat.Received(static_cast<std::uint8_t>(EnumGame::DiceRoll));
    ASSERT_FALSE(rolls.empty());
    EXPECT_EQ(std::get<2>(rolls.back()), kServicesActor);
    const auto value = DecodeDiceRoll(std::get<std::string>(std::get<1>(rolls.back())));
    ASSERT_TRUE(value);
    EXPECT_FALSE(cheat.room.RaiseEvent(static_cast<std::uint8_t>(EnumGame::PawnMove),
                                       EncodePawnMove({0, mine, value->value == 6 ? 5 : 6})));
    const int turn = s.referee.Inspect(kVersion, roomName)->turnsStarted;
    EXPECT_TRUE(cheat.room.RaiseEvent(static_cast<std::uint8_t>(EnumGame::BoardDigest),
                                      EncodeBoardDigest({turn, 0x1234})));
    s.table.RunFor(0.2);
    EXPECT_EQ(cheat.Received(static_cast<std::uint8_t>(EnumGame::BoardMismatch)).size(), 1u);
    EXPECT_EQ(SharedBoardText(*s.referee.Inspect(kVersion, roomName)->board, 2), before);
    EXPECT_EQ(BoardOf(honest), before) << "the honest client never saw any of it";

    // The cheat gives up its turn and leaves: the honest player is the last seat, the first place.
    EXPECT_TRUE(cheat.room.RaiseEvent(Code(EnumPhoton::NextPlayerTurn), EncodeNextPlayerTurn(mine)));
    cheat.room.LeaveRoom();
    ASSERT_TRUE(s.table.RunUntil([&] { return honest.Match() && honest.Match()->FinishWindowActive; }, 120));
    EXPECT_EQ(s.referee.Inspect(kVersion, roomName)->placings.front(), honest.manager->PlayFabId);
    s.table.RunFor(1);
    EXPECT_EQ(s.table.WalletChanges(honest), (std::vector<std::int64_t>{-10, 18}))
        << "its fee paid, the prize of two seats won, nothing else";
}

// The services apply a departure when it happens and play bots at once; the clients apply it
// when it reaches the same point of the turns, so no board goes out of step for it.
TEST(FairPlay, APlayerLeavingOnTheirTurnLeavesEveryBoardInStep) {
    Services s;
    std::vector<OnlineClient*> people{&s.Player(), &s.Player(), &s.Player()};
    for (OnlineClient* c : people) {
        s.table.ChooseTable(*c, MyGameType::FourPlayer, MyGameMode::Classic, 10);
        s.table.RunFor(0.5);
    }
    const auto allPlaying = [&] {
        for (OnlineClient* c : people) {
            if (!c->InMatch() || c->Match()->TurnsStarted() == 0) return false;
        }
        return true;
    };
    ASSERT_TRUE(s.table.RunUntil(allPlaying, 120));
    OnlineClient& leaver = *people[0];
    const std::string id = leaver.manager->PlayFabId;
    // Its turn, with a pawn out on the board that the departure sends home.
    ASSERT_TRUE(s.table.RunUntil([&] {
        GameGUIController& gui = *leaver.Match();
        if (!gui.state().CurrentPlayer() || gui.state().CurrentPlayer()->id != id || !gui.game().Settled()) return false;
        const int seat = gui.state().currentPlayerIndex;
        for (int i = 0; i < board::kPawnsPerSeat; ++i) {
            if (gui.game().SeatPawn(seat, i)->currentPosition() >= 0) return true;
        }
        return false;
    }, 3000));
    leaver.Match()->LeaveGame(false);
    for (int turns = 0; turns < 12 && s.referee.counts().mismatches == 0; ++turns) {
        const int now = people[1]->Match()->TurnsStarted();
        if (!s.table.RunUntil([&] { return !people[1]->InMatch() || people[1]->Match()->TurnsStarted() > now; }, 120)) break;
        if (!people[1]->InMatch()) break;
    }
    EXPECT_EQ(s.referee.counts().mismatches, 0u);
}

}  // namespace
}  // namespace tavorin
