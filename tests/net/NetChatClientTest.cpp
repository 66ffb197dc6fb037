// The network chat client against a real tavorin-services node in this process: the token
// the backend took, reports delivered only inside Service(), statuses, a private message
// stamped with its sender, a departure, and a node that is not there.
#include "platform/Log.h"
#include "platform/net/NetChatClient.h"
#include "platform/net/NetPlayerBackend.h"
#include "services/server/NodeStorage.h"
#include "services/server/ServiceNode.h"
#include "tests/net/NetTestSupport.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

using testing::ApplicationFirst;
using testing::RunFor;
using testing::RunUntil;

// Every listener call as one line, in order.
class Lines final : public ChatListener {
public:
    void OnChatConnected() override { lines.push_back("connected"); }
    // Pairs the two lists by index, so results must be at least as long as channels. One accepted
    // and one refused channel give "subscribed invitationsChannel=1 lobby=0".
    void OnChatSubscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) override {
        std::string line = "subscribed";
        for (std::size_t i = 0; i < channels.size(); ++i) line += " " + channels[i] + "=" + (results[i] ? "1" : "0");
        lines.push_back(line);
    }
    // Keeps just the user and the number; the flag and the text that come with a status are
    // dropped, so no test here can notice a change in them.
    void OnChatStatusUpdate(const std::string& userId, int status, bool, const std::string&) override {
        lines.push_back("status " + userId + " " + std::to_string(status));
    }
    void OnPrivateMessage(const std::string& sender, const std::string& message, const std::string&) override {
        lines.push_back("private " + sender + " " + message);
    }
    void OnChatDisconnected(const std::string& reason) override { lines.push_back("disconnected " + reason); }

    // Compares whole lines, so "status X" does not match "status X 2".
    bool Saw(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    std::vector<std::string> lines;
};

// Handled through a unique_ptr because chat is given a reference to seen: a Player that moved
// would leave the client reporting to the old place. The order of the members matters too, as chat
// is destroyed before the listener it reports to.
struct Player {
    std::unique_ptr<NetPlayerBackend> backend;
    std::string id;
    std::string token;
    Lines seen;
    std::unique_ptr<NetChatClient> chat;
};

class NetChatClientTest : public ::testing::Test {
protected:
    // First of the members, so it is constructed before the scheduler and the node and destroyed
    // after them.
    ApplicationFirst app_;
    QtScheduler scheduler_;
    ServiceTiming fast_{2.0, 0.2, 2.0};
    std::string folder_;
    std::unique_ptr<server::ServiceNode> node_;

    void SetUp() override {
        // A writable array, since mkdtemp replaces the X characters in place. Each test gets its
        // own folder, so accounts made from the same device name in two tests never meet.
        char pattern[] = "/tmp/tavorin_netchat_XXXXXX";
        folder_ = mkdtemp(pattern);
        server::NodeOptions options;
        options.log = std::make_shared<NullLog>();
        options.dataFolder = folder_;
        node_ = std::make_unique<server::ServiceNode>(options, server::EmbeddedStorage(folder_ + "/data"));
        std::string error;
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // against a node that did not start.
        ASSERT_TRUE(node_->Start(error)) << error;
    }
    void TearDown() override {
        // The node goes first, because its storage lies inside the folder that is removed next.
        node_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Signs in as the account of `device` and takes the realtime token, through the backend.
    std::unique_ptr<Player> SignIn(const std::string& device) {
        auto player = std::make_unique<Player>();
        player->backend = std::make_unique<NetPlayerBackend>(scheduler_, node_->Address(), fast_);
        bool done = false;
        player->backend->LoginWithCustomID(
            device, true,
            [&](const LoginResult& result) {
                player->id = result.PlayFabId;
                // Asked for inside the login's answer, as the token belongs to the session that
                // answer opens. Both failure callbacks also set done, so a refusal ends the wait
                // at once with its own message instead of running into the time limit.
                player->backend->GetPhotonAuthenticationToken(
                    "app", [&](const std::string& token) { player->token = token; done = true; },
                    [&](const std::string& message) {
                        ADD_FAILURE() << "token: " << message;
                        done = true;
                    });
            },
            [&](const std::string& message) {
                ADD_FAILURE() << "login: " << message;
                done = true;
            });
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(RunUntil([&] { return done; }));
        // The chat client is only created here; each test connects it itself, with the token it
        // wants to try.
        player->chat = std::make_unique<NetChatClient>(scheduler_, node_->Address(), player->seen, fast_);
        return player;
    }
    // Runs the loop, servicing the clients once a pass, until `done`.
    bool Serviced(const std::vector<Player*>& players, const std::function<bool()>& done) {
        return RunUntil([&] {
            // Service() comes before the condition is looked at, since reports reach the listener
            // nowhere else. A player left out of the list hears nothing, however long the loop
            // runs.
            for (Player* player : players) {
                if (player->chat) player->chat->Service();
            }
            return done();
        });
    }
    bool Connect(Player& player) {
        EXPECT_TRUE(player.chat->Connect("app", "1.0", {player.id, player.token}));
        return Serviced({&player}, [&] { return player.seen.Saw("connected"); });
    }
};

TEST_F(NetChatClientTest, ReportsOnlyInsideServiceAndRequestsWaitForTheConnect) {
    auto ana = SignIn("device-ana");
    EXPECT_FALSE(ana->chat->Subscribe({"invitationsChannel"}));  // before Connect
    ASSERT_TRUE(ana->chat->Connect("app", "1.0", {ana->id, ana->token}));
    // Sent before the node has answered the connect: held, then sent after it.
    ASSERT_TRUE(ana->chat->Subscribe({"invitationsChannel", "lobby"}));
    // Gives the answers time to arrive without a call to Service(), so an empty list below shows
    // that they are held back.
    RunFor(0.3);
    EXPECT_TRUE(ana->seen.lines.empty()) << "nothing is told outside Service()";
    ASSERT_TRUE(Serviced({ana.get()}, [&] { return ana->seen.lines.size() >= 2; }));
    // A refused channel does not fail the request: the answer comes as one report with a result
    // for each channel, after the connect.
    EXPECT_EQ(ana->seen.lines, (std::vector<std::string>{"connected", "subscribed invitationsChannel=1 lobby=0"}));
    EXPECT_TRUE(ana->chat->IsConnected());
}

TEST_F(NetChatClientTest, AnotherPlayersTokenIsRefusedOnce) {
    auto ana = SignIn("device-ana");
    auto ben = SignIn("device-ben");
    // Each half is valid by itself, but the token was issued to ben and the id is ana's.
    ASSERT_TRUE(ana->chat->Connect("app", "1.0", {ana->id, ben->token}));
    ASSERT_TRUE(Serviced({ana.get()}, [&] { return !ana->seen.lines.empty(); }));
    // More loop time and one more Service(), so that a second report of the same refusal would
    // show up as a second line.
    RunFor(0.3);
    ana->chat->Service();
    EXPECT_EQ(ana->seen.lines, std::vector<std::string>{"disconnected Authentication failed"});
    EXPECT_FALSE(ana->chat->IsConnected());
    EXPECT_FALSE(ana->chat->Connect("app", "1.0", {ana->id, ana->token}));  // one client, one attempt
    EXPECT_FALSE(ana->chat->SendPrivateMessage(ben->id, "hi"));
}

TEST_F(NetChatClientTest, FriendsSeeStatusMessagesAndDeparture) {
    auto ana = SignIn("device-ana");
    auto ben = SignIn("device-ben");
    ASSERT_TRUE(Connect(*ben));
    ASSERT_TRUE(ben->chat->AddFriends({ana->id}));
    // Ana has not connected yet, so adding her as a friend is answered with status 0.
    ASSERT_TRUE(Serviced({ben.get()}, [&] { return ben->seen.Saw("status " + ana->id + " 0"); }));

    ASSERT_TRUE(Connect(*ana));
    ASSERT_TRUE(ana->chat->SetOnlineStatus(chat_status::kPlaying));
    ASSERT_TRUE(ana->chat->SendPrivateMessage(ben->id, "INVITE_TO_PLAY_PRIVATE;Ana;50;R1"));
    ASSERT_TRUE(Serviced({ana.get(), ben.get()},
                         [&] { return ben->seen.Saw("private " + ana->id + " INVITE_TO_PLAY_PRIVATE;Ana;50;R1"); }));
    // Ana's connect alone gives the 2, before she sets anything, and the 6 is the kPlaying she
    // set. Ben was not serviced while she connected, yet he misses nothing: the reports wait for
    // his next Service(). The message arrives unchanged, with her id as the sender.
    EXPECT_EQ(ben->seen.lines, (std::vector<std::string>{"connected", "status " + ana->id + " 0",
                                                         "status " + ana->id + " 2", "status " + ana->id + " 6",
                                                         "private " + ana->id + " INVITE_TO_PLAY_PRIVATE;Ana;50;R1"}));

    ana->chat->Disconnect();
    EXPECT_FALSE(ana->chat->SetOnlineStatus(chat_status::kOnline));
    // Looks at the last line and not at Saw(), because the same "status 0" line is already there
    // from the time the friend was added and would end the wait at once.
    ASSERT_TRUE(Serviced({ana.get(), ben.get()}, [&] { return ben->seen.lines.back() == "status " + ana->id + " 0"; }));
    ASSERT_TRUE(Serviced({ana.get()}, [&] { return ana->seen.lines.back() == "disconnected Disconnected by the client"; }));
}

TEST_F(NetChatClientTest, ANodeThatIsNotThereIsToldOnceAndNotAskedAgain) {
    // A port nobody listens on.
    QTcpServer reserve;
    // Port 0 lets the system pick a free port; closing the server then leaves a number where
    // nothing answers.
    ASSERT_TRUE(reserve.listen(QHostAddress::LocalHost, 0));
    const std::string address = "ws://127.0.0.1:" + std::to_string(reserve.serverPort());
    reserve.close();
    Lines seen;
    NetChatClient chat(scheduler_, address, seen, fast_);
    // True means only that the attempt has begun. The failure comes later, through Service(), like
    // any other report.
    ASSERT_TRUE(chat.Connect("app", "1.0", {"P-1", "token"}));
    ASSERT_TRUE(RunUntil([&] {
        chat.Service();
        return !seen.lines.empty();
    }));
    // Leaves time for a renewed attempt, which would add another line to the exact comparison
    // below.
    RunFor(0.5);
    chat.Service();
    EXPECT_EQ(seen.lines, std::vector<std::string>{std::string("disconnected ") + NetChatClient::kConnectionLostReason});
    EXPECT_FALSE(chat.Connect("app", "1.0", {"P-1", "token"}));
}

}  // namespace
}  // namespace tavorin
