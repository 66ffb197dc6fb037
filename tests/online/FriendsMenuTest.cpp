/*
 * Drives the friends menu through a simulated screen, with a scripted friends backend, chat and
 * HTTP client in place of the services. A friend travels in two replies: the list creates the
 * rows, and the records that follow give them their names and pictures, so a test flushes the
 * backend twice to see a finished row. Chat reports and downloads move only when the clock is
 * advanced. The tests read the result back from the screen's elements, the log and what the fakes
 * recorded.
 */
#include "accounts/PlayerSession.h"
#include "tests/online/SocialFakes.h"
#include "platform/Log.h"
#include "platform/Screen.h"
#include "platform/sim/CannedHttpClient.h"
#include "platform/sim/ManualClock.h"
#include "social/ChatSession.h"
#include "social/FacebookFriendsMenu.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::ChatScript;
using testing::ScriptedFriendsBackend;

// Each test gets a fresh menu on an empty screen, with the chat session already connected.
class FriendsMenuTest : public ::testing::Test {
protected:
    // The order counts: the chat session is started, the script accepts it, and the clock runs so
    // that the session learns of it before the menu starts.
    FriendsMenuTest() {
        chat.Start("me", "realtime-token");
        script.Accept();
        clock.Advance(0.2);
        menu.Start();
    }
    // The list of (id, display name, record name) opened and every reply given.
    void Open(const std::vector<std::pair<std::string, std::string>>& friends) {
        // Only the list is cleared; records given by an earlier call stay in the backend.
        backend.friends.clear();
        for (const auto& [id, name] : friends) {
            backend.friends.push_back({id, "display-" + id});
            // A friend with an empty name gets no record at all, so the menu receives an error for
            // that id and the row stays hidden.
            if (!name.empty()) backend.records[id] = ScriptedFriendsBackend::Record(name);
        }
        menu.GetPlayfabFriends();
        backend.Flush();  // the list
        // The record requests are made only when the list has arrived, which is why one flush
        // cannot deliver both.
        backend.Flush();  // the friends' records
    }
    // Rows are addressed by their place in the friends list, and hidden rows keep their place: a
    // filter or a removal does not shift the later ones.
    ListRow& Row(std::size_t i) { return screen.List("FriendsList").Row(i); }
    bool RowShown(std::size_t i) { return Row(i).Window("FriendRow").IsVisible(); }
    std::vector<std::string> ShownNames() {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < screen.List("FriendsList").RowCount(); ++i) {
            if (RowShown(i)) names.push_back(Row(i).Text("FriendName").Text());
        }
        return names;
    }

    // The menu and the chat session are built from references to the members above them, so those
    // must be declared first; they are then also destroyed last.
    ManualClock clock{1.0 / 20.0};
    MemoryLog log;
    PlayerSession player;
    ChatScript script;
    ChatSession chat{ChatSessionPorts{player, clock, log, script.Factory(), "chat-app", "1.4"}};
    ScriptedFriendsBackend backend;
    CannedHttpClient http{clock};
    Screen screen{"menu", clock, ElementSet::Lookup::CreateOnFirstUse};
    // The function in the ports answers for the open private room: fee 50 and room name room7, in
    // the form the invitation text carries them.
    FacebookFriendsMenu menu{FriendsMenuPorts{screen, backend, player, log, &chat, &http,
                                              [] { return std::string("50;room7"); }, nullptr}};
};

TEST_F(FriendsMenuTest, RowsAreReadByTheFriendsIdAndShowOnlyOnceNamed) {
    const std::string twenty = "Abcdefghijklmnopqrst";
    // Four cases in one list: a name that just fits, a record with an empty name, no record at
    // all, and a name that is too long.
    backend.friends = {{"id-asha", "display-asha"}, {"id-anon", "display-anon"}, {"id-gone", "display-gone"},
                       {"id-long", "display-long"}};
    backend.records["id-asha"] = ScriptedFriendsBackend::Record(twenty);
    backend.records["id-anon"] = ScriptedFriendsBackend::Record("");  // a record without a name
    backend.records["id-long"] = ScriptedFriendsBackend::Record("Abcdefghijklmnopqrstuvwxy");
    menu.GetPlayfabFriends();
    backend.Flush();
    EXPECT_TRUE(screen.Window("FriendsPanel").IsVisible());
    ASSERT_EQ(screen.List("FriendsList").RowCount(), 4u);
    // The rows exist after the first reply, but a row without a name is not shown.
    EXPECT_FALSE(RowShown(0)) << "no name yet";
    backend.Flush();
    EXPECT_EQ(backend.dataAsked, (std::vector<std::string>{"id-asha", "id-anon", "id-gone", "id-long"}));
    EXPECT_TRUE(RowShown(0));
    EXPECT_EQ(Row(0).Text("FriendName").Text(), twenty) << "twenty characters fit whole";
    EXPECT_FALSE(RowShown(1));
    EXPECT_FALSE(RowShown(2));
    EXPECT_TRUE(log.Contains("Data updated error no such player id-gone"));
    // The record's name has 25 letters; the row keeps the first 20 and adds three dots.
    EXPECT_EQ(Row(3).Text("FriendName").Text(), "Abcdefghijklmnopqrst...");
    EXPECT_EQ(Row(0).Image("FriendAvatar").Image().name, "avatar/3");
    const std::vector<std::string> ids{"id-asha", "id-anon", "id-gone", "id-long"};
    // The ids watched for status include the friends whose rows stay hidden, in the order of the
    // list.
    EXPECT_EQ(player.friendsIDForStatus, ids);
    ASSERT_FALSE(script.registered.empty());
    EXPECT_EQ(script.registered.back(), ids);
}

TEST_F(FriendsMenuTest, FilterIsACaseInsensitiveContains) {
    Open({{"a", "asha"}, {"k", "Kasim"}, {"r", "Ravi"}, {"n", ""}});
    struct Case {
        const char* filter;
        std::vector<std::string> shown;
    };
    // The cases run one after another on the same rows, so each filter must also undo the one
    // before: "zz" hides everybody and "" brings three back. "AS" finds asha at the start and
    // Kasim in the middle. The friend without a name stays hidden even under the empty filter.
    for (const Case& c : std::vector<Case>{{"AS", {"asha", "Kasim"}},
                                           {"v", {"Ravi"}},
                                           {"zz", {}},
                                           {"", {"asha", "Kasim", "Ravi"}}}) {
        SCOPED_TRACE(c.filter);
        screen.Entry("FriendsFilterInput").UserType(c.filter);
        EXPECT_EQ(ShownNames(), c.shown);
    }
}

TEST_F(FriendsMenuTest, OnlyOfflineAndOnlineChangeTheStatusLook) {
    Open({{"a", "asha"}, {"r", "Ravi"}});
    // The text a row has before any report is kept, to tell an untouched row from a changed one.
    const std::string templateText = Row(0).Text("StatusIndicatorText").Text();
    // A report is only queued here; advancing the clock lets the chat session pass it on to the
    // row.
    script.reports.push_back([](ChatListener& l) { l.OnChatStatusUpdate("a", chat_status::kAway, false, ""); });
    clock.Advance(0.1);
    EXPECT_EQ(Row(0).Text("StatusIndicatorText").Text(), templateText);
    script.reports.push_back([](ChatListener& l) { l.OnChatStatusUpdate("a", chat_status::kOnline, false, ""); });
    clock.Advance(0.1);
    EXPECT_EQ(Row(0).Text("StatusIndicatorText").Text(), "Online");
    EXPECT_EQ(Row(0).Image("StatusIndicator").Tint(), PlayFabFriendScript::kOnlineTint);
    script.reports.push_back([](ChatListener& l) { l.OnChatStatusUpdate("a", chat_status::kOffline, false, ""); });
    clock.Advance(0.1);
    EXPECT_EQ(Row(0).Text("StatusIndicatorText").Text(), "Offline");
    EXPECT_EQ(Row(0).Image("StatusIndicator").Tint(), PlayFabFriendScript::kOfflineTint);
    // The reports name friend "a", so the row is found by id and Ravi's keeps its first look.
    EXPECT_EQ(Row(1).Text("StatusIndicatorText").Text(), templateText) << "another friend's row";
}

TEST_F(FriendsMenuTest, ARowGoesOnlyAfterTheBackendConfirmsTheRemoval) {
    Open({{"a", "asha"}, {"k", "Kasim"}, {"r", "Ravi"}});
    Row(1).Button("DeleteFriend").Click();
    EXPECT_TRUE(screen.Window("RemoveFriendDialog").IsVisible());
    EXPECT_EQ(screen.Text("RemoveFriendDialogText").Text(), "Remove Kasim from your friends?");
    EXPECT_TRUE(backend.removed.empty()) << "nothing before the confirmation";
    screen.Button("RemoveFriendCancelButton").Click();
    // Cancelling must also forget the request, or the next confirmation could send two removals;
    // the check for exactly one "k" below covers that.
    EXPECT_TRUE(backend.removed.empty());

    Row(1).Button("DeleteFriend").Click();
    screen.Button("RemoveFriendConfirmButton").Click();
    EXPECT_EQ(backend.removed, std::vector<std::string>{"k"});
    EXPECT_TRUE(RowShown(1)) << "still there until the backend answers";
    // An answer without a text is a success; one with a text, as further down, is a failure.
    backend.Answer();
    EXPECT_FALSE(RowShown(1));
    // All three filters would match Kasim, so only the removal can be keeping the row hidden.
    for (const char* filter : {"k", "", "a"}) {
        screen.Entry("FriendsFilterInput").UserType(filter);
        EXPECT_FALSE(RowShown(1)) << filter;
    }
    screen.Entry("FriendsFilterInput").UserType("");
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"asha", "Ravi"}));
    // Naming a row is what normally shows it, so a record that arrives after the removal is the
    // case to guard against.
    menu.updateName(1, "Kasim", "k");
    EXPECT_FALSE(RowShown(1)) << "a late name does not bring it back";

    // Ravi is still row 2, although row 1 has been removed.
    Row(2).Button("DeleteFriend").Click();
    screen.Button("RemoveFriendConfirmButton").Click();
    backend.Answer("FriendNotFound");
    EXPECT_TRUE(RowShown(2));
    EXPECT_TRUE(log.Contains("Error removing friend: FriendNotFound"));
}

TEST_F(FriendsMenuTest, InviteClosesTheScreenAndSendsTheInvitation) {
    player.nameMy = "Me";
    Open({{"a", "asha"}});
    Row(0).Button("InviteFriendButton").Click();
    EXPECT_FALSE(screen.Window("FriendsPanel").IsVisible());
    // Closing empties the list, so the friend's id has to be taken from the row before the rows
    // go.
    EXPECT_EQ(screen.List("FriendsList").RowCount(), 0u);
    ASSERT_EQ(script.sent.size(), 1u);
    EXPECT_EQ(script.sent[0].to, "a");
    // The text is the command, the sender's name and the room port's answer, joined by semicolons:
    // "Me" and "50;room7" give the last three parts.
    EXPECT_EQ(script.sent[0].text, "INVITE_TO_PLAY_PRIVATE;Me;50;room7");
}

TEST_F(FriendsMenuTest, WithoutAPrivateRoomNoInvitationIsSent) {
    // An empty answer from the room port means that there is no private room. The fixture's menu
    // has a fixed answer, so this test builds its own on the same screen.
    FacebookFriendsMenu roomless{FriendsMenuPorts{screen, backend, player, log, &chat, nullptr,
                                                  [] { return std::string(); }, nullptr}};
    roomless.Start();
    backend.friends = {{"a", "display-a"}};
    backend.records["a"] = ScriptedFriendsBackend::Record("asha");
    roomless.GetPlayfabFriends();
    backend.Flush();
    backend.Flush();
    Row(0).Button("InviteFriendButton").Click();
    EXPECT_TRUE(script.sent.empty());
    EXPECT_TRUE(log.Contains("Invitation not sent: no private room to invite to"));
}

TEST_F(FriendsMenuTest, AFailedListOnlyLogsAndAClosedScreenIgnoresLateReplies) {
    backend.friendsError = "Friends are not available";
    menu.GetPlayfabFriends();
    backend.Flush();
    EXPECT_TRUE(log.Contains("Playfab Error: Friends are not available"));
    EXPECT_FALSE(screen.Window("FriendsPanel").IsVisible());

    // The same menu is used again, which shows that a failed request does not block the next one.
    backend.friendsError.clear();
    backend.friends = {{"a", "display-a"}};
    backend.records["a"] = ScriptedFriendsBackend::Record("asha");
    menu.GetPlayfabFriends();
    // One flush only: the rows are there and the record request is still open when the screen
    // closes.
    backend.Flush();
    screen.Entry("FriendsFilterInput").UserType("zz");
    menu.hideFriends();
    EXPECT_EQ(screen.Entry("FriendsFilterInput").Text(), "");
    backend.Flush();  // the record arrives after the close
    // The late record must find no row to fill and must not create one.
    EXPECT_EQ(screen.List("FriendsList").RowCount(), 0u);
}

TEST_F(FriendsMenuTest, AFriendsOwnPictureIsDownloaded) {
    backend.friends = {{"f", "display-f"}};
    backend.records["f"] = ScriptedFriendsBackend::Record("Faye", "fb", "https://pictures.example/f.png");
    http.Serve("https://pictures.example/f.png", "PNGBYTES");
    menu.GetPlayfabFriends();
    backend.Flush();
    backend.Flush();
    // The download starts when the record arrives and is answered on the clock, so it needs a step
    // of its own after the second flush.
    clock.Advance(0.1);
    const Picture& picture = Row(0).Image("FriendAvatar").Image();
    ASSERT_TRUE(picture.encoded);
    // The picture keeps the bytes just as they were served, still encoded.
    EXPECT_EQ(*picture.encoded, "PNGBYTES");
}

}  // namespace
}  // namespace tavorin
