/*
 * Drives a chat session against a scripted chat service on a clock that moves only when a test
 * advances it. The fixture builds the session on first use and wires its outputs to lists; the
 * script records what the session sends and plays back what the service would report. Most tests
 * start the session, let the script accept, drop or refuse it, advance the clock so that frames
 * run, and then compare the lists. The retry tests rest on the recorded time of each new client.
 */
#include "accounts/PlayerSession.h"
#include "tests/online/SocialFakes.h"
#include "platform/Log.h"
#include "platform/sim/ManualClock.h"
#include "social/ChatSession.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using testing::ChatScript;

class ChatSessionTest : public ::testing::Test {
protected:
    // Built on first use, so a test can set up the player or the script beforehand. Later calls
    // return the same session with its sinks in place.
    ChatSession& Session() {
        if (!session_) {
            auto factory = script.Factory();
            session_ = std::make_unique<ChatSession>(ChatSessionPorts{
                player, clock, log,
                [this, factory](ChatListener& listener) {
                    // The session asks for a new client on each connection attempt, so these times
                    // are the attempts themselves.
                    attemptTimes.push_back(clock.Now());
                    return factory(listener);
                },
                "chat-app", "1.4"});
            session_->SetStatusScreen([this](int status, const std::string& id) { shown.push_back({id, status}); });
            session_->SetInvitationSink([this](const ChatInvitation& i) { invitations.push_back(i); });
        }
        return *session_;
    }
    // Starts a session the service accepts and runs it until it is online.
    void StartOnline() {
        // Drops reports left from earlier, so that a new session is not fed old events.
        script.reports.clear();
        Session().Start("me", "realtime-token");
        // Acceptance is set up here, but the session acts on it only in the frames that follow.
        script.Accept();
        clock.Advance(0.2);
    }

    // Steps of a twentieth of a second: advancing by 0.2 runs about four frames.
    ManualClock clock{1.0 / 20.0};
    MemoryLog log;
    PlayerSession player;
    ChatScript script;
    std::vector<double> attemptTimes;
    std::vector<std::pair<std::string, int>> shown;
    std::vector<ChatInvitation> invitations;
    // Declared last and so destroyed first, because its ports and sinks reach into the members
    // above.
    std::unique_ptr<ChatSession> session_;
};

TEST_F(ChatSessionTest, ConnectsWithTheTokenSubscribesAndGoesOnlineOnceSubscribed) {
    Session().Start("me", "realtime-token");
    // The clock has not moved yet, so the authentication must happen inside Start() itself.
    ASSERT_EQ(script.authentications.size(), 1u);
    EXPECT_EQ(script.authentications[0].userId, "me");
    EXPECT_EQ(script.authentications[0].token, "realtime-token");
    // The online status must wait for the subscription; sent any earlier, it would show up here or
    // in the check after the first frames.
    EXPECT_TRUE(script.ownStatuses.empty());
    clock.Advance(0.2);
    EXPECT_TRUE(script.subscribed.empty()) << "nothing before the service accepted";
    EXPECT_TRUE(script.ownStatuses.empty());
    script.Accept();
    clock.Advance(0.2);
    ASSERT_EQ(script.subscribed.size(), 1u);
    EXPECT_EQ(script.subscribed[0], std::vector<std::string>{"invitationsChannel"});
    EXPECT_EQ(script.ownStatuses, std::vector<int>{chat_status::kOnline});
    EXPECT_GT(script.serviced, 3) << "serviced every frame";
}

TEST_F(ChatSessionTest, WithoutAFactoryThereIsNoSession) {
    ChatSession none(ChatSessionPorts{player, clock, log, nullptr, "chat-app", "1.4"});
    // Starting without a factory is allowed and has no effect: no client is made, and a challenge
    // reports false.
    none.Start("me", "realtime-token");
    EXPECT_FALSE(none.Running());
    EXPECT_EQ(none.client(), nullptr);
    EXPECT_FALSE(none.challengeFriend("friend", "50;room7"));
}

TEST_F(ChatSessionTest, StatusesAreReplacedInPlaceAndForwarded) {
    StartOnline();
    // Queued reports are played back when the session next services its client, so all four
    // updates arrive in one frame.
    script.reports.push_back([](ChatListener& l) {
        l.OnChatStatusUpdate("asha", chat_status::kOnline, false, "");
        l.OnChatStatusUpdate("ravi", chat_status::kOffline, false, "");
        l.OnChatStatusUpdate("asha", chat_status::kAway, true, "brb");
        l.OnChatStatusUpdate("asha", chat_status::kOffline, false, "");
    });
    clock.Advance(0.1);
    // Asha's three updates leave a single row in her first position, holding the last status as
    // text. Ravi keeps the second row.
    const std::vector<std::vector<std::string>> expected{{"asha", "0"}, {"ravi", "0"}};
    EXPECT_EQ(player.friendsStatuses, expected);
    // The screen gets every update in order, including the ones the table no longer shows: asha as
    // 2, then 3, then 0.
    const std::vector<std::pair<std::string, int>> forwarded{{"asha", 2}, {"ravi", 0}, {"asha", 3}, {"asha", 0}};
    EXPECT_EQ(shown, forwarded);
}

TEST_F(ChatSessionTest, ReceivedInvitations) {
    struct Case {
        const char* what;
        std::string sender;
        std::string text;
        bool delivered;
        std::string name;
        int fee;
        std::string room;
    };
    // The marker is read from the front, and the room and the fee from the back; whatever lies
    // between is the name. So "A;999999;evil;50;room7" gives room7, a fee of 50 and the name
    // "A;999999;evil".
    const std::vector<Case> cases{
        {"a friend's", "asha", "INVITE_TO_PLAY_PRIVATE;Asha;50;room7", true, "Asha", 50, "room7"},
        {"the player's own", "me", "INVITE_TO_PLAY_PRIVATE;Me;50;room7", false, "", 0, ""},
        {"no marker", "asha", "hello;Asha;50;room7", false, "", 0, ""},
        {"too few fields", "asha", "INVITE_TO_PLAY_PRIVATE;Asha;50", false, "", 0, ""},
        {"fee not a number", "asha", "INVITE_TO_PLAY_PRIVATE;Asha;fifty;room7", false, "", 0, ""},
        {"negative fee", "asha", "INVITE_TO_PLAY_PRIVATE;Asha;-5;room7", false, "", 0, ""},
        {"no room", "asha", "INVITE_TO_PLAY_PRIVATE;Asha;50;", false, "", 0, ""},
        // A name carrying separators cannot move the fee or the room.
        {"name with separators", "asha", "INVITE_TO_PLAY_PRIVATE;A;999999;evil;50;room7", true, "A;999999;evil", 50,
         "room7"},
    };
    // One online session serves all the cases, so a malformed message must not stop the next one
    // from being delivered.
    StartOnline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        invitations.clear();
        // The case is captured by value because the report runs later, during the clock's advance.
        script.reports.push_back([c](ChatListener& l) { l.OnPrivateMessage(c.sender, c.text, c.sender + ":me"); });
        clock.Advance(0.1);
        if (!c.delivered) {
            EXPECT_TRUE(invitations.empty());
            // Nothing was delivered, so the checks on the first invitation must be skipped.
            continue;
        }
        ASSERT_EQ(invitations.size(), 1u);
        // The sender's id comes from the service's report and not from the text, which carries
        // only a display name.
        EXPECT_EQ(invitations[0].senderId, c.sender) << "the authenticated sender";
        EXPECT_EQ(invitations[0].name, c.name);
        EXPECT_EQ(invitations[0].fee, c.fee);
        EXPECT_EQ(invitations[0].room, c.room);
    }
}

TEST_F(ChatSessionTest, ChallengeFriendSendsTheInvitationWithASafeName) {
    // The name contains the separator of the invitation text, which would otherwise add a field to
    // the message.
    player.nameMy = "Ann;Lee";
    EXPECT_FALSE(Session().challengeFriend("asha", "50;room7")) << "no session yet";
    StartOnline();
    ASSERT_TRUE(Session().challengeFriend("asha", "50;room7"));
    ASSERT_EQ(script.sent.size(), 1u);
    EXPECT_EQ(script.sent[0].to, "asha");
    // The semicolon in the name became a comma, so the text keeps exactly four fields.
    EXPECT_EQ(script.sent[0].text, "INVITE_TO_PLAY_PRIVATE;Ann,Lee;50;room7");
    // Reading the sent text back shows that both directions agree on the format.
    const auto decoded = DecodeInvitation(script.sent[0].text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->name, "Ann,Lee");
    EXPECT_EQ(decoded->room, "room7");
}

TEST_F(ChatSessionTest, ADeadServiceIsRetriedAtOnceThenAtMostEveryFiveSeconds) {
    script.dropAtOnce = true;
    Session().Start("me", "realtime-token");
    clock.Advance(0.2);
    // The first attempt is made by Start(), the second follows within the same 0.2 seconds.
    ASSERT_EQ(attemptTimes.size(), 2u) << "the first reconnection is immediate";
    EXPECT_LT(attemptTimes[1] - attemptTimes[0], 0.2);
    clock.Advance(60);
    // One attempt per five seconds after that, and the session keeps trying.
    EXPECT_GE(attemptTimes.size(), 12u);
    // The two early attempts plus one for every five seconds of the minute: 2 + 60 / 5 = 14 at
    // most.
    EXPECT_LE(attemptTimes.size(), 2u + 12u);
    // Starts at the third attempt, since the second is the quick one and is exempt from the
    // spacing. The small tolerance absorbs rounding in the summed clock steps.
    for (std::size_t i = 2; i < attemptTimes.size(); ++i) {
        EXPECT_GE(attemptTimes[i] - attemptTimes[i - 1], ChatSession::kRetrySeconds - 1e-9) << "attempt " << i;
    }
}

TEST_F(ChatSessionTest, ARefusedConnectIsRetriedWithTheSameBackOff) {
    script.refuseConnect = true;
    Session().Start("me", "realtime-token");
    // Two attempts at the start and then one about every five seconds give some six in 20 seconds;
    // the lower bound leaves room for the frame steps.
    clock.Advance(20);
    EXPECT_GE(attemptTimes.size(), 4u);
    EXPECT_LE(attemptTimes.size(), 6u);
}

TEST_F(ChatSessionTest, ASessionThatWorkedReconnectsAtOnceAndRegistersItsFriendsAgain) {
    script.dropAtOnce = true;
    Session().Start("me", "realtime-token");
    clock.Advance(0.2);  // the quick retry is spent
    script.dropAtOnce = false;
    // Long enough for the next spaced attempt, which the script no longer drops and which is then
    // accepted.
    clock.Advance(5);
    script.Accept();
    clock.Advance(0.2);
    const auto before = attemptTimes.size();
    Session().RegisterFriends({"asha", "ravi"});
    clock.Advance(10);
    script.Drop();
    clock.Advance(0.1);
    // Being accepted gives the session its quick retry back, so this drop is answered within 0.1
    // seconds and not after the five-second wait.
    ASSERT_EQ(attemptTimes.size(), before + 1) << "at once, although the first quick retry was spent on nothing";
    script.Accept();
    clock.Advance(0.2);
    EXPECT_EQ(script.ownStatuses.back(), chat_status::kOnline);
    ASSERT_FALSE(script.registered.empty());
    // The test named the friends only once, so the session must have kept the list and sent it
    // again to the new client.
    EXPECT_EQ(script.registered.back(), (std::vector<std::string>{"asha", "ravi"}));
}

TEST_F(ChatSessionTest, StopEndsServicingAndReconnection) {
    StartOnline();
    Session().Stop();
    // Both counts are taken after the stop. The 30 seconds that follow would hold six retry
    // intervals if the session were still trying.
    const int serviced = script.serviced;
    const auto attempts = attemptTimes.size();
    clock.Advance(30);
    EXPECT_EQ(script.serviced, serviced);
    EXPECT_EQ(attemptTimes.size(), attempts);
    EXPECT_EQ(Session().client(), nullptr);
    EXPECT_FALSE(Session().challengeFriend("asha", "50;room7"));
}

TEST_F(ChatSessionTest, AStopCausedByAReportLetsTheClientFinishItsService) {
    StartOnline();
    // Replaces the fixture's sink with one that stops the session from inside the client's own
    // report, while Service() is still running.
    Session().SetInvitationSink([this](const ChatInvitation&) { Session().Stop(); });
    // Both events belong to one report: the invitation triggers the stop, and the status follows
    // while the client is still in use. Destroying the client at the stop would pull it away from
    // under its own call.
    script.reports.push_back([](ChatListener& l) {
        l.OnPrivateMessage("asha", "INVITE_TO_PLAY_PRIVATE;Asha;50;room7", "asha:me");
        l.OnChatStatusUpdate("ravi", chat_status::kOnline, false, "");
    });
    clock.Advance(0.1);
    EXPECT_FALSE(Session().Running());
    // By the end of the advance the client has been released, although it had to outlive the stop
    // for the rest of that call.
    EXPECT_EQ(Session().client(), nullptr);
    const std::vector<std::vector<std::string>> statuses{{"ravi", "2"}};
    EXPECT_EQ(player.friendsStatuses, statuses) << "the reports of that Service() call still arrive";
    // The attempts are counted after the stop, and ten seconds cover two retry intervals, so a
    // reconnection still pending would show.
    const auto attempts = attemptTimes.size();
    clock.Advance(10);
    EXPECT_EQ(attemptTimes.size(), attempts);
}

}  // namespace
}  // namespace tavorin
