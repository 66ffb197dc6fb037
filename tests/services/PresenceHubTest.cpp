/*
 * Runs a PresenceHub through sessions that a test opens itself, and checks both what each call
 * returns and which reports each session receives. Node ties a hub to one inbox per session: the
 * hub's callback fills the inbox, and Take or Statuses drains it. Because reading empties the
 * inbox, a check sees only what arrived since the previous read, so the order of reads is part of
 * each test. The last test joins two hubs through an InMemoryPresence and follows statuses and
 * messages from one to the other.
 */
#include "services/PresenceHub.h"

#include "platform/ChatClient.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

using Kind = ChatReport::Kind;

// Tokens as the player store would have issued them: "token-<player>".
bool CheckToken(const std::string& player, const std::string& token) { return token == "token-" + player; }

// One node's hub and its sessions, each with the reports it got.
class Node {
public:
    Node() : hub_(std::make_unique<PresenceHub>(CheckToken)) {}
    // The directory stays owned by the caller, who must keep it alive as long as this node uses
    // it. The two-node test declares its directories before its nodes, so they are destroyed after
    // them.
    explicit Node(PresenceDirectory& directory) : hub_(std::make_unique<PresenceHub>(CheckToken, directory)) {}

    PresenceHub& hub() { return *hub_; }
    PresenceHub::SessionId Open() {
        // The callback and the map share the inbox. The callback's own reference keeps the vector
        // alive even while the hub is being destroyed, when the map may already be gone.
        auto inbox = std::make_shared<std::vector<ChatReport>>();
        const PresenceHub::SessionId id = hub_->OpenSession([inbox](ChatReport report) { inbox->push_back(report); });
        inboxes_[id] = inbox;
        return id;
    }
    // A session connected as `user` (its own reports cleared).
    PresenceHub::SessionId Connected(const std::string& user) {
        const PresenceHub::SessionId id = Open();
        EXPECT_TRUE(hub_->Connect(id, user, "token-" + user));
        Take(id);
        return id;
    }
    // Swapping with an empty vector hands over the reports and empties the inbox in one step. An
    // id this node did not open makes at() throw.
    std::vector<ChatReport> Take(PresenceHub::SessionId id) {
        std::vector<ChatReport> reports;
        reports.swap(*inboxes_.at(id));
        return reports;
    }
    // The statuses reported to the session, as (user, status), in order.
    std::vector<std::pair<std::string, int>> Statuses(PresenceHub::SessionId id) {
        // Drains the whole inbox, so reports of other kinds are dropped. Use Take when messages
        // matter too.
        std::vector<std::pair<std::string, int>> statuses;
        for (const ChatReport& report : Take(id)) {
            if (report.kind == Kind::StatusUpdate) statuses.emplace_back(report.userId, report.status);
        }
        return statuses;
    }
    // Destroys the hub while the inboxes stay readable through Take. hub() must not be called
    // afterwards, since its pointer is then null.
    void Stop() { hub_.reset(); }

private:
    std::unique_ptr<PresenceHub> hub_;
    std::map<PresenceHub::SessionId, std::shared_ptr<std::vector<ChatReport>>> inboxes_;
};

using Statuses = std::vector<std::pair<std::string, int>>;

TEST(PresenceHub, RefusesAConnectWithoutAValidToken) {
    struct Case {
        const char* user;
        const char* token;
    };
    // The third case passes CheckToken, because "token-" plus an empty player is "token-". It is
    // refused all the same, so the hub has to reject an empty user itself.
    for (const Case& c : {Case{"alice", ""}, Case{"alice", "token-bob"}, Case{"", "token-"}, Case{"alice", "guess"}}) {
        Node node;
        const auto id = node.Open();
        EXPECT_FALSE(node.hub().Connect(id, c.user, c.token)) << "user \"" << c.user << "\"";
        const auto reports = node.Take(id);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].kind, Kind::Disconnected);
        EXPECT_EQ(reports[0].text, PresenceHub::kRefusedAuthentication);
        // Nothing counts as connected: every later request is refused.
        EXPECT_FALSE(node.hub().SetStatus(id, chat_status::kOnline));
        EXPECT_FALSE(node.hub().SendPrivateMessage(id, "bob", "hello"));
        EXPECT_EQ(node.hub().VisibleStatus("alice"), chat_status::kOffline);
    }
}

TEST(PresenceHub, AcceptedConnectIsReportedAndMayNotRepeat) {
    Node node;
    const auto id = node.Open();
    ASSERT_TRUE(node.hub().Connect(id, "alice", "token-alice"));
    ASSERT_EQ(node.Take(id), std::vector<ChatReport>{ChatReport{.kind = Kind::Connected}});
    // The repeated connect is refused even with a valid token, and the refusal leaves the existing
    // connection and its online status alone.
    EXPECT_FALSE(node.hub().Connect(id, "alice", "token-alice"));
    EXPECT_EQ(node.hub().VisibleStatus("alice"), chat_status::kOnline);
}

TEST(PresenceHub, SubscribesOnlyTheInvitationsChannel) {
    Node node;
    const auto id = node.Connected("alice");
    // The request succeeds as a whole although one channel is turned down. The outcome for each
    // channel is in `results`, in the same order as `channels`.
    ASSERT_TRUE(node.hub().Subscribe(id, {"invitationsChannel", "general"}));
    const auto reports = node.Take(id);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, Kind::Subscribed);
    EXPECT_EQ(reports[0].channels, (std::vector<std::string>{"invitationsChannel", "general"}));
    EXPECT_EQ(reports[0].results, (std::vector<bool>{true, false}));
}

TEST(PresenceHub, PrivateMessageCarriesTheAuthenticatedSender) {
    Node node;
    const auto alice = node.Connected("alice");
    const auto bob = node.Connected("bob");
    const auto bobAgain = node.Connected("bob");
    const auto carol = node.Connected("carol");
    // The text names carol, but only the recipient argument routes the message: both of bob's
    // sessions get it, while carol and the sender get nothing.
    ASSERT_TRUE(node.hub().SendPrivateMessage(alice, "bob", "INVITE_TO_PLAY_PRIVATE;carol;500;R1"));
    const ChatReport expected{.kind = Kind::PrivateMessage,
                              .userId = "alice",
                              .text = "INVITE_TO_PLAY_PRIVATE;carol;500;R1",
                              .channel = "alice:bob"};
    EXPECT_EQ(node.Take(bob), std::vector<ChatReport>{expected});
    EXPECT_EQ(node.Take(bobAgain), std::vector<ChatReport>{expected});
    EXPECT_TRUE(node.Take(carol).empty());
    EXPECT_TRUE(node.Take(alice).empty());
    EXPECT_FALSE(node.hub().SendPrivateMessage(alice, "", "nobody"));
}

TEST(PresenceHub, ReportsARegisteredUsersStatusesInOrder) {
    Node node;
    const auto watcher = node.Connected("bob");
    ASSERT_TRUE(node.hub().AddFriends(watcher, {"alice", "carol"}));
    // Registering answers at once with one status per name, in the order given, even for users who
    // have not connected.
    EXPECT_EQ(node.Statuses(watcher), (Statuses{{"alice", 0}, {"carol", 0}}));

    const auto alice = node.Connected("alice");
    ASSERT_TRUE(node.hub().SetStatus(alice, chat_status::kPlaying));
    ASSERT_TRUE(node.hub().SetStatus(alice, chat_status::kPlaying));  // no change, no report
    ASSERT_TRUE(node.hub().SetStatus(alice, chat_status::kInvisible));
    ASSERT_TRUE(node.hub().SetStatus(alice, chat_status::kAway));
    ASSERT_TRUE(node.hub().Disconnect(alice));
    // Connecting gives 2, playing 6 (once, despite two calls), invisible shows as 0, away 3 and
    // disconnecting 0. To a watcher, invisible and offline look the same.
    EXPECT_EQ(node.Statuses(watcher), (Statuses{{"alice", 2}, {"alice", 6}, {"alice", 0}, {"alice", 3}, {"alice", 0}}));

    EXPECT_FALSE(node.hub().SetStatus(watcher, 7));
    EXPECT_FALSE(node.hub().SetStatus(watcher, -1));
}

TEST(PresenceHub, RegisteringAnOnlineUserReportsItAtOnce) {
    Node node;
    const auto alice = node.Connected("alice");
    ASSERT_TRUE(node.hub().SetStatus(alice, chat_status::kLookingForGroup));
    const auto bob = node.Connected("bob");
    ASSERT_TRUE(node.hub().AddFriends(bob, {"alice"}));
    // One report with the current status 5; the earlier online status is not replayed.
    EXPECT_EQ(node.Statuses(bob), (Statuses{{"alice", 5}}));
}

TEST(PresenceHub, DepartureSetsTheUserOfflineUnlessAnotherSessionRemains) {
    Node node;
    const auto watcher = node.Connected("bob");
    ASSERT_TRUE(node.hub().AddFriends(watcher, {"alice"}));
    const auto first = node.Connected("alice");
    const auto second = node.Connected("alice");
    // Two sessions connect but only one online report follows, because the second does not change
    // what others see.
    EXPECT_EQ(node.Statuses(watcher), (Statuses{{"alice", 0}, {"alice", 2}}));

    node.hub().CloseSession(first);
    EXPECT_TRUE(node.Statuses(watcher).empty());
    EXPECT_EQ(node.hub().VisibleStatus("alice"), chat_status::kOnline);
    EXPECT_EQ(node.hub().ConnectedSessions("alice"), 1);

    node.hub().CloseSession(second);
    EXPECT_EQ(node.Statuses(watcher), (Statuses{{"alice", 0}}));
    EXPECT_EQ(node.hub().ConnectedSessions("alice"), 0);
}

TEST(PresenceHub, UsersOnAnotherNodeAreSeenAndReached) {
    InMemoryPresence presence;
    auto directoryA = presence.AddNode("a");
    auto directoryB = presence.AddNode("b");
    Node a(*directoryA);
    Node b(*directoryB);

    const auto bob = b.Connected("bob");
    ASSERT_TRUE(b.hub().AddFriends(bob, {"alice"}));
    EXPECT_EQ(b.Statuses(bob), (Statuses{{"alice", 0}}));

    const auto alice = a.Connected("alice");
    ASSERT_TRUE(a.hub().SetStatus(alice, chat_status::kPlaying));
    ASSERT_TRUE(a.hub().SendPrivateMessage(alice, "bob", "hi"));
    // Take is used rather than Statuses because the private message and its place after both
    // statuses are checked too.
    const auto reports = b.Take(bob);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], (ChatReport{.kind = Kind::StatusUpdate, .userId = "alice", .status = 2}));
    EXPECT_EQ(reports[1], (ChatReport{.kind = Kind::StatusUpdate, .userId = "alice", .status = 6}));
    EXPECT_EQ(reports[2], (ChatReport{.kind = Kind::PrivateMessage, .userId = "alice", .text = "hi", .channel = "alice:bob"}));

    // Node A goes: its users go offline for node B.
    a.Stop();
    // alice never disconnected by herself; stopping her hub is what makes node B report her
    // offline.
    EXPECT_EQ(b.Statuses(bob), (Statuses{{"alice", 0}}));
}

}  // namespace
}  // namespace tavorin
