/*
 * Drives LocalChatClient objects against one PresenceHub and compares the listener calls,
 * flattened to text lines, with the expected order. A request such as Connect or Subscribe says at
 * once whether it was accepted, while its report waits until Service runs on that client. Tests
 * therefore make requests, call Service, and empty the recorder with Take so that the next
 * comparison starts from nothing. Clients in one test share the hub, and that is how one user's
 * status and messages reach another.
 */
#include "platform/local/LocalChatClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

// Every listener call as one line, in order.
class RecordingListener final : public ChatListener {
public:
    void OnChatConnected() override { calls.push_back("connected"); }
    void OnChatSubscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) override {
        std::string line = "subscribed";
        for (std::size_t i = 0; i < channels.size(); ++i) line += " " + channels[i] + "=" + (results[i] ? "1" : "0");
        calls.push_back(line);
    }
    void OnChatStatusUpdate(const std::string& userId, int status, bool, const std::string&) override {
        calls.push_back("status " + userId + " " + std::to_string(status));
    }
    void OnPrivateMessage(const std::string& sender, const std::string& message, const std::string& channel) override {
        calls.push_back("private " + sender + " " + message + " " + channel);
    }
    void OnChatDisconnected(const std::string& reason) override { calls.push_back("disconnected " + reason); }

    // The swap leaves calls empty, so the next Take returns only what was reported since this one.
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

class LocalChatClientTest : public ::testing::Test {
protected:
    PresenceHub hub{[](const std::string& player, const std::string& token) { return token == "token-" + player; }};

    // Uses EXPECT because an ASSERT returns void and cannot stand in a function with a result.
    // Taking the "connected" line here lets callers compare only what happens afterwards.
    std::unique_ptr<LocalChatClient> Connected(RecordingListener& listener, const std::string& user) {
        auto client = std::make_unique<LocalChatClient>(hub, listener);
        EXPECT_TRUE(client->Connect("app", "1.0", {user, "token-" + user}));
        client->Service();
        EXPECT_EQ(listener.Take(), Calls{"connected"});
        return client;
    }
};

TEST_F(LocalChatClientTest, ReportsArriveOnlyInsideService) {
    RecordingListener listener;
    LocalChatClient client(hub, listener);
    EXPECT_FALSE(client.Subscribe({"invitationsChannel"}));  // before Connect: refused
    ASSERT_TRUE(client.Connect("app", "1.0", {"ana", "token-ana"}));
    EXPECT_FALSE(client.Connect("app", "1.0", {"ana", "token-ana"}));
    // Subscribe needs only an accepted Connect: it succeeds here although IsConnected is still
    // false.
    ASSERT_TRUE(client.Subscribe({"invitationsChannel", "news"}));
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_FALSE(client.IsConnected());
    client.Service();
    EXPECT_EQ(listener.Take(), (Calls{"connected", "subscribed invitationsChannel=1 news=0"}));
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(LocalChatClientTest, ARefusedTokenEndsTheClient) {
    RecordingListener listener;
    LocalChatClient client(hub, listener);
    // Connect accepts even a wrong token; the refusal arrives as a disconnect report in Service.
    // Other requests are turned down before that report is delivered.
    ASSERT_TRUE(client.Connect("app", "1.0", {"ana", "token-ben"}));
    EXPECT_FALSE(client.SetOnlineStatus(chat_status::kOnline));
    client.Service();
    EXPECT_EQ(listener.Take(), Calls{"disconnected Authentication failed"});
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.Connect("app", "1.0", {"ana", "token-ana"}));
    EXPECT_FALSE(client.SendPrivateMessage("ben", "hi"));
}

TEST_F(LocalChatClientTest, FriendsSeeStatusesMessagesAndDeparture) {
    RecordingListener benListener;
    auto ben = Connected(benListener, "ben");
    ASSERT_TRUE(ben->AddFriends({"ana"}));
    RecordingListener anaListener;
    auto ana = Connected(anaListener, "ana");
    ASSERT_TRUE(ana->SetOnlineStatus(chat_status::kPlaying));
    ASSERT_TRUE(ana->SendPrivateMessage("ben", "INVITE_TO_PLAY_PRIVATE;Ana;50;R1"));
    ben->Service();
    // 0 comes from adding ana before she is connected, 2 from her connecting and 6 from
    // SetOnlineStatus.
    EXPECT_EQ(benListener.Take(), (Calls{"status ana 0", "status ana 2", "status ana 6",
                                         "private ana INVITE_TO_PLAY_PRIVATE;Ana;50;R1 ana:ben"}));
    // Destroying the client without calling Disconnect must also show her as gone to her friends.
    ana.reset();
    ben->Service();
    EXPECT_EQ(benListener.Take(), Calls{"status ana 0"});
}

TEST_F(LocalChatClientTest, DisconnectIsToldOnceAndRefusesWhatFollows) {
    RecordingListener listener;
    auto client = Connected(listener, "ana");
    client->Disconnect();
    EXPECT_FALSE(client->AddFriends({"ben"}));
    client->Service();
    EXPECT_EQ(listener.Take(), Calls{"disconnected Disconnected by the client"});
    // A second Disconnect queues no second report.
    client->Disconnect();
    client->Service();
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(hub.VisibleStatus("ana"), chat_status::kOffline);
}

}  // namespace
}  // namespace tavorin
