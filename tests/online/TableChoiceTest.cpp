/*
 * Checks the table a player has chosen: its starting values, what a reset wipes and what it
 * leaves, and the MatchTable that a match is given. A reset empties the opponent slots, the player
 * count and the flags of the running match, while type, mode, payout and room details stay.
 * ForMatch hands out a copy, so the tests change the choice afterwards and read the match to show
 * that the two no longer touch.
 */
#include "online/TableChoice.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

TEST(TableChoice, StartsWithTheDocumentedValues) {
    const TableChoice table;
    EXPECT_EQ(table.type, MyGameType::TwoPlayer);
    EXPECT_EQ(table.mode, MyGameMode::Classic);
    EXPECT_EQ(table.requiredPlayers, 4);
    EXPECT_FALSE(table.offlineMode);
    for (const auto& id : table.opponentsIDs) EXPECT_TRUE(id.empty());
    // playerTime is read through the class, without a table, so it is not part of one table's
    // choice.
    EXPECT_FLOAT_EQ(MatchTable::playerTime, 20.0f);
}

TEST(TableChoice, ResetClearsTheRoomButKeepsTheTableChoice) {
    TableChoice table;
    table.type = MyGameType::FourPlayer;
    table.mode = MyGameMode::Master;
    table.payoutCoins = 250;
    table.requiredPlayers = 4;
    table.privateRoomID = "12345678";
    table.botDiceValues = {1, 2, 3};
    table.botDelays = {1.0f, 2.0f, 3.0f};
    table.gameSceneStarted = true;
    table.opponentsIDs = {"A", "B", "C_BOT"};
    table.opponentsNames = {"a", "b", "c"};
    table.opponentsAvatars[0] = Picture{"avatar/2", nullptr};
    table.currentPlayersCount = 3;
    table.opponentDisconnected = true;
    table.offlineMode = true;
    table.roomOwner = true;

    table.ResetAllData();

    // A reset can only be seen on fields that held something else before it, which is why each
    // field checked here was first moved away from its cleared value.
    EXPECT_FALSE(table.gameSceneStarted);
    for (int i = 0; i < TableChoice::kOpponentSlots; ++i) {
        EXPECT_TRUE(table.opponentsIDs[i].empty());
        EXPECT_TRUE(table.opponentsNames[i].empty());
        EXPECT_TRUE(table.opponentsAvatars[i].Empty());
    }
    EXPECT_EQ(table.currentPlayersCount, 0);
    EXPECT_FALSE(table.opponentDisconnected);
    EXPECT_FALSE(table.offlineMode);
    // From here the checks turn round: these fields must still hold what was set before the reset.
    EXPECT_EQ(table.type, MyGameType::FourPlayer);
    EXPECT_EQ(table.mode, MyGameMode::Master);
    EXPECT_EQ(table.payoutCoins, 250);
    EXPECT_EQ(table.privateRoomID, "12345678");
    EXPECT_EQ(table.botDiceValues.size(), 3u);
    EXPECT_TRUE(table.roomOwner);

    // The reset leaves roomOwner set, so dropping it takes this separate call.
    table.ForgetRoom();
    EXPECT_FALSE(table.roomOwner);
}

TEST(TableChoice, TheMatchGetsACopyOfTheTableWithTheFilledSlotsInOrder) {
    TableChoice table;
    table.type = MyGameType::FourPlayer;
    table.mode = MyGameMode::Quick;
    table.payoutCoins = 100;
    table.requiredPlayers = 4;
    table.firstPlayerInGame = 2;
    table.offlineMode = true;
    // The middle slot is empty, so slots 0 and 2 become match opponents 0 and 1. C_BOT has to
    // bring its own avatar along from slot 2, not the one at its new index.
    table.opponentsIDs = {"B", "", "C_BOT"};
    table.opponentsNames = {"b", "", "c"};
    table.opponentsAvatars[2] = Picture{"avatar/7", nullptr};
    table.botDiceValues = {6, 1};
    table.botDelays = {1.5f, 2.5f};

    const MatchTable match = table.ForMatch();
    // Emptying the source after the copy is the point of the test: a match that referred back to
    // the table would lose B, C_BOT and the dice here.
    table.ResetAllData();
    table.botDiceValues.clear();

    EXPECT_EQ(match.type, MyGameType::FourPlayer);
    EXPECT_EQ(match.mode, MyGameMode::Quick);
    EXPECT_EQ(match.payoutCoins, 100);
    EXPECT_EQ(match.requiredPlayers, 4);
    EXPECT_EQ(match.firstPlayerInGame, 2);
    EXPECT_TRUE(match.offlineMode);
    // The checks below index into the list, so a wrong size has to stop the test first.
    ASSERT_EQ(match.opponents.size(), 2u);
    EXPECT_EQ(match.opponents[0].id, "B");
    EXPECT_EQ(match.opponents[0].name, "b");
    EXPECT_EQ(match.opponents[1].id, "C_BOT");
    EXPECT_EQ(match.opponents[1].avatar.name, "avatar/7");
    EXPECT_EQ(match.botDiceValues, (std::vector<int>{6, 1}));
    EXPECT_EQ(match.botDelays, (std::vector<float>{1.5f, 2.5f}));
}

}  // namespace
}  // namespace tavorin

namespace tavorin {
namespace {

TEST(TableChoice, APracticeTablesMatchPlaysForNothingWhileTheChoiceKeepsItsFee) {
    TableChoice table;
    table.type = MyGameType::FourPlayer;
    table.payoutCoins = 50;
    EXPECT_EQ(table.ForMatch().payoutCoins, 50);
    table.practice = true;
    // The flag acts while the match is made: the same table gives 50 before it and 0 after it, and
    // its own payoutCoins stays 50.
    EXPECT_EQ(table.ForMatch().payoutCoins, 0);
    EXPECT_EQ(table.ForMatch().type, MyGameType::FourPlayer);
    EXPECT_EQ(table.payoutCoins, 50);
}

}  // namespace
}  // namespace tavorin
