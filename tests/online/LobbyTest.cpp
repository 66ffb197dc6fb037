/*
 * Drives complete online clients through the menu: waiting at a table, a refused join, cancelling,
 * picking fee and mode, practice rooms, and the session's handling of coins and start events.
 * Every test builds a Services, whose hub, player store and clients share one manual clock, so a
 * test acts, advances that clock, then reads widgets, the client's tableChoice, its room or the
 * timeline. Player() has to come first, because it signs the client in and sets the coins that a
 * paid table is checked against.
 */
#include "OnlineTestSupport.h"

#include "rules/MatchEvents.h"
#include "online/SelectedTableButtonClicked.h"
#include "protocol/WalletReasons.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::CountOf;
using testing::Services;
using testing::Tables;

TEST(OnlineLobby, SearchingSeatsFollowTheTable) {
    struct Case {
        MyGameType type;
        int required;
        std::array<bool, 3> searching;
        float keepAlive;
    };
    for (const Case c : {Case{MyGameType::TwoPlayer, 2, {true, false, false}, StaticStrings::photonDisconnectTimeout},
                         Case{MyGameType::FourPlayer, 4, {true, true, true}, StaticStrings::photonDisconnectTimeout}}) {
        Services s;
        OnlineClient& a = s.Player();
        // Elsewhere ChooseTable alone is enough to get into a room. With false as the last
        // argument the test presses the start button itself and reads the lobby as it first opens.
        s.table.ChooseTable(a, c.type, MyGameMode::Classic, 10, false);
        a.Menu().Button("startGameButton").Click();
        EXPECT_TRUE(a.Menu().Window("matchPlayersCanvas").IsVisible());
        EXPECT_EQ(a.tableChoice.requiredPlayers, c.required);
        // There is one progress bar per opponent seat, so a two-seat table shows bar 0 only and a
        // four-seat table shows bars 0 to 2. Avatars stay hidden because nobody has been seated
        // yet.
        for (int slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(a.Menu().Image("OppoProgressBar" + std::to_string(slot)).IsVisible(), c.searching[slot]) << slot;
            EXPECT_FALSE(a.Menu().Image("OppoAvatar" + std::to_string(slot)).IsVisible());
        }
        EXPECT_TRUE(a.Menu().Button("BackButton").IsVisible());
        EXPECT_FALSE(a.Menu().Window("RoomIDObject").IsVisible());
    }
}

TEST(OnlineLobby, APlayerLeavingBeforeTheirProfileArrivesIsNeverShownAndTheCountComesRight) {
    Services s;
    OnlineClient& a = s.Player();
    OnlineClient& b = s.Player();
    OnlineClient& c = s.Player();
    // HoldingBackend looks in this set on each GetUserData call, so requests for b's data made
    // from here on queue in s.releases, whichever client asks. b has already signed in by this
    // point.
    s.held.insert(b.manager->PlayFabId);
    s.table.ChooseTable(a, MyGameType::FourPlayer, MyGameMode::Classic, 10);
    s.table.RunFor(0.5);
    s.table.ChooseTable(b, MyGameType::FourPlayer, MyGameMode::Classic, 10);
    s.table.RunFor(0.5);
    ASSERT_EQ(s.releases.size(), 1u);  // a's request for b's profile
    // b is in the room, but a still counts only itself: an opponent is counted when the profile
    // arrives, not when the join does.
    EXPECT_EQ(a.tableChoice.currentPlayersCount, 1);
    b.Menu().Button("BackButton").SetVisible(true);
    b.Menu().Button("BackButton").Click();
    s.table.RunFor(0.5);
    // The count goes 1, 0, 1. b's leaving is subtracted although b was never added, and the late
    // profile reply adds it back, which leaves a alone. Code that skips either half of this pair
    // would make the count drift.
    EXPECT_EQ(a.tableChoice.currentPlayersCount, 0);
    EXPECT_TRUE(a.tableChoice.opponentsIDs[0].empty());
    // ReleaseOne takes the front of the queue without checking for an empty one; the size
    // assertion above guarantees an entry.
    s.ReleaseOne();
    s.table.RunFor(0.5);
    EXPECT_EQ(a.tableChoice.currentPlayersCount, 1);
    EXPECT_FALSE(a.Menu().Image("OppoAvatar0").IsVisible());
    EXPECT_EQ(a.Menu().Sound("playerJoin").PlayCount(), 0);
    // The table goes on: another player takes the free seat and is counted.
    s.table.ChooseTable(c, MyGameType::FourPlayer, MyGameMode::Classic, 10);
    s.table.RunFor(0.5);
    EXPECT_EQ(a.tableChoice.currentPlayersCount, 2);
    EXPECT_EQ(a.tableChoice.opponentsIDs[0], c.manager->PlayFabId);
    EXPECT_TRUE(a.Menu().Image("OppoAvatar0").IsVisible());
    ASSERT_TRUE(s.table.RunUntil([&] { return a.InMatch() && c.InMatch(); }, 60));
    // Two people are left at the table, so two bots must fill it up to four seats.
    EXPECT_EQ(a.Match()->state().playerObjects.size(), 4u);
    EXPECT_EQ(c.Match()->state().playerObjects.size(), 4u);
}

TEST(OnlineLobby, AMalformedBotListFailsTheJoinCleanly) {
    // Each string is broken in its own way: no semicolon, letters after it, a 7 before it, nothing
    // on either side, and two entries against one.
    for (const char* bt : {"1,2,3", "1,2;x,y", "7;2.0", ";", "1,2;2.0"}) {
        Services s;
        // A room service without the referee, which would draw the bot list itself.
        s.hub.SetReferee(nullptr);
        OnlineClient& maker = s.Player();
        OnlineClient& a = s.Player();
        // A room that looks like the table but carries a broken bot list, made by a bare
        // room client of the maker's account.
        LocalRoomClient raw(s.hub, s.clock);
        // The hub checks the id and token against the player store, so the bare client has to
        // present those of an account that is signed in.
        raw.Connect({maker.manager->PlayFabId, maker.manager->PlayFabId, maker.manager->authToken}, "1.4");
        s.table.RunFor(0.2);
        RoomOptions options;
        options.maxPlayers = 2;
        options.lobbyProperties = {"m", "v"};
        // This must equal the value a searches for, mode then type then fee. With another value a
        // would not meet this room and its bot list would never be read.
        options.customProperties["m"] = std::string("ClassicTwoPlayer10");
        options.customProperties["bt"] = std::string(bt);
        raw.CreateRoom(std::nullopt, options);
        s.table.RunFor(0.5);
        s.table.ChooseTable(a, MyGameType::TwoPlayer, MyGameMode::Classic, 10);
        s.table.RunFor(0.5);
        EXPECT_FALSE(a.room->InRoom()) << bt;
        EXPECT_TRUE(a.Menu().Window("FailedToJoinRoomWindow").IsVisible()) << bt;
        EXPECT_EQ(a.Menu().Text("FailedToJoinRoomText").Text(), PlayFabManager::kJoinFailedText) << bt;
        EXPECT_FALSE(a.Menu().Window("matchPlayersCanvas").IsVisible()) << bt;
        EXPECT_TRUE(a.Menu().Window("GameConfiguration").IsVisible()) << bt;
        // Outlasts a bot timer left running. By the waits checked in MatchmakingTest.cpp, a
        // two-seat table needs at most 5 + 3.9 + 3 = 11.9 s to open a match.
        s.table.RunFor(20);
        EXPECT_FALSE(a.InMatch()) << bt;
        // Only the bare client remains, so a really left the room and did not just close its lobby
        // window.
        EXPECT_EQ(raw.CurrentRoom()->PlayerCount(), 1) << bt;
    }
}

TEST(OnlineLobby, CancellingWhileAloneLeavesAndCancellingAfterSomeoneJoinedDoesNothing) {
    Services s;
    OnlineClient& a = s.Player();
    OnlineClient& b = s.Player();
    s.table.ChooseTable(a, MyGameType::FourPlayer, MyGameMode::Classic, 10);
    s.table.RunFor(0.5);
    a.Menu().Button("cancelGameButton").Click();
    // b chooses the table straight after the click, while the cancel is still pending. Its arrival
    // voids the cancel, so a is still in the room 3.5 s later.
    s.table.ChooseTable(b, MyGameType::FourPlayer, MyGameMode::Classic, 10);
    s.table.RunFor(3.5);
    EXPECT_TRUE(a.room->InRoom());
    EXPECT_EQ(a.room->CurrentRoom()->PlayerCount(), 2);

    // A separate set of services keeps this player away from the room a and b still share.
    Services t;
    OnlineClient& lone = t.Player();
    t.table.ChooseTable(lone, MyGameType::FourPlayer, MyGameMode::Classic, 10);
    t.table.RunFor(0.5);
    lone.Menu().Button("cancelGameButton").Click();
    t.table.RunFor(3.5);
    EXPECT_FALSE(lone.room->InRoom());
    EXPECT_FALSE(lone.Menu().Window("matchPlayersCanvas").IsVisible());
    t.table.RunFor(20);
    EXPECT_FALSE(lone.InMatch());
    // The wait for bots must end with the room, so the timeline of client 0, the only one here,
    // shows no bot in any slot.
    EXPECT_EQ(CountOf(t.table, 0, "bot added"), 0);
}

TEST(OnlineTableScreen, TheFeeStepsThroughTheTableAndReopeningStartsOver) {
    Services s;
    OnlineClient& a = s.Player();
    Tables(a).SelectTable(1);
    EXPECT_EQ(a.Menu().Text("TitleText").Text(), "Four Players");
    // The fee already starts at its lowest step, so this press leaves it at 10.
    a.Menu().Button("MinusButton").Click();
    EXPECT_EQ(a.tableChoice.payoutCoins, 10);
    EXPECT_FALSE(a.Menu().Button("MinusButton").IsInteractable());
    // Five presses climb from 10 to 500, the top step, where the button is disabled.
    for (int i = 0; i < 5; ++i) a.Menu().Button("PlusButton").Click();
    EXPECT_EQ(a.Menu().Text("bidText").Text(), "500");
    EXPECT_EQ(a.tableChoice.payoutCoins, 500);
    EXPECT_FALSE(a.Menu().Button("PlusButton").IsInteractable());
    a.Menu().Toggle("Toggles2").UserSet(true);
    EXPECT_EQ(a.tableChoice.mode, MyGameMode::Master);
    Tables(a).HideThisScreen();
    Tables(a).SelectTable(2);
    EXPECT_EQ(a.Menu().Text("TitleText").Text(), "Private Room");
    EXPECT_TRUE(a.Menu().Button("privateRoomJoin").IsVisible());
    // Both the fee of 500 and the Master mode chosen above are dropped when a table is selected
    // again.
    EXPECT_EQ(a.tableChoice.payoutCoins, 10);
    EXPECT_EQ(a.tableChoice.mode, MyGameMode::Classic);
    EXPECT_TRUE(a.Menu().Toggle("Toggles0").IsOn());
    a.Menu().Button("PraticeButton").Click();
    s.table.RunFor(1);
    EXPECT_FALSE(a.room->InRoom());
}

TEST(OnlineTableScreen, AStartNeedsCoinsThatCoverTheFee) {
    // The two amounts sit on either side of the fee: 49 opens the dialog and joins nothing, while
    // exactly 50 is enough.
    for (const int coins : {49, 50}) {
        Services s;
        OnlineClient& a = s.Player(coins);
        s.table.ChooseTable(a, MyGameType::TwoPlayer, MyGameMode::Classic, 50);
        s.table.RunFor(0.5);
        EXPECT_EQ(a.Menu().Window("dialog").IsVisible(), coins < 50) << coins;
        EXPECT_EQ(a.room->InRoom(), coins >= 50) << coins;
    }
}

TEST(OnlineTableScreen, TheOlderTableButtonStartsAPublicTableAtItsFee) {
    Services s;
    OnlineClient& a = s.Player(100);
    // The button carries its own fee, and 250 is more than the 100 coins this player has, so the
    // click ends in the dialog.
    SelectedTableButtonClicked button(a.session, a.tableChoice, a.Menu(), *a.manager, a.scenes(), "Table250", 2, 250);
    a.Menu().Button("Table250").Click();
    EXPECT_TRUE(a.Menu().Window("dialog").IsVisible());
    SelectedTableButtonClicked cheap(a.session, a.tableChoice, a.Menu(), *a.manager, a.scenes(), "Table20", 2, 20);
    // This path skips the table screen, so the test sets the type itself; the fee of 20 comes from
    // the button.
    a.tableChoice.type = MyGameType::TwoPlayer;
    a.Menu().Button("Table20").Click();
    s.table.RunFor(0.5);
    ASSERT_TRUE(a.room->InRoom());
    EXPECT_EQ(a.room->CurrentRoom()->Property("m"), RoomProperty(std::string("ClassicTwoPlayer20")));
}

TEST(OnlineTableScreen, APracticeSearchUsesClassicAndNoFeeButTheRoomCarriesTheTable) {
    Services s;
    OnlineClient& a = s.Player();
    Tables(a).SelectTable(1);
    a.Menu().Toggle("Toggles1").UserSet(true);
    a.Menu().Button("PlusButton").Click();
    // Set after SelectTable so that the table's mode and fee stay chosen while the type becomes
    // Practice.
    a.tableChoice.type = MyGameType::Practice;
    a.Menu().Button("PraticeButton").Click();
    s.table.RunFor(0.5);
    ASSERT_TRUE(a.room->InRoom());
    // Quick comes from the toggle and 20 from one step up from 10, so the room is labelled from
    // the table choice even though the search was not.
    EXPECT_EQ(a.room->CurrentRoom()->Property("m"), RoomProperty(std::string("QuickPratice20")));
    // A second practice player searches for "ClassicPratice0" and does not meet it.
    OnlineClient& b = s.Player();
    b.tableChoice.type = MyGameType::Practice;
    b.manager->StartRandomGamePractice();
    s.table.RunFor(0.5);
    ASSERT_TRUE(b.room->InRoom());
    EXPECT_NE(b.room->CurrentRoom()->name, a.room->CurrentRoom()->name);
}

TEST(OnlineSession, GetFirstFreeSlotAndLoadGameSceneOnce) {
    Services s;
    OnlineClient& a = s.Player();
    a.tableChoice.opponentsIDs = {"X", "", "Z"};
    EXPECT_EQ(a.manager->GetFirstFreeSlot(), 1);
    a.tableChoice.opponentsIDs = {"X", "Y", "Z"};
    // A full table also answers 0, so the result alone does not tell a free slot 0 from no free
    // slot.
    EXPECT_EQ(a.manager->GetFirstFreeSlot(), 0);
    a.tableChoice.opponentsIDs = {};
    a.manager->LoadGameScene();
    // Repeated before the clock moves, while the first load is still pending; the scene must be
    // listed once all the same.
    a.manager->LoadGameScene();
    s.table.RunFor(0.5);  // the screen changes on a later step
    EXPECT_EQ(std::count(a.Loaded().begin(), a.Loaded().end(), "GameScene"), 1);
}

TEST(OnlineSession, AddCoinsGoesThroughTheWalletAndNeedsALoadedBalance) {
    Services s;
    OnlineClient& a = s.Player(5000);
    // The client's own wallet component takes the change: the record's balance moves by it.
    EXPECT_TRUE(a.manager->AddCoinsRequest(-1000, wallet_reason::kNameGrant));
    EXPECT_EQ(a.session.myPlayerData.GetCoins(), 4000);
    s.table.RunFor(0.5);
    // The balance must hold once the clock has run: 5000 - 1000 is applied at once and not a
    // second time later.
    EXPECT_EQ(a.session.myPlayerData.GetCoins(), 4000);
    // A fresh record has no balance, which is different from a balance of zero, so the request is
    // refused and logged.
    a.session.myPlayerData = MyPlayerData();
    const auto unloaded = a.session.myPlayerData.GetCoins();
    EXPECT_FALSE(a.manager->AddCoinsRequest(10, wallet_reason::kNameGrant));
    s.table.RunFor(0.5);
    EXPECT_EQ(a.session.myPlayerData.GetCoins(), unloaded) << "nothing was written without a balance";
    EXPECT_TRUE(a.log.Contains("Coins not changed: the player data has no balance"));
}

TEST(OnlineSession, StartEventsFromAnyoneButTheMasterAreIgnored) {
    Services s;
    OnlineClient& a = s.Player();
    OnlineClient& b = s.Player();
    OnlineClient& c = s.Player();
    // a enters first and is the master; the pauses let each player settle in the room before the
    // next one searches.
    for (OnlineClient* p : {&a, &b, &c}) {
        s.table.ChooseTable(*p, MyGameType::FourPlayer, MyGameMode::Classic, 10);
        s.table.RunFor(0.5);
    }
    // c is not the master: its start and bot events change nothing on the others.
    c.room->RaiseEvent(Code(EnumPhoton::StartGame), RoomProperty{});
    c.room->RaiseEvent(Code(EnumPhoton::StartWithBots), RoomProperty{});
    s.table.RunFor(0.5);
    EXPECT_FALSE(b.InMatch());
    EXPECT_FALSE(a.InMatch());
    EXPECT_EQ(CountOf(s.table, 1, "bot added"), 0);
    ASSERT_TRUE(s.table.RunUntil([&] { return a.InMatch() && b.InMatch() && c.InMatch(); }, 60));
    // On b's client the two other people hold slots 0 and 1, so the single bot for the fourth seat
    // lands in slot 2.
    EXPECT_EQ(CountOf(s.table, 1, "bot added _BOT2"), 1);
}

}  // namespace
}  // namespace tavorin
