/*
 * Follows private-room invitations between complete clients, from the dialog to the room that is
 * joined. The earlier tests put the invitation straight into the guest's slot, which lets them
 * announce a fee that differs from the room's; the last two send it through the presence service.
 * Two fees matter on the way: the announced one is shown and checked on accepting, and the room's
 * own decides once the guest is inside. Each step needs table time to take effect, hence the
 * RunFor calls between an action and its checks.
 */
#include "OnlineTestSupport.h"

#include "config/StaticStrings.h"
#include "social/ChatSession.h"
#include "social/FacebookFriendsMenu.h"
#include "social/InvitationDialog.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::Services;

// The creator opens a private room at `fee`; answers the code shown on its lobby screen.
std::string CreatePrivate(Services& s, OnlineClient& owner, int fee) {
    s.table.ChooseTable(owner, MyGameType::Private, MyGameMode::Classic, fee);
    // The room is created through the room service, so the code can be read only after some time
    // has passed.
    s.table.RunFor(1);
    return owner.Menu().Text("RoomIDText").Text();
}

// An invitation as the chat session hands it on, from `sender` announcing `fee`.
void Invite(OnlineClient& to, const OnlineClient& sender, int fee, const std::string& room) {
    // Goes past the chat session, so these tests work without the presence service; the sender's
    // name is always "Asha".
    to.manager->invitationSlot().Deliver(ChatInvitation{sender.manager->PlayFabId, "Asha", fee, room});
}

TEST(OnlineInvitation, AcceptingOutsideARoomJoinsAtOnceWithTheRoomsOwnFee) {
    Services s;
    OnlineClient& owner = s.Player();
    OnlineClient& guest = s.Player();
    const std::string code = CreatePrivate(s, owner, 100);
    const MyGameType before = guest.tableChoice.type;

    // The message announces 5; the room says 100.
    Invite(guest, owner, 5, code);
    Screen& menu = guest.Menu();
    ASSERT_TRUE(menu.Window("InvitationDialog").IsVisible());
    EXPECT_EQ(menu.Text("InvitationText").Text(), "Asha invite you to private room.");
    EXPECT_EQ(menu.Text("InvitationFeeText").Text(), "5");
    EXPECT_EQ(guest.tableChoice.type, before) << "nothing is set before the answer";
    // An invitation that is only shown must leave the guest's own table choice alone, since it may
    // still be rejected.
    EXPECT_FALSE(guest.tableChoice.JoinedByID);

    menu.Button("InvitationAcceptButton").Click();
    s.table.RunFor(1);
    ASSERT_TRUE(guest.room->InRoom());
    EXPECT_EQ(guest.room->CurrentRoom()->name, code);
    // The fee of 5 from the message has been replaced by the room's 100.
    EXPECT_EQ(guest.tableChoice.payoutCoins, 100);
    EXPECT_EQ(guest.tableChoice.type, MyGameType::Private);
    EXPECT_TRUE(guest.tableChoice.JoinedByID);
    EXPECT_TRUE(menu.Window("matchPlayersCanvas").IsVisible());
    // The guest's arrival is what lets the owner start the private match.
    EXPECT_TRUE(owner.Menu().Button("startButtonPrivate").IsInteractable());
}

TEST(OnlineInvitation, RejectingKeepsTheRoomAndAcceptingLeavesItFirst) {
    Services s;
    OnlineClient& owner = s.Player();
    OnlineClient& guest = s.Player();
    const std::string code = CreatePrivate(s, owner, 50);
    // The guest now sits in a room of its own, so accepting has to leave one room before it can
    // join the other.
    const std::string own = CreatePrivate(s, guest, 20);
    ASSERT_EQ(guest.room->CurrentRoom()->name, own);

    Invite(guest, owner, 50, code);
    guest.Menu().Button("InvitationRejectButton").Click();
    s.table.RunFor(1);
    ASSERT_TRUE(guest.room->InRoom());
    EXPECT_EQ(guest.room->CurrentRoom()->name, own);
    EXPECT_FALSE(guest.tableChoice.JoinedByID);

    Invite(guest, owner, 50, code);
    guest.Menu().Button("InvitationAcceptButton").Click();
    // Leaving and joining are two steps with the room service, so this wait is longer than the one
    // after the rejection.
    s.table.RunFor(2);
    ASSERT_TRUE(guest.room->InRoom());
    EXPECT_EQ(guest.room->CurrentRoom()->name, code);
    EXPECT_EQ(guest.tableChoice.payoutCoins, 50);
    EXPECT_TRUE(guest.log.Contains("Trying to join room: " + code));
}

TEST(OnlineInvitation, TooFewCoinsShowTheNoticeAndLeaveNothing) {
    Services s;
    OnlineClient& owner = s.Player();
    OnlineClient& guest = s.Player(40);
    const std::string code = CreatePrivate(s, owner, 50);
    // The guest's own room costs nothing, so 40 coins are enough for it but not for the
    // invitation's 50.
    const std::string own = CreatePrivate(s, guest, 0);

    Invite(guest, owner, 50, code);
    guest.Menu().Button("InvitationAcceptButton").Click();
    s.table.RunFor(1);
    EXPECT_TRUE(guest.Menu().Window("dialog").IsVisible());
    // The coins are checked before the room is left, so a refused invitation does not cost the
    // guest its place.
    ASSERT_TRUE(guest.room->InRoom());
    EXPECT_EQ(guest.room->CurrentRoom()->name, own);
}

TEST(OnlineInvitation, AnAnnouncedFeeBelowTheRoomsOwnCannotBuyAPlace) {
    Services s;
    OnlineClient& owner = s.Player();
    OnlineClient& guest = s.Player(40);
    const std::string code = CreatePrivate(s, owner, 100);
    // The announced 10 is within the guest's 40 coins, so the check on accepting passes. Only
    // inside the room does the real fee of 100 appear, and the guest has to go again.
    Invite(guest, owner, 10, code);
    guest.Menu().Button("InvitationAcceptButton").Click();
    s.table.RunFor(2);
    EXPECT_FALSE(guest.room->InRoom()) << "the room is left again: its own fee is 100";
    EXPECT_TRUE(guest.Menu().Window("dialog").IsVisible());
}

TEST(OnlineInvitation, SwitchedOffInvitationsShowNothing) {
    Services s;
    OnlineClient& owner = s.Player();
    OnlineClient& guest = s.Player();
    const std::string code = CreatePrivate(s, owner, 50);
    // The stored value works in reverse: 1 switches invitations off. It is set before the delivery
    // because it decides whether the dialog opens at all.
    guest.preferences.SetInt(StaticStrings::PrivateRoomKey, 1);
    Invite(guest, owner, 50, code);
    EXPECT_FALSE(guest.Menu().Window("InvitationDialog").IsVisible());
    EXPECT_TRUE(guest.log.Contains("Invitations OFF"));
}

// Two complete clients over the in-process presence service: the owner's invitation from the
// friends list reaches the guest's dialog with the owner's name and his room's fee, and the
// guest plays at that room; statuses follow sign-in and sign-out.
TEST(OnlineInvitation, AnInvitationTravelsThroughThePresenceServiceAndStatusesFollowTheSessions) {
    Services s;
    // Set before the players are made, so that both get a chat session.
    s.chat = true;
    OnlineClient& owner = s.Player();
    OnlineClient& guest = s.Player();
    s.table.RunFor(1);
    ASSERT_NE(owner.manager->chat().client(), nullptr);
    ASSERT_TRUE(owner.manager->chat().client()->IsConnected());
    const std::string guestId = guest.manager->PlayFabId;

    // The owner hears of a friend's status only after registering the id.
    owner.manager->chat().RegisterFriends({guestId});
    s.table.RunFor(0.5);
    // Each entry is an id and a status as text: "2" is online and "0", further down, is offline.
    const std::vector<std::vector<std::string>> online{{guestId, "2"}};
    EXPECT_EQ(owner.client.playerSession().friendsStatuses, online);

    const std::string code = CreatePrivate(s, owner, 100);
    ASSERT_NE(owner.app->Friends(), nullptr);
    // The room has to be open first, because the invitation takes its fee and code from it.
    owner.app->Friends()->ChallengeFriend(guestId);
    s.table.RunFor(0.5);
    Screen& menu = guest.Menu();
    ASSERT_TRUE(menu.Window("InvitationDialog").IsVisible());
    EXPECT_EQ(menu.Text("InvitationText").Text(),
              owner.client.playerSession().nameMy.value_or("?") + " invite you to private room.");
    EXPECT_EQ(menu.Text("InvitationFeeText").Text(), "100");
    menu.Button("InvitationAcceptButton").Click();
    s.table.RunFor(1);
    ASSERT_TRUE(guest.room->InRoom());
    EXPECT_EQ(guest.room->CurrentRoom()->name, code);
    EXPECT_EQ(guest.tableChoice.payoutCoins, 100);

    // The guest signs out: his session goes and the owner sees him offline.
    guest.manager->SignOut();
    s.table.RunFor(0.5);
    EXPECT_FALSE(guest.manager->chat().Running());
    EXPECT_EQ(guest.manager->chat().client(), nullptr);
    const std::vector<std::vector<std::string>> offline{{guestId, "0"}};
    // Still one entry: the new status replaces the friend's old one and is not added behind it.
    EXPECT_EQ(owner.client.playerSession().friendsStatuses, offline);
}

TEST(OnlineInvitation, TheLobbysInviteButtonsOpenTheFriendsListWhoseInviteReachesTheFriend) {
    Services s;
    s.chat = true;
    OnlineClient& owner = s.Player();
    OnlineClient& guest = s.Player();
    s.table.RunFor(1);
    const std::string guestId = guest.manager->PlayFabId;
    bool added = false;
    // The list is read from the backend when it opens, so the friendship must be stored before the
    // lobby's button is clicked.
    owner.backend->AddFriend(guestId, [&] { added = true; }, nullptr);
    s.table.RunFor(0.5);
    ASSERT_TRUE(added);

    CreatePrivate(s, owner, 50);
    ASSERT_TRUE(owner.Menu().Button("InviteToJoinButtons0").IsVisible());
    WindowElement& panel = owner.Menu().Window("FriendsPanel");
    // Hidden by hand first, so that seeing it afterwards proves that the button opened it.
    panel.Hide();
    owner.Menu().Button("InviteToJoinButtons0").Click();
    s.table.RunFor(0.5);
    EXPECT_TRUE(owner.Menu().Window("FriendsPanel").IsVisible());
    const auto& rows = owner.app->Friends()->friendsObjects();
    // Stops the test here if the list is empty, as the lines below index the first row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].playfabID, guestId);
    // The row's invite button sends the invitation through the presence service.
    rows[0].Row().Button("InviteFriendButton").Click();
    s.table.RunFor(0.5);
    EXPECT_TRUE(guest.Menu().Window("InvitationDialog").IsVisible());
    // The fee of the owner's room has come through the row's button, the chat session and the
    // presence service to the guest's dialog.
    EXPECT_EQ(guest.Menu().Text("InvitationFeeText").Text(), "50");
}

}  // namespace
}  // namespace tavorin
