/*
 * Tests the two dialogs that answer a friend's message: the invitation to a private room and the
 * friend request. Both compete for one InvitationDialogSlot, which hands an invitation to the
 * dialog that started last. The room dialog acts only through the functions in its ports, so the
 * fixture counts those calls and collects the joined room names instead of running a match. The
 * friend request goes to a scripted backend, which answers when the test tells it to.
 */
#include "platform/Log.h"
#include "platform/NullRoomClient.h"
#include "platform/Preferences.h"
#include "platform/Screen.h"
#include "platform/sim/ManualClock.h"
#include "social/PhotonChatListener.h"
#include "social/PhotonChatListener2.h"
#include "tests/online/SocialFakes.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::ScriptedFriendsBackend;

class InvitationDialogsTest : public ::testing::Test {
protected:
    InvitationDialogsTest() { dialog.Start(); }

    ChatInvitation Invitation(int fee = 50) { return ChatInvitation{"asha-id", "Asha", fee, "room7"}; }

    ManualClock clock{1.0 / 20.0};
    MemoryLog log;
    MemoryPreferences preferences;
    NullRoomClient room{clock};
    // The slot must outlive the dialogs that use it, so it is declared before them.
    InvitationDialogSlot slot;
    Screen menu{"menu", clock, ElementSet::Lookup::CreateOnFirstUse};
    Screen match{"match", clock, ElementSet::Lookup::CreateOnFirstUse};
    ScriptedFriendsBackend backend;
    std::int64_t coins = 100;
    bool matchRunning = false;
    int matchesLeft = 0, notices = 0, marked = 0;
    std::vector<std::string> joined;
    // The functions read the fixture's members when they are called, so a test can change coins or
    // matchRunning after the dialog has been built and started.
    PhotonChatListener dialog{RoomInvitationPorts{
        menu, preferences, log, room, slot, [this] { return std::optional<std::int64_t>(coins); },
        [this] { ++notices; }, nullptr, [this] { ++marked; },
        [this](const std::string& name) { joined.push_back(name); }, nullptr, [this] { return matchRunning; },
        [this] { ++matchesLeft; }}};
};

TEST_F(InvitationDialogsTest, AcceptingDuringAMatchAsksFirstAndNeverLeavesSilently) {
    matchRunning = true;
    slot.Deliver(Invitation());
    menu.Button("InvitationAcceptButton").Click();
    EXPECT_TRUE(menu.Window("InvitationLeaveMatchDialog").IsVisible());
    EXPECT_EQ(matchesLeft, 0);
    EXPECT_TRUE(joined.empty());
    // The invitation is not yet marked as accepted while the question about the running match is
    // open.
    EXPECT_EQ(marked, 0);

    // Cancelling drops the invitation as well, which is why it is delivered again below.
    menu.Button("InvitationLeaveMatchCancelButton").Click();
    EXPECT_FALSE(menu.Window("InvitationLeaveMatchDialog").IsVisible());
    EXPECT_EQ(matchesLeft, 0);
    EXPECT_TRUE(joined.empty());

    slot.Deliver(Invitation());
    menu.Button("InvitationAcceptButton").Click();
    menu.Button("InvitationLeaveMatchConfirmButton").Click();
    // Confirming leaves the match once and then joins, with no second click on accept.
    EXPECT_EQ(matchesLeft, 1);
    EXPECT_EQ(joined, std::vector<std::string>{"room7"});
    EXPECT_EQ(marked, 1);
}

TEST_F(InvitationDialogsTest, TheCoinsAreCheckedBeforeTheMatchIsOffered) {
    matchRunning = true;
    // With 40 coins and a fee of 50 the notice comes first; otherwise the player could give up a
    // match for a room that cannot be paid for.
    coins = 40;
    slot.Deliver(Invitation(50));
    menu.Button("InvitationAcceptButton").Click();
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(menu.Window("InvitationLeaveMatchDialog").IsVisible());
    EXPECT_EQ(matchesLeft, 0);
    EXPECT_TRUE(joined.empty());
}

TEST_F(InvitationDialogsTest, ANewInvitationReplacesTheShownOne) {
    slot.Deliver(Invitation(50));
    slot.Deliver(ChatInvitation{"ravi-id", "Ravi", 70, "room9"});
    EXPECT_EQ(menu.Text("InvitationText").Text(), "Ravi invite you to private room.");
    EXPECT_EQ(menu.Text("InvitationFeeText").Text(), "70");
    EXPECT_FALSE(menu.Button("InvitationOkButton").IsVisible());
    menu.Button("InvitationAcceptButton").Click();
    // One entry only: the first invitation's room7 is gone and cannot be joined by the same click.
    EXPECT_EQ(joined, std::vector<std::string>{"room9"});
}

TEST_F(InvitationDialogsTest, WhileTheFriendRequestDialogHoldsTheSlotRoomInvitationsAreDropped) {
    {
        // The inner block ends this dialog's life before the checks that follow; its Start takes
        // the slot from the room dialog.
        PhotonChatListener2 requests(match, backend, log, &slot);
        requests.Start();
        slot.Deliver(Invitation());
        EXPECT_FALSE(menu.Window("InvitationDialog").IsVisible());
    }
    EXPECT_EQ(slot.Current(), nullptr) << "the slot forgets a dialog that went";
    // The slot does not go back to the earlier dialog by itself, so that one has to start again
    // before it receives anything.
    dialog.Start();
    slot.Deliver(Invitation());
    EXPECT_TRUE(menu.Window("InvitationDialog").IsVisible());
}

TEST_F(InvitationDialogsTest, AFriendRequestShowsTheAddedWindowAfterEitherAnswer) {
    PhotonChatListener2 requests(match, backend, log, &slot);
    requests.Start();
    match.Window("AddedFriendWindow").Hide();  // as the match screen starts
    requests.ShowFriendRequest("ravi-id", "Ravi");
    EXPECT_TRUE(match.Window("FriendRequestDialog").IsVisible());
    EXPECT_EQ(match.Text("FriendRequestText").Text(), "Ravi want to add you to Friends");
    match.Button("FriendRequestAcceptButton").Click();
    EXPECT_EQ(backend.added, std::vector<std::string>{"ravi-id"});
    // Accepting only sends the request; the window waits for the backend's reply.
    EXPECT_FALSE(match.Window("AddedFriendWindow").IsVisible());
    backend.Answer();
    EXPECT_TRUE(match.Window("AddedFriendWindow").IsVisible());
    EXPECT_TRUE(log.Contains("Added friend successfully"));

    // Hidden again, so that the next check cannot pass on the window left over from the first
    // request.
    match.Window("AddedFriendWindow").Hide();
    requests.ShowFriendRequest("ravi-id", "Ravi");
    match.Button("FriendRequestAcceptButton").Click();
    backend.Answer("The player is already your friend");
    EXPECT_TRUE(match.Window("AddedFriendWindow").IsVisible());
    EXPECT_TRUE(log.Contains("Error adding friend: The player is already your friend"));

    requests.ShowFriendRequest("kasim-id", "Kasim");
    match.Button("FriendRequestRejectButton").Click();
    EXPECT_FALSE(match.Window("FriendRequestDialog").IsVisible());
    // The two entries are Ravi's two accepted requests; Kasim's rejection adds none.
    EXPECT_EQ(backend.added.size(), 2u) << "rejecting asks nothing";
}

}  // namespace
}  // namespace tavorin
