/*
 * Plays a four-seat match with three people, breaks one player's room connection after play is
 * under way, and checks both sides of the break before playing on to the end. The seat is looked
 * up on another client's board while everyone is still in, because the lost client has no match to
 * ask afterwards. Id and seat then tie the checks together: the id finds the player in logs and
 * finishing order, the seat finds the panel and pawns.
 */
#include "OnlineTestSupport.h"

#include "config/ScreenNames.h"
#include "ludo/LudoPawnController.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::Services;

// Gives -1 when no seat holds the id, so the result must be checked before it is used as a panel
// or pawn index.
int SeatOf(const GameGUIController& gui, const std::string& id) {
    for (int s = 0; s < static_cast<int>(gui.state().playerObjects.size()); ++s) {
        if (gui.state().playerObjects[s]->id == id) return s;
    }
    return -1;
}

// The room service's connection breaks in the middle of a match: that player is signed out
// to the sign-in screen, and the others see the player go as if the player had left, and
// play the match to its end without that seat.
TEST(OnlineConnectionLoss, APlayerCutOffMidMatchIsSignedOutAndTheOthersSeeADeparture) {
    Services s;
    s.breakableRooms = true;
    OnlineClient& a = s.Player();
    OnlineClient& b = s.Player();
    OnlineClient& lost = s.Player();
    for (OnlineClient* p : {&a, &b, &lost}) {
        s.table.ChooseTable(*p, MyGameType::FourPlayer, MyGameMode::Classic, 10);
        s.table.RunFor(0.5);
    }
    ASSERT_TRUE(s.table.RunUntil([&] { return a.InMatch() && b.InMatch() && lost.InMatch(); }, 60));
    ASSERT_TRUE(s.table.RunUntil([&] { return a.moves >= 8; }, 600)) << s.table.Error();
    const std::string id = lost.manager->PlayFabId;
    const int seat = SeatOf(*a.Match(), id);
    ASSERT_GE(seat, 0);

    auto* room = dynamic_cast<BurstRoomClient*>(lost.room.get());
    ASSERT_NE(room, nullptr);
    room->LoseConnection();
    // The lost client may leave before the others hear of it, so one wait covers all three
    // conditions.
    ASSERT_TRUE(s.table.RunUntil(
        [&] { return !lost.InMatch() && a.Match()->Panel(seat).left && b.Match()->Panel(seat).left; }, 30))
        << s.table.Error();

    EXPECT_EQ(lost.app->SceneName(), screen::kStart);
    EXPECT_FALSE(lost.room->IsConnected());
    EXPECT_FALSE(lost.manager->SignedIn());
    EXPECT_TRUE(lost.log.Contains("Disconnected: The connection to the room service was lost"));
    for (OnlineClient* other : {&a, &b}) {
        GameGUIController& gui = *other->Match();
        EXPECT_TRUE(other->log.Contains("Player disconnected: " + id));
        EXPECT_FALSE(gui.Panel(seat).Active);
        // Three people and one other seat make four; without the lost player 3 remain.
        EXPECT_EQ(gui.ActivePlayersInRoom, 3);
        EXPECT_NE(gui.state().currentPlayerIndex, seat);
        // Position -1 is a pawn that is not out on the board.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(gui.game().SeatPawn(seat, i)->currentPosition(), -1) << i;
    }

    ASSERT_TRUE(s.table.PlayToEnd()) << s.table.Error();
    EXPECT_EQ(s.table.DivergedAtMove(), 0) << s.table.Error();
    for (OnlineClient* other : {&a, &b}) {
        for (const auto& finished : other->Match()->playersFinished) EXPECT_NE(finished->id, id);
    }
}

}  // namespace
}  // namespace tavorin
