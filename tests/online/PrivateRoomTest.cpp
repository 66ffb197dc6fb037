/*
 * Plays private rooms from start to finish with one to five simulated clients: an owner opens a
 * room at a fee, friends type its code, and the checks read the menus, the room and the running
 * match. CreatePrivate and TypeCode press the same buttons a player would, and RoomWatch records
 * what the room service reports to one client. Requests are answered on later steps, so a test
 * runs the table for a while between an action and the checks on it. Where a room must lack a
 * property the table screen would give it, the test calls CreateRoom directly.
 */
#include "OnlineTestSupport.h"

#include "ludo/LudoGameController.h"
#include "online/GameConfigurationController.h"
#include "rules/LudoRules.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::CountOf;
using testing::Services;
using testing::Tables;

// The creator opens a private room at `fee`; answers the code shown on its lobby screen.
std::string CreatePrivate(Services& s, OnlineClient& owner, int fee) {
    // The second of running time lets the service create the room before the code is read from the
    // lobby screen. On return the owner is alone in the room and waiting for friends.
    s.table.ChooseTable(owner, MyGameType::Private, MyGameMode::Classic, fee);
    s.table.RunFor(1);
    return owner.Menu().Text("RoomIDText").Text();
}

// Walks a friend from the table screen to the join request and returns before the service has
// answered, so the caller runs the table before looking at the outcome. It leaves the mode toggles
// alone; tests that need a certain mode on the friend's screen spell these steps out and set the
// toggle in between.
void TypeCode(OnlineClient& c, const std::string& code) {
    Tables(c).SelectTable(static_cast<int>(MyGameType::Private));
    c.Menu().Button("privateRoomJoin").Click();
    c.Menu().Entry("privateCodeInput").UserType(code);
    c.Menu().Button("privateCodeJoinButton").Click();
}

// What one client's room service tells it: who entered and left its room, and every room
// list of the lobby.
struct RoomWatch final : RoomListener {
    // Registers itself by reference, so the watched client has to outlive the watch. In the tests
    // the watch is a local declared after Services, and locals are destroyed in reverse order, so
    // the listener is removed while the client still exists.
    explicit RoomWatch(RoomClient& watched) : room(watched) { room.AddListener(*this); }
    ~RoomWatch() override { room.RemoveListener(*this); }
    void OnPlayerEnteredRoom(const RoomPlayer& player) override { entered.push_back(player.userId); }
    void OnPlayerLeftRoom(const RoomPlayer& player) override { left.push_back(player.userId); }
    // Every delivery is kept, not just the newest, so a room that was listed for a moment and then
    // vanished is still found by Listed.
    void OnRoomListUpdate(const std::vector<RoomInfo>& rooms) override { lists.push_back(rooms); }
    // Whether any list delivered so far named the room.
    bool Listed(const std::string& name) const {
        // Answers false when no list has arrived at all, so a check that a room is absent means
        // something only beside one that finds another room.
        return std::any_of(lists.begin(), lists.end(), [&](const std::vector<RoomInfo>& list) {
            return std::any_of(list.begin(), list.end(), [&](const RoomInfo& r) { return r.name == name; });
        });
    }

    RoomClient& room;
    std::vector<std::string> entered;
    std::vector<std::string> left;
    std::vector<std::vector<RoomInfo>> lists;
};

// True for empty text as well, which is why the test asserts the length of eight before it asks
// this.
bool IsDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

TEST(OnlinePrivateRoom, AFriendJoinsByTheCodeAndTheOwnerStartsTheMatch) {
    Services s;
    OnlineClient& owner = s.Player();
    OnlineClient& guest = s.Player();
    const std::string code = CreatePrivate(s, owner, 100);
    ASSERT_EQ(code.size(), 8u);
    EXPECT_TRUE(IsDigits(code));
    EXPECT_EQ(owner.tableChoice.privateRoomID, code);
    EXPECT_TRUE(owner.Menu().Window("RoomIDObject").IsVisible());
    // The owner cannot start alone. The same button is checked again after the friend has arrived,
    // and by then it must be enabled.
    EXPECT_FALSE(owner.Menu().Button("startButtonPrivate").IsInteractable());
    // The fee travels with the room as the text "100"; the friend's client turns it into the
    // number 100 in payoutCoins further down.
    EXPECT_EQ(owner.room->CurrentRoom()->Property("pc"), RoomProperty(std::string("100")));

    TypeCode(guest, code);
    s.table.RunFor(1);
    ASSERT_TRUE(guest.room->InRoom());
    // The friend picked no fee on its own screen, so this 100 can only have come from the room it
    // joined.
    EXPECT_EQ(guest.tableChoice.payoutCoins, 100);
    EXPECT_TRUE(guest.tableChoice.JoinedByID);
    EXPECT_FALSE(guest.Menu().Window("RoomIDObject").IsVisible());
    // Showing the code and inviting others is left to the owner: the friend sees neither the code
    // nor any of the three invite buttons.
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_FALSE(guest.Menu().Button("InviteToJoinButtons" + std::to_string(slot)).IsVisible()) << slot;
    }
    EXPECT_TRUE(owner.Menu().Button("startButtonPrivate").IsInteractable());
    EXPECT_TRUE(owner.Menu().Image("OppoAvatar0").IsVisible());

    owner.Menu().Button("startButtonPrivate").Click();
    ASSERT_TRUE(s.table.RunUntil([&] { return owner.InMatch() && guest.InMatch(); }, 10));
    // The match starts with the two people present. The seats nobody took stay out of it rather
    // than going to bots.
    EXPECT_EQ(owner.Match()->state().playerObjects.size(), 2u);
    EXPECT_EQ(CountOf(s.table, 0, "bot"), 0);
    ASSERT_TRUE(s.table.PlayToEnd()) << s.table.Error();
}

// The rule set is the owner's choice: a friend who joins by code plays it, whatever mode the
// friend's own table screen shows, so both boards run the same rules.
TEST(OnlinePrivateRoom, TheFriendPlaysTheRuleSetTheOwnerChose) {
    struct Case {
        MyGameMode owners;
        MyGameMode friendsScreen;
    };
    // In each pair the two modes differ, so a friend who kept the mode of its own screen would
    // fail the check after joining.
    for (const Case c : {Case{MyGameMode::Master, MyGameMode::Classic}, Case{MyGameMode::Quick, MyGameMode::Master},
                         Case{MyGameMode::Classic, MyGameMode::Quick}}) {
        const std::string label = std::string(ToString(c.owners)) + " / " + ToString(c.friendsScreen);
        Services s;
        OnlineClient& owner = s.Player();
        OnlineClient& guest = s.Player();
        s.table.ChooseTable(owner, MyGameType::Private, c.owners, 10);
        s.table.RunFor(1);
        const std::string code = owner.Menu().Text("RoomIDText").Text();
        Tables(guest).SelectTable(static_cast<int>(MyGameType::Private));
        const auto& modes = GameConfigurationController::modes;
        // The toggles are numbered by position in the modes list, so the index is looked up
        // instead of written down. A mode at position 1, for example, belongs to "Toggles1".
        const auto toggle = std::find(modes.begin(), modes.end(), c.friendsScreen) - modes.begin();
        guest.Menu().Toggle("Toggles" + std::to_string(toggle)).UserSet(true);
        // Makes sure the friend really showed another mode before joining; without this, the later
        // match with the owner's mode would prove nothing.
        ASSERT_EQ(guest.tableChoice.mode, c.friendsScreen) << label;
        guest.Menu().Button("privateRoomJoin").Click();
        guest.Menu().Entry("privateCodeInput").UserType(code);
        guest.Menu().Button("privateCodeJoinButton").Click();
        s.table.RunFor(1);
        ASSERT_TRUE(guest.room->InRoom()) << label;
        EXPECT_STREQ(ToString(guest.tableChoice.mode), ToString(c.owners)) << label;

        owner.Menu().Button("startButtonPrivate").Click();
        ASSERT_TRUE(s.table.RunUntil([&] { return owner.InMatch() && guest.InMatch(); }, 10)) << label;
        for (OnlineClient* p : {&owner, &guest}) {
            // Reads the rules from the running game on both clients, since the right mode on the
            // table screen does not by itself show that the board was built with it.
            const rules::RuleSet& rules = p->Match()->game().Rules();
            const rules::RuleSet expected = rules::RuleSet::ForMode(c.owners);
            EXPECT_STREQ(ToString(rules.mode), ToString(expected.mode)) << label;
            EXPECT_EQ(rules.homeLock, expected.homeLock) << label;
            EXPECT_EQ(rules.joints, expected.joints) << label;
        }
        // With the home lock a match can also stall for good (every pawn waiting before a
        // closed home column); what must hold is that both boards stay equal until then.
        s.table.PlayToEnd(3600);
        EXPECT_EQ(s.table.DivergedAtMove(), 0) << label << ": " << s.table.Error();
        // Boards on which nothing moved would be equal too, so more than ten moves must have been
        // compared for the result above to count.
        EXPECT_GT(s.table.MovesCompared(), 10) << label;
    }
}

TEST(OnlinePrivateRoom, ARoomThatNamesNoRuleSetLeavesTheFriendWithTheScreensMode) {
    Services s;
    OnlineClient& other = s.Player();
    OnlineClient& guest = s.Player();
    // Creates the room past the table screen so that it carries a fee and no rule set. The fee is
    // still needed, because a room without one turns the friend away.
    other.tableChoice.type = MyGameType::Private;
    RoomOptions options;
    options.maxPlayers = 4;
    options.lobbyProperties = {"pc"};
    options.customProperties = {{"pc", std::string("10")}};
    other.room->CreateRoom(std::string("12345678"), options);
    s.table.RunFor(1);
    Tables(guest).SelectTable(static_cast<int>(MyGameType::Private));
    guest.Menu().Toggle("Toggles1").UserSet(true);  // Quick
    guest.Menu().Button("privateRoomJoin").Click();
    guest.Menu().Entry("privateCodeInput").UserType("12345678");
    guest.Menu().Button("privateCodeJoinButton").Click();
    s.table.RunFor(1);
    ASSERT_TRUE(guest.room->InRoom());
    EXPECT_STREQ(ToString(guest.tableChoice.mode), "Quick");
}

// The fee is read from the room as joined. A guest whose coins do not cover it leaves again
// at once and sees the not-enough-coins dialog; the owner sees the guest arrive and leave,
// and its lobby is as it was.
TEST(OnlinePrivateRoom, JoiningNeedsCoinsThatCoverTheRoomsFee) {
    struct Case {
        int fee;
        int guestCoins;
        bool joins;
    };
    // The first two cases stand on either side of the limit: 100 coins cover a fee of 100, 99 do
    // not. The third takes a player who is well short at a smaller fee.
    for (const Case c : {Case{100, 100, true}, Case{100, 99, false}, Case{10, 5, false}}) {
        Services s;
        OnlineClient& owner = s.Player();
        OnlineClient& guest = s.Player(c.guestCoins);
        const std::string code = CreatePrivate(s, owner, c.fee);
        // The watch begins once the owner's room exists, so both of its lists hold just the
        // friend's coming and going.
        RoomWatch watch(*owner.room);
        TypeCode(guest, code);
        s.table.RunFor(1);
        const std::string& id = guest.manager->PlayFabId;
        EXPECT_EQ(guest.room->InRoom(), c.joins) << c.guestCoins;
        // The fee is stored even when the friend is turned away, because it has to be read from
        // the room before the coins can be compared with it.
        EXPECT_EQ(guest.tableChoice.payoutCoins, c.fee) << c.guestCoins;
        EXPECT_FALSE(guest.Menu().Window("EnterPrivateCodeDialog").IsVisible()) << c.guestCoins;
        EXPECT_EQ(guest.Menu().Window("dialog").IsVisible(), !c.joins) << c.guestCoins;
        EXPECT_EQ(guest.Menu().Window("matchPlayersCanvas").IsVisible(), c.joins) << c.guestCoins;
        EXPECT_EQ(owner.room->CurrentRoom()->PlayerCount(), c.joins ? 2 : 1);
        // The refused friend is in this list as well: it was in the room for a moment, and only
        // then did its client learn the fee. The two outcomes differ in the list of those who
        // left.
        EXPECT_EQ(watch.entered, std::vector<std::string>{id}) << c.guestCoins;
        EXPECT_EQ(watch.left, c.joins ? std::vector<std::string>{} : std::vector<std::string>{id}) << c.guestCoins;
        // A refused friend must leave no trace with the owner: slot 0 is empty again, the count is
        // back from 2 to 1, the avatar is hidden and the start button is disabled.
        EXPECT_EQ(owner.tableChoice.opponentsIDs[0], c.joins ? id : "") << c.guestCoins;
        EXPECT_EQ(owner.tableChoice.currentPlayersCount, c.joins ? 2 : 1) << c.guestCoins;
        EXPECT_EQ(owner.Menu().Image("OppoAvatar0").IsVisible(), c.joins) << c.guestCoins;
        EXPECT_EQ(owner.Menu().Button("startButtonPrivate").IsInteractable(), c.joins) << c.guestCoins;
    }
}

// The lobby's room lists never name a private room, from its creation to its match; public
// rooms they do list. Joining by the code needs no list.
TEST(OnlinePrivateRoom, APrivateRoomIsNeverInARoomList) {
    Services s;
    OnlineClient& watcher = s.Player();
    // The watch starts before any room is opened, so it also catches the list updates that the
    // creation of the private room might cause.
    RoomWatch lobby(*watcher.room);
    OnlineClient& owner = s.Player();
    OnlineClient& guest = s.Player();
    // With 5 coins against a fee of 10 this player enters and leaves again, which puts one more
    // change of the room in the watched period.
    OnlineClient& poor = s.Player(5);
    OnlineClient& other = s.Player();
    const std::string code = CreatePrivate(s, owner, 10);
    EXPECT_FALSE(owner.room->CurrentRoom()->isVisible);
    TypeCode(poor, code);
    s.table.RunFor(1);
    TypeCode(guest, code);
    s.table.RunFor(1);
    ASSERT_TRUE(guest.room->InRoom());
    // An ordinary table opened beside the private one. Finding it in the lists proves that the
    // watcher was receiving them, so the absence of the code is a real result.
    s.table.ChooseTable(other, MyGameType::TwoPlayer, MyGameMode::Classic, 10);
    s.table.RunFor(1);
    const std::string publicRoom = other.room->CurrentRoom()->name;
    owner.Menu().Button("startButtonPrivate").Click();
    ASSERT_TRUE(s.table.RunUntil([&] { return owner.InMatch() && guest.InMatch(); }, 10));
    EXPECT_TRUE(watcher.room->InLobby());
    EXPECT_TRUE(lobby.Listed(publicRoom));
    EXPECT_FALSE(lobby.Listed(code));
    // Looks at the lists these clients hold now, in addition to the updates recorded along the
    // way.
    for (OnlineClient* c : {&watcher, &poor}) {
        for (const RoomInfo& r : c->room->RoomList()) EXPECT_NE(r.name, code);
    }
}

TEST(OnlinePrivateRoom, ARoomWithoutFeeCannotBeJoinedByCode) {
    Services s;
    OnlineClient& other = s.Player();
    // A million coins rule out a real shortage. The missing fee is read as kUnaffordableFee, so
    // even this player gets the dialog and is out of the room again.
    OnlineClient& guest = s.Player(1000000);
    other.tableChoice.type = MyGameType::Private;
    RoomOptions options;
    options.maxPlayers = 4;
    other.room->CreateRoom(std::string("12345678"), options);
    s.table.RunFor(1);
    TypeCode(guest, "12345678");
    s.table.RunFor(1);
    EXPECT_EQ(guest.tableChoice.payoutCoins, PlayFabManager::kUnaffordableFee);
    EXPECT_FALSE(guest.room->InRoom());
    EXPECT_TRUE(guest.Menu().Window("dialog").IsVisible());
}

TEST(OnlinePrivateRoom, ACodeMustHaveEightCharactersAndNameARoom) {
    Services s;
    OnlineClient& owner = s.Player();
    OnlineClient& guest = s.Player();
    const std::string code = CreatePrivate(s, owner, 10);
    Tables(guest).SelectTable(static_cast<int>(MyGameType::Private));
    guest.Menu().Button("privateRoomJoin").Click();
    // Seven of the eight characters: the button stays disabled, the hint is visible, and Click
    // answers false because the press has no effect.
    guest.Menu().Entry("privateCodeInput").UserType(code.substr(0, 7));
    EXPECT_FALSE(guest.Menu().Button("privateCodeJoinButton").IsInteractable());
    EXPECT_TRUE(guest.Menu().Text("confirmationText").IsVisible());
    EXPECT_FALSE(guest.Menu().Button("privateCodeJoinButton").Click());
    // A longer text enables the button but names no existing room, so this request does go out and
    // the failure comes from the service.
    guest.Menu().Entry("privateCodeInput").UserType(code + "0");
    EXPECT_TRUE(guest.Menu().Button("privateCodeJoinButton").IsInteractable());
    EXPECT_TRUE(guest.Menu().Button("privateCodeJoinButton").Click());
    // The service answers on a later step.
    EXPECT_FALSE(guest.Menu().Window("failedDialog").IsVisible());
    s.table.RunFor(1);
    EXPECT_TRUE(guest.Menu().Window("failedDialog").IsVisible());
    // The code dialog stays open behind the error, and the client has neither entered the waiting
    // screen nor begun to gather players.
    EXPECT_TRUE(guest.Menu().Window("EnterPrivateCodeDialog").IsVisible());
    EXPECT_FALSE(guest.Menu().Window("matchPlayersCanvas").IsVisible());
    EXPECT_FALSE(guest.room->InRoom());
    EXPECT_FALSE(guest.manager->Gathering());
}

TEST(OnlinePrivateRoom, TheOwnerLeavingSendsEveryoneElseBackWithRoomClosed) {
    Services s;
    OnlineClient& owner = s.Player();
    OnlineClient& g1 = s.Player();
    OnlineClient& g2 = s.Player();
    const std::string code = CreatePrivate(s, owner, 10);
    TypeCode(g1, code);
    // The pause lets the first friend's join finish before the second one types, so the two do not
    // arrive together.
    s.table.RunFor(0.5);
    TypeCode(g2, code);
    s.table.RunFor(1);
    // Both friends must be inside before the owner leaves, or there would be nobody to send back.
    ASSERT_EQ(owner.room->CurrentRoom()->PlayerCount(), 3);
    owner.Menu().Button("CancelButton").Click();
    s.table.RunFor(1);
    for (OnlineClient* g : {&g1, &g2}) {
        EXPECT_FALSE(g->room->InRoom());
        EXPECT_TRUE(g->Menu().Window("FailedToJoinRoomWindow").IsVisible());
        EXPECT_EQ(g->Menu().Text("FailedToJoinRoomText").Text(), "Room closed");
        EXPECT_FALSE(g->Menu().Window("matchPlayersCanvas").IsVisible());
        // Two people are still there when the owner goes, yet the room is not handed to one of
        // them: both land on the table screen without a match.
        EXPECT_TRUE(g->Menu().Window("GameConfiguration").IsVisible());
        EXPECT_FALSE(g->InMatch());
    }
}

TEST(OnlinePrivateRoom, APrivateRoomNeverGetsBots) {
    Services s;
    OnlineClient& owner = s.Player();
    CreatePrivate(s, owner, 10);
    // A public four-player table with one person in it gets its match within this time, as the bot
    // seat test in ProfileAndSignInTest.cpp shows, so a minute is long enough for bots to turn up.
    s.table.RunFor(60);
    EXPECT_EQ(CountOf(s.table, 0, "bot"), 0);
    EXPECT_FALSE(owner.InMatch());
    EXPECT_TRUE(owner.room->CurrentRoom()->isOpen);
}

TEST(OnlinePrivateRoom, TheSharedTextHoldsTheCodeAsShown) {
    Services s;
    OnlineClient& owner = s.Player();
    const std::string code = CreatePrivate(s, owner, 10);
    owner.Menu().Button("ShareCodeButton").Click();
    ASSERT_EQ(owner.shared.size(), 1u);
    // The line breaks right after the code are part of the check, so nothing may be stuck to the
    // end of the digits.
    EXPECT_TRUE(owner.shared[0].starts_with("Join me in Tavorin. My PRIVATE ROOM CODE is: " + code + "\n\n"));
    EXPECT_NE(owner.shared[0].find("Download Tavorin from:"), std::string::npos);
}

}  // namespace
}  // namespace tavorin

namespace tavorin::testing {
namespace {

// Two people of a private room play its match to the end whatever the room service's timing
// and however long each of them thinks: the owner's roll, its move and the hand-over after it
// reach the friend late and at once, while the friend's board is still showing the move
// before, and the turn still goes from one to the other.
TEST(OnlinePrivateRoom, TheMatchGoesFromTurnToTurnToItsEndWhateverTheDeliveryAndThinkTimes) {
    struct Case {
        double hold;  // how long the room service holds a burst for each client
        double ownersThink;
        double friendsThink;
    };
    // The cases run from no hold at all, through a hold longer than both think times, to one slow
    // player on either side. With two seeds each, that makes eight matches.
    for (const Case c : {Case{0, 0.05, 0.05}, Case{0.3, 0.05, 0.05}, Case{0.05, 0.05, 1.5}, Case{0.5, 1.0, 0.05}}) {
        for (const std::uint64_t seed : {1, 2}) {
            const std::string label = "hold " + std::to_string(c.hold) + ", think " + std::to_string(c.ownersThink) +
                                      " / " + std::to_string(c.friendsThink) + ", seed " + std::to_string(seed);
            Services s(seed);
            // Set before the clients are made, so joining and starting run under the same delay as
            // the match.
            s.burstHold = c.hold;
            OnlineClient& owner = s.Player();
            OnlineClient& guest = s.Player();
            owner.player.SetThinking({c.ownersThink, c.ownersThink});
            guest.player.SetThinking({c.friendsThink, c.friendsThink});
            // The inner call finishes first, so the owner's room exists and its code is known
            // before the friend types. The second that follows is longer than the largest hold of
            // 0.5.
            TypeCode(guest, CreatePrivate(s, owner, 10));
            s.table.RunFor(1);
            ASSERT_TRUE(guest.room->InRoom()) << label;
            owner.Menu().Button("startButtonPrivate").Click();
            ASSERT_TRUE(s.table.RunUntil([&] { return owner.InMatch() && guest.InMatch(); }, 10)) << label;
            ASSERT_TRUE(s.table.PlayToEnd(3000)) << label << ": " << s.table.Error();
            EXPECT_GT(s.table.MovesCompared(), 10) << label;
            std::vector<std::string> placings[2];
            for (OnlineClient* p : {&owner, &guest}) {
                // The comparison serves as the index: false is 0 for the owner, true is 1 for the
                // friend.
                for (const auto& seat : p->Match()->playersFinished) placings[p == &guest].push_back(seat->id);
            }
            // Two empty lists would be equal too, so the owner's must hold both players before the
            // comparison says anything about the order of finishing.
            EXPECT_EQ(placings[0].size(), 2u) << label;
            EXPECT_EQ(placings[0], placings[1]) << label;
        }
    }
}

}  // namespace
}  // namespace tavorin::testing
